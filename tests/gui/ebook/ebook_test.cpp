// E-books made from the real main window: the packaging panel writes a copy
// of the program with the open document behind it, packaging an e-book again
// keeps one document and the shipped tail, the icon dialog swaps the icon's
// bitmaps, and the upgrade page writes the next upgrade file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>

#include "common/file_io.h"
#include "common/gbk.h"
#include "core/package/program_images.h"
#include "document_settings_dialog.h"
#include "ebook_setup.h"
#include "gui_fakes.h"
#include "icon_dialog.h"
#include "package/executable_package.h"
#include "package/shipped_data.h"
#include "package/slot_table.h"
#include "package_panel.h"
#include "qt_text.h"
#include "richtext/rtf_reader.h"
#include "store/document_reader.h"
#include "store/document_session.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "upgrade/upgrade_files.h"
#include "upgrade_page.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::waitUntil;

// Each character of the string becomes one byte, so the GBK text from utf8ToGbk passes through
// unchanged; the tests also use it to compare a file's contents with a literal such as "old".
Bytes toBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The fixture's three entry names, in catalogue order; kPages lists the same names in the same
// order.
const char* const kNames[] = {"第一章", "第二章", "附录"};

// Only the entry at index 1 is placed at depth 1, so with kNames "第二章" sits under "第一章" and "附录"
// is top-level again. Each page is RTF holding "页:" plus the name in GBK, which readBack turns
// into "第一章=页:第一章".
test::DocumentSpec documentSpec(const char* const* names, size_t count) {
    test::DocumentSpec spec;
    for (size_t i = 0; i < count; ++i) {
        test::EntrySpec e;
        e.name = names[i];
        e.depth = i == 1 ? 1 : 0;
        e.page = toBytes(test::richEditRtf(utf8ToGbk(std::string("页:") + names[i])));
        spec.entries.push_back(e);
    }
    return spec;
}

// A program with its icon and the shipped tail (blobs, skins, help), as the
// build step leaves it.
Bytes shippedProgram(const fs::path& path, uint8_t iconSeed) {
    // The 1024 given here is the same value IconDialogWritesResultBesideTheEbook passes to
    // elfIconPixels to find where this program's icon pixels lie.
    writeFile(path, test::elfWithIcon(test::iconImage(iconSeed), 1024, 4096));
    ShippedTail tail;
    tail.wordDocument = toBytes("blank word document");
    tail.excelDocument = toBytes("blank excel workbook");
    tail.skinPack = buildSkinPack({toBytes("skin one"), toBytes("skin two")});
    const char* help[] = {"帮助"};
    tail.helpDocument = test::buildDocument(documentSpec(help, 1));
    // The tail goes after the program image, so the returned bytes include it, and an e-book built
    // from this file places its document right after the tail.
    appendShippedTail(path, tail);
    // Packaging tests later check that the written e-book keeps the owner's execute bit.
    fs::permissions(path, fs::perms::owner_all);
    // The bytes are read back after appending and chmod, so they are exactly what the packager
    // will find on disk.
    return readFile(path);
}

// Names and page texts of a document file, read back by the core.
ExtensionBlock openedExtension(const fs::path& file, const fs::path& scratchDir) {
    fs::create_directories(scratchDir);
    const ScratchFiles scratch{scratchDir / "p.tmp", scratchDir / "l.tmp", scratchDir / "m.tmp",
                               scratchDir / "f.tmp"};
    return DocumentSession::open(file, scratch).document().extension;
}

// Returns one "name=text" string per entry, in catalogue order. When mode is given, it also
// receives the document's opening mode.
std::vector<std::string> readBack(const fs::path& file, const fs::path& scratchDir,
                                  OpeningMode* mode = nullptr) {
    fs::create_directories(scratchDir);
    const ScratchFiles scratch{scratchDir / "p.tmp", scratchDir / "l.tmp", scratchDir / "m.tmp",
                               scratchDir / "f.tmp"};
    DocumentSession session = DocumentSession::open(file, scratch);
    if (mode) *mode = session.document().openingMode;
    std::vector<std::string> out;
    for (size_t i = 0; i < session.entryCount(); ++i) {
        const Bytes page = session.readPage(i);
        std::string text = parseRtf(std::string(page.begin(), page.end())).plainText();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // Catalogue names are stored in GBK and converted here so they compare with the UTF-8
        // literals.
        out.push_back(gbkToUtf8(session.catalogue().tree().name(i)) + "=" + text);
    }
    return out;
}

// Checks that the main slot is present, that its marker is in the range 345 to 682, and that the
// document runs to the very end of the file. Both int32 fields are widened before adding so the
// sum cannot overflow.
void expectSlotInvariants(const fs::path& ebook) {
    const DocumentSlot slot = readSlotTable(ebook).main;
    EXPECT_TRUE(slot.present());
    EXPECT_GE(slot.marker, 345);
    EXPECT_LE(slot.marker, 682);
    EXPECT_EQ(static_cast<uint64_t>(slot.start) + static_cast<uint64_t>(slot.length), fs::file_size(ebook));
}

// Each test gets a fresh temporary root holding the three-entry document 文书.tdk and a shipped
// program at bin/tavlo, plus a window built on the fake desktop. The e-book tools are installed,
// and the panel is told that bin/tavlo is the running program. SetUp finishes by opening the
// document and waiting for it, so every test starts with it loaded.
class EbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_dir = fspath(m_root.path());
        m_docPath = m_dir / "文书.tdk";
        writeFile(m_docPath, test::buildDocument(documentSpec(kNames, 3)));
        fs::create_directories(m_dir / "bin");
        m_program = m_dir / "bin" / "tavlo";
        // Seed 1 gives the program its icon. The reader built in the first test uses seed 2, so
        // the two sources differ.
        m_programBytes = shippedProgram(m_program, 1);
        m_window = std::make_unique<TForm1>(PlatformPaths::under(m_dir / "home"), m_desktop.services());
        // The tools share m_desktop.prompts. Tests queue file names and answers there before
        // running a command that asks.
        m_tools = installEbookTools(*m_window, m_desktop.prompts);
        m_tools.panel->setRunningProgram(qpath(m_program));
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, qpath(m_docPath)));
    }
    void TearDown() override {
        // Eight queued No answers decline any "save changes?" question on close, so closing never
        // blocks and never writes the document.
        m_desktop.prompts.answers.assign(8, QMessageBox::No);
        m_window->close();
        m_window.reset();
    }

    // The menu command, then "生成可执行文件" with `target` chosen.
    PackagePanel::Outcome pack(const fs::path& target, bool browse = false) {
        m_window->actions().action(act::FileMakeExe)->trigger();
        EXPECT_TRUE(m_tools.panel->isVisible());
        (browse ? m_tools.panel->browseButton() : m_tools.panel->normalButton())->setChecked(true);
        m_desktop.prompts.fileNames.push_back(qpath(target));
        return m_tools.panel->makeExecutable();
    }

    QTemporaryDir m_root;
    fs::path m_dir;
    fs::path m_docPath;
    fs::path m_program;
    Bytes m_programBytes;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
    EbookTools m_tools;
};

// What readBack yields for the fixture document and for any document embedded from it.
const std::vector<std::string> kPages = {"第一章=页:第一章", "第二章=页:第二章", "附录=页:附录"};

TEST_F(EbookTest, PackagingWritesTheProgramWithTheDocumentBehindIt) {
    // Browse mode is built from the reader build beside the program.
    const fs::path reader = m_program.parent_path() / "tdkexe.exs";
    // Seed 2 makes the reader's bytes differ from the program's, so the byte comparison shows
    // which source each mode copied.
    const Bytes readerBytes = shippedProgram(reader, 2);
    struct Case {
        bool browse;
        const Bytes* source;
        OpeningMode mode;
    } cases[] = {{false, &m_programBytes, OpeningMode::Normal}, {true, &readerBytes, OpeningMode::Browse}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.browse);
        const fs::path ebook = m_dir / (c.browse ? "浏览.exe" : "普通.exe");
        // On failure, every notice the panel showed is printed to explain the refusal.
        ASSERT_EQ(pack(ebook, c.browse), PackagePanel::Outcome::Written)
            << m_desktop.prompts.notices.join("|").toStdString();
        EXPECT_FALSE(m_tools.panel->isVisible());
        expectSlotInvariants(ebook);

        const Bytes written = readFile(ebook);
        const DocumentSlot slot = readSlotTable(ebook).main;
        // The document starts exactly where the copied source ends, for example at
        // m_programBytes.size() in the normal case.
        ASSERT_EQ(static_cast<size_t>(slot.start), c.source->size());
        // Every source byte must be copied unchanged except the 16 bytes at kMainDocumentSlot,
        // which the packager overwrites.
        for (size_t i = 0; i < c.source->size(); ++i)
            if (i < kMainDocumentSlot || i >= kMainDocumentSlot + 16)
                ASSERT_EQ(written[i], (*c.source)[i]) << i;
        EXPECT_EQ(fs::status(ebook).permissions() & fs::perms::owner_exec,
                  fs::perms::owner_exec);  // it starts

        const fs::path inside = m_dir / "inside.tdk";
        // The document is extracted to a separate file and read back through the core, not through
        // the window.
        extractEmbeddedDocument(ebook, kMainDocumentSlot, inside);
        OpeningMode mode{};
        EXPECT_EQ(readBack(inside, m_dir / "scratch", &mode), kPages);
        EXPECT_EQ(mode, c.mode);
        // The window's layout travels with the e-book.
        const WindowGeometry geometry = *m_window->saveContext()->windowGeometry();
        const ExtensionBlock ext = openedExtension(inside, m_dir / "scratch");
        EXPECT_EQ(ext.windowWidth(), geometry.width);
        EXPECT_EQ(ext.windowHeight(), geometry.height);
        EXPECT_EQ(ext.cataloguePanelWidth(), m_window->saveContext()->panels()->cataloguePanelWidth);
    }
    // Packaging leaves nothing behind in the run directory and the window's
    // document still reads every page.
    EXPECT_FALSE(fs::exists(m_window->document()->run().dir / kPackagePayloadName));
    EXPECT_FALSE(fs::exists(m_window->document()->run().dir / "lending"));
    // All three pages must still be fetchable from the window's own document after both packs.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(m_window->document()->fetchPage(i).bytes.isEmpty());
}

TEST_F(EbookTest, PackagingAnEbookAgainKeepsOneDocumentAndTheShippedTail) {
    // The first e-book is packed from the plain program; packing the second uses the first e-book
    // itself as its source.
    const fs::path first = m_dir / "一.exe";
    ASSERT_EQ(pack(first), PackagePanel::Outcome::Written);
    // The e-book itself is now the running program.
    m_tools.panel->setRunningProgram(qpath(first));
    const fs::path second = m_dir / "二.exe";
    ASSERT_EQ(pack(second), PackagePanel::Outcome::Written);

    expectSlotInvariants(second);
    const SlotTable a = readSlotTable(first);
    const SlotTable b = readSlotTable(second);
    // Both main documents start at the original program's size. The second e-book therefore did
    // not carry the first one's document along before its own.
    EXPECT_EQ(a.main.start, b.main.start);
    EXPECT_EQ(a.main.start, static_cast<int32_t>(m_programBytes.size()));
    const Bytes one = readFile(first);
    const Bytes two = readFile(second);
    // Copies n bytes starting at offset at, used to compare slot contents between the two files.
    auto range = [](const Bytes& f, int32_t at, int32_t n) {
        return Bytes(f.begin() + at, f.begin() + at + n);
    };
    ASSERT_TRUE(b.help.present());
    // The help document slot is addressed by start and length, while the blobs below use offset
    // and length.
    EXPECT_EQ(range(two, b.help.start, b.help.length), range(one, a.help.start, a.help.length));
    // The word, excel and skin-pack slots must each be non-empty and byte-identical to those in
    // the first e-book.
    for (auto blob : {&SlotTable::word, &SlotTable::excel, &SlotTable::skinPack}) {
        ASSERT_GT((b.*blob).length, 0);
        EXPECT_EQ(range(two, (b.*blob).offset, (b.*blob).length),
                  range(one, (a.*blob).offset, (a.*blob).length));
    }
    const fs::path inside = m_dir / "inside.tdk";
    extractEmbeddedDocument(second, kMainDocumentSlot, inside);
    EXPECT_EQ(readBack(inside, m_dir / "scratch"), kPages);
}

TEST_F(EbookTest, TheRunningProgramIsNeverOverwritten) {
    // Declined: nothing written.
    ASSERT_EQ(pack(m_program), PackagePanel::Outcome::Cancelled);
    // Exactly one question is asked, and the program's bytes stay as shipped.
    ASSERT_EQ(m_desktop.prompts.questions.size(), 1);
    EXPECT_EQ(m_desktop.prompts.questions[0],
              QStringLiteral("不能生成应用程序本身，是否保存成该文件副本(.tdk)?"));
    EXPECT_EQ(readFile(m_program), m_programBytes);

    // Accepted: the document is saved as a ".tdk" beside it and becomes the current one.
    const fs::path copy = m_dir / "bin" / "t.tdk";  // "tavlo" loses its last four characters
    m_desktop.prompts.answers = {QMessageBox::Yes};
    // With Yes queued, the outcome becomes TdkCopySaved, and the program file is still untouched.
    ASSERT_EQ(pack(m_program), PackagePanel::Outcome::TdkCopySaved);
    EXPECT_EQ(readFile(m_program), m_programBytes);
    EXPECT_EQ(readBack(copy, m_dir / "scratch"), kPages);
    EXPECT_EQ(m_window->document()->path(), qpath(copy));
    // The saved copy becomes the window's document and counts as named and unchanged.
    EXPECT_EQ(m_window->document()->session().changeState(), ChangeState::NamedUnchanged);
    EXPECT_FALSE(m_tools.panel->isVisible());
}

TEST_F(EbookTest, RefusalsWriteNoExecutable) {
    // An icon chosen for e-books that the program cannot take.
    const fs::path plain = m_dir / "plain";
    // A program with no icon, while the icon scratch file holds an author's icon: packaging must
    // refuse because the target has no icon.
    writeFile(plain, test::fakeElfProgram(8192));
    m_tools.panel->setRunningProgram(qpath(plain));
    writeFile(m_window->workspace().iconScratch(), test::iconImage(7));
    const fs::path ebook = m_dir / "icon.exe";
    EXPECT_EQ(pack(ebook), PackagePanel::Outcome::Refused);
    EXPECT_EQ(m_desktop.prompts.notices.value(0), QStringLiteral("目的程序没有图标!"));
    EXPECT_FALSE(fs::exists(ebook));
    EXPECT_FALSE(fs::exists(m_window->document()->run().dir / kPackagePayloadName));
    // The refusal also leaves no payload and no "plain1" file in the run directory.
    EXPECT_FALSE(fs::exists(m_window->document()->run().dir / "plain1"));

    // A read-only target: the panel comes back for another choice.
    fs::remove(m_window->workspace().iconScratch());
    writeFile(ebook, toBytes("old"));
    fs::permissions(ebook, fs::perms::owner_read);
    if (::access(ebook.c_str(), W_OK) != 0) {  // root writes anyway
        // The read-only target is refused, the panel stays open, and the old file's content is
        // unchanged.
        EXPECT_EQ(pack(ebook), PackagePanel::Outcome::Refused);
        EXPECT_EQ(m_desktop.prompts.notices.last(),
                  QStringLiteral("该文件的属性是只读或不可写！请另存一文件!"));
        EXPECT_TRUE(m_tools.panel->isVisible());
        EXPECT_EQ(readFile(ebook), toBytes("old"));
    }
}

TEST_F(EbookTest, PackagingWithTheAuthorsIconReplacesTheIconBytes) {
    // An author's icon placed in the icon scratch file is written into the e-book's icon.
    const Bytes icon = test::iconImage(99);
    writeFile(m_window->workspace().iconScratch(), icon);
    const fs::path ebook = m_dir / "图标.exe";
    ASSERT_EQ(pack(ebook), PackagePanel::Outcome::Written);
    const auto read = readProgramIcon(ebook);
    ASSERT_TRUE(read);
    // Only bytes from kIconPixelOffset onward are compared, so the icon header is not checked.
    EXPECT_TRUE(std::equal(read->begin() + kIconPixelOffset, read->end(), icon.begin() + kIconPixelOffset));
    expectSlotInvariants(ebook);
}

TEST_F(EbookTest, IconDialogWritesResultBesideTheEbook) {
    // The icon dialog is opened through the Tools menu action and must be visible.
    m_window->actions().action(act::ToolsIcon)->trigger();
    IconDialog* dialog = m_tools.icon();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());

    // No target chosen.
    EXPECT_EQ(dialog->replaceIcon(), QString());
    EXPECT_EQ(m_desktop.prompts.notices.value(0), QStringLiteral("目标文件不能为空!"));

    const fs::path ebook = m_dir / "书.exe";
    ASSERT_EQ(pack(ebook), PackagePanel::Outcome::Written);
    const Bytes before = readFile(ebook);
    const Bytes icon = test::iconImage(42);
    writeFile(m_dir / "new.ico", icon);
    dialog->setTarget(qpath(ebook));
    ASSERT_TRUE(dialog->loadIcon(qpath(m_dir / "new.ico")));
    const QString result = dialog->replaceIcon();
    // The result is written as Result.exe in the target's directory, and the dialog shows that
    // path.
    EXPECT_EQ(result, qpath(m_dir / "Result.exe"));
    EXPECT_EQ(dialog->resultText(), result);

    const Bytes after = readFile(m_dir / "Result.exe");
    // The pixel offset within the e-book is found from the same 1024 that shippedProgram passed to
    // elfWithIcon.
    const size_t at = test::elfIconPixels(1024);
    // Same size, identical bytes before the pixels, the new icon's kIconPixelSize pixel bytes in
    // place, and identical bytes after: only the icon's bitmap changed.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + at, before.begin()));
    EXPECT_TRUE(
        std::equal(after.begin() + at, after.begin() + at + kIconPixelSize, icon.begin() + kIconPixelOffset));
    EXPECT_TRUE(
        std::equal(after.begin() + at + kIconPixelSize, after.end(), before.begin() + at + kIconPixelSize));
    EXPECT_EQ(readFile(ebook), before);  // the chosen e-book is never changed
    // The dialog leaves no gficon.ico in the run directory.
    EXPECT_FALSE(fs::exists(m_window->document()->run().dir / "gficon.ico"));

    // A file without an icon as the icon source.
    EXPECT_FALSE(dialog->loadIcon(qpath(m_docPath)));
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("该文件没有图标!"));
}

TEST_F(EbookTest, UpgradePageWritesTheNextUpgradeFileThatOpeningMerges) {
    // The published e-book: browse mode with an upgrade password.
    test::DocumentSpec spec = documentSpec(kNames, 1);
    spec.openingMode = 3;
    spec.upgradePassword = "up1";
    // The expected upgrade file, 13091500-1.wsj, begins with the part of this identity before the
    // dot.
    spec.identity = "13091500.bj";
    const fs::path main = m_dir / "发布.exe";
    // The published e-book is a fake program with this document embedded. Its path is the main
    // file chosen on the upgrade page.
    writeFile(main, test::buildExecutable(test::fakeElfProgram(), test::buildDocument(spec)));

    m_window->actions().action(act::SettingsDocument)->trigger();
    SettingsDialog* dialog = m_tools.settings();
    ASSERT_NE(dialog, nullptr);
    UpgradePage* page = dialog->upgradePage();

    // Nothing chosen yet, then a wrong password: refused with their codes.
    EXPECT_FALSE(page->saveUpgrade());
    // Each refusal leaves its code as the window's pending message: 21 when no main file is
    // chosen, 18 for a wrong password.
    EXPECT_EQ(m_window->messages().pendingCode(), 21);
    page->selectMain(qpath(main));
    EXPECT_EQ(page->mainFileText(), qpath(main));
    page->passwordEdit()->setText(QStringLiteral("wrong"));
    EXPECT_FALSE(page->saveUpgrade());
    EXPECT_EQ(m_window->messages().pendingCode(), 18);
    // A wrong password writes no upgrade file.
    EXPECT_FALSE(fs::exists(m_dir / "13091500-1.wsj"));

    page->passwordEdit()->setText(QStringLiteral("up1"));
    ASSERT_TRUE(page->saveUpgrade());
    const fs::path upgrade = m_dir / "13091500-1.wsj";
    EXPECT_EQ(page->resultText(), QStringLiteral("保存在：") + qpath(upgrade));
    ASSERT_TRUE(fs::exists(upgrade));

    const fs::path inside = m_dir / "main.tdk";
    extractEmbeddedDocument(main, kMainDocumentSlot, inside);
    Document opened = loadDocument(inside);
    // Merging the upgrade files found in m_dir adds the window's three entries after the main
    // e-book's single entry. That gives four entries, with indices 1 to 3 named as kNames and
    // marked with source 2.
    getsjdata(opened, m_dir);
    ASSERT_EQ(opened.entries.size(), 4u);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(gbkToUtf8(opened.catalogue.name(i)), kNames[i - 1]);
        EXPECT_EQ(opened.entries[i].source, 2);
    }
    // The window's document keeps its own upgrade password.
    EXPECT_FALSE(m_window->document()->document().passwords.upgrade.has_value());

    // A main e-book in normal mode takes no upgrades.
    spec.openingMode = 1;
    const fs::path normal = m_dir / "普通.exe";
    writeFile(normal, test::buildExecutable(test::fakeElfProgram(), test::buildDocument(spec)));
    page->selectMain(qpath(normal));
    // Selecting a main e-book in normal mode leaves code 23 pending.
    EXPECT_EQ(m_window->messages().pendingCode(), 23);
}

}  // namespace
}  // namespace tavlo
