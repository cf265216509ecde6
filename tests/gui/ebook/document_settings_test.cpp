// The document settings "文书设置" in the real main window: the dialog fills
// from the document, "确定" writes every option at its bytes and marks the
// document changed, the document saved and opened again shows the options
// (hidden buttons and entries, caption, status line...), the start cover
// waits in front of the e-book's window, and a document read-only for want of
// its modify password asks for it first.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>

#include "app_shell.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "cover_page.h"
#include "cover_window.h"
#include "document_settings_dialog.h"
#include "ebook_setup.h"
#include "floating_window.h"
#include "gui_fakes.h"
#include "music_player.h"
#include "package/executable_package.h"
#include "package/slot_table.h"
#include "package_panel.h"
#include "qt_text.h"
#include "settings/line_file.h"
#include "store/document_options.h"
#include "store/document_reader.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "upgrade_page.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::waitUntil;

// Builds the base document that SetUp writes to disk: a title and two entries, each page being
// rich-edit RTF of "页:" plus the entry name, converted to GBK first. Tests copy this spec and
// change single fields (caption, opening mode, music, cover, password) before building their own
// file, so every test starts from the same two pages.
test::DocumentSpec settingsSpec() {
    test::DocumentSpec spec;
    spec.title = "设置文书";
    for (const char* name : {"第一页", "第二页"}) {
        test::EntrySpec e;
        e.name = name;
        const std::string rtf = test::richEditRtf(utf8ToGbk(std::string("页:") + name));
        e.page = Bytes(rtf.begin(), rtf.end());
        spec.entries.push_back(e);
    }
    return spec;
}

// Encodes a picture of the given size, filled with one colour, as JPEG bytes in memory. The cover
// tests rely only on its size: a 320×200 picture with no cover size set gives a 320×200 cover
// window.
Bytes jpegOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return Bytes(out.begin(), out.end());
}

// Scans the top-level widgets for a visible CoverWindow. A hidden cover and no cover both give
// nullptr, which the callers assert against.
CoverWindow* coverWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* cover = qobject_cast<CoverWindow*>(w); cover && cover->isVisible()) return cover;
    return nullptr;
}

// Each test gets its own temporary directory holding the document and the window's home, a newly
// built main window with the e-book tools installed, and a floating window that only matters once
// withShell has paired it with the window.
class DocumentSettingsTest : public ::testing::Test {
protected:
    // The document file is written before the window exists. The window's home lies under the
    // temporary directory, so settings and run files from one test cannot reach another.
    // installEbookTools makes the settings action open a dialog that m_tools can return.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_dir = fspath(m_root.path());
        m_docPath = m_dir / "设置.tdk";
        writeFile(m_docPath, test::buildDocument(settingsSpec()));
        m_floating = std::make_unique<FloatingWindow>();
        m_window = std::make_unique<TForm1>(PlatformPaths::under(m_dir / "home"), m_desktop.services());
        m_tools = installEbookTools(*m_window, m_desktop.prompts);
        m_window->resize(900, 600);
        m_window->show();
    }
    // Eight No answers are queued first, so any question the window asks while closing, such as
    // whether to save changes, is declined without blocking. The window is destroyed before the
    // floating window it was handed to in withShell.
    void TearDown() override {
        m_desktop.prompts.answers.assign(8, QMessageBox::No);
        m_window->close();
        m_window.reset();
        m_floating.reset();
    }
    // The reader's side of opening (options applied, the cover): the shell.
    void withShell() { new AppShell(*m_window, *m_floating, qpath(m_dir / "Book.exe")); }
    // Opening that does not show the document within openAndWait's default wait fails the current
    // test.
    void open(const fs::path& path) { ASSERT_TRUE(test::openAndWait(*m_window, qpath(path))); }
    // Triggers the window's own settings action and returns the dialog the tools recorded. The
    // result is null when the action opened no dialog, as with a read-only document whose modify
    // password has not been given.
    SettingsDialog* showDialog() {
        m_window->actions().action(act::SettingsDocument)->trigger();
        return m_tools.settings();
    }
    // A control name with no matching box is reported by name as a non-fatal failure, and the call
    // returns null.
    QCheckBox* box(SettingsDialog* d, const char* control) {
        QCheckBox* b = d->optionBox(QLatin1String(control));
        EXPECT_NE(b, nullptr) << control;
        return b;
    }

    QTemporaryDir m_root;
    fs::path m_dir;
    fs::path m_docPath;
    test::FakeDesktop m_desktop;
    std::unique_ptr<FloatingWindow> m_floating;
    std::unique_ptr<TForm1> m_window;
    EbookTools m_tools;
};

// The document is rebuilt with chosen options before it is opened, so the dialog's first state can
// be checked field by field against what was stored.
TEST_F(DocumentSettingsTest, DialogFillsFromTheDocument) {
    test::DocumentSpec spec = settingsSpec();
    // The caption is split at "!end!": the part before it fills the title edit and the part after
    // it fills the status edit.
    spec.caption = "我的标题!end!我的提示";
    spec.openingMode = 1;
    spec.copyForbidden = true;
    // Codes 1 and 14 are expected to check CheckBox1 and CheckBox13, so a box's number is not
    // always its menu code.
    spec.hiddenMenuCodes = {1, 14};
    spec.linkAddressList = gbk("http://example.org");
    writeFile(m_docPath, test::buildDocument(spec));
    open(m_docPath);
    SettingsDialog* d = showDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("设置"));
    EXPECT_EQ(d->tabs()->count(), 6);
    const QStringList tabs = {QStringLiteral("基本信息"), QStringLiteral("打开方式"),
                              QStringLiteral("权限设置"), QStringLiteral("封面设计"),
                              QStringLiteral("皮肤设置"), QStringLiteral("升级设置")};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d->tabs()->tabText(i), tabs[i]);
    EXPECT_EQ(d->tabs()->currentIndex(), 0);
    EXPECT_EQ(d->titleEdit()->text(), QStringLiteral("我的标题"));
    EXPECT_EQ(d->statusEdit()->text(), QStringLiteral("我的提示"));
    EXPECT_EQ(d->scrollSpeedEdit()->text(), QStringLiteral("25"));  // stored 0
    EXPECT_TRUE(box(d, "CheckBox30")->isChecked());                 // X+357 = 0: double-click scrolls
    EXPECT_EQ(d->linkAddressEdit()->text(), QStringLiteral("http://example.org"));
    EXPECT_TRUE(d->modeButton(1)->isChecked());
    EXPECT_TRUE(d->noCopyBox()->isChecked());
    EXPECT_TRUE(box(d, "CheckBox1")->isChecked());
    EXPECT_TRUE(box(d, "CheckBox13")->isChecked());  // "导成文本文件" is code 14
    EXPECT_FALSE(box(d, "CheckBox14")->isChecked());
    EXPECT_EQ(box(d, "CheckBox13")->text(), QStringLiteral("导成文本文件"));
    EXPECT_EQ(d->skinCombo()->count(), 6);
    EXPECT_EQ(d->skinCombo()->itemText(5), QStringLiteral("MM皮肤"));
    EXPECT_EQ(d->skinCombo()->currentIndex(), 0);
    EXPECT_EQ(d->skinPreviewText(), QString());
    d->skinCombo()->setCurrentIndex(2);
    EXPECT_EQ(d->skinPreviewText(), QStringLiteral("苹果皮肤"));
    CoverPage* cover = d->coverPage();
    EXPECT_TRUE(cover->noCoverButton()->isChecked());
    // The delay edits show the stored raw seconds when they are positive, and otherwise 1 for the
    // click delay and 4 for the close delay. The expectation reads the extension block, so it
    // holds whichever values the builder stored.
    const ExtensionBlock& x = m_window->document()->document().extension;
    EXPECT_EQ(cover->clickDelayEdit()->text(),
              x.coverClickSecondsRaw() > 0 ? QString::number(x.coverClickSecondsRaw()) : QStringLiteral("1"));
    EXPECT_EQ(cover->closeDelayEdit()->text(),
              x.coverAutoSecondsRaw() > 0 ? QString::number(x.coverAutoSecondsRaw()) : QStringLiteral("4"));
    EXPECT_EQ(cover->widthEdit()->text(), QStringLiteral("0"));

    // "取消" writes nothing.
    d->reject();
    EXPECT_EQ(m_window->controller().changeState(), ChangeState::NamedUnchanged);
}

// This test uses the shell, so reopening applies the stored options to the window the way a reader
// would see them.
TEST_F(DocumentSettingsTest, ConfirmWritesEveryOptionAndTheReopenedDocumentShowsThem) {
    withShell();
    open(m_docPath);
    QPointer<SettingsDialog> d = showDialog();
    ASSERT_TRUE(d);
    d->titleEdit()->setText(QStringLiteral("电子书标题"));
    d->statusEdit()->setText(QStringLiteral("欢迎阅读本书"));
    d->descriptionEdit()->textCursor().insertText(QStringLiteral("作者：张三"));  // typed
    d->scrollSpeedEdit()->setText(QStringLiteral("500"));
    d->linkAddressEdit()->setText(QStringLiteral("http://example.org"));
    // These fourteen boxes, with CheckBox30 cleared and the no-copy box set, yield the byte table
    // and the hidden menus checked below. CheckBox13 is left alone, so ExportText is expected to
    // stay visible.
    for (const char* control :
         {"CheckBox20", "CheckBox36", "CheckBox37", "CheckBox41", "CheckBox27", "CheckBox22", "CheckBox31",
          "CheckBox32", "CheckBox34", "CheckBox28", "CheckBox29", "CheckBox40", "CheckBox12", "CheckBox14"})
        box(d, control)->setChecked(true);
    box(d, "CheckBox30")->setChecked(false);
    d->noCopyBox()->setChecked(true);
    d->skinCombo()->setCurrentIndex(4);
    // A width that is not a number is expected to be stored as 0, while the height 300 is kept as
    // typed.
    d->coverPage()->widthEdit()->setText(QStringLiteral("abc"));
    d->coverPage()->heightEdit()->setText(QStringLiteral("300"));

    // After confirming, a notice says the settings take effect once the file is saved or the
    // executable is made. The dialog then closes or is deleted, which is why it is held in a
    // QPointer and checked for either.
    ASSERT_TRUE(d->applySettings());
    EXPECT_EQ(m_desktop.prompts.notices.value(0), QStringLiteral("保存文件或生成可执行文件后，设置生效!"));
    EXPECT_TRUE(waitUntil([&] { return d.isNull() || !d->isVisible(); }));
    EXPECT_EQ(m_window->controller().changeState(), ChangeState::NamedChanged);
    // The caption and the status line follow at once.
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("电子书标题"));
    EXPECT_EQ(m_window->statusLine(), QStringLiteral("欢迎阅读本书"));

    const Document& doc = m_window->document()->document();
    const ExtensionBlock& x = doc.extension;
    EXPECT_EQ(gbkToUtf8(x.customCaption()), "电子书标题!end!欢迎阅读本书");
    // Each pair is an offset into the extension block and the byte expected there. X+304, X+354
    // and X+373 are the bytes the music, web-font-size and web-site tests below set by hand.
    const struct {
        size_t offset;
        uint8_t value;
    } bytes[] = {{304, 1}, {357, 1}, {358, 200}, {375, 1}, {376, 1}, {409, 1}, {354, 1},
                 {364, 1}, {372, 1}, {373, 1},   {355, 1}, {356, 1}, {408, 1}};
    for (const auto& b : bytes) EXPECT_EQ(x.data()[b.offset], b.value) << "X+" << b.offset;
    EXPECT_EQ(doc.header.data()[218], 1);
    EXPECT_EQ(doc.header.data()[219], 4);
    EXPECT_EQ(x.coverWidth(), 0);
    EXPECT_EQ(x.coverHeight(), 300);
    EXPECT_TRUE(doc.copyForbidden);
    EXPECT_TRUE(doc.isMenuHidden(static_cast<int>(MenuCode::SaveAs)));
    EXPECT_TRUE(doc.isMenuHidden(static_cast<int>(MenuCode::MergeImport)));
    EXPECT_FALSE(doc.isMenuHidden(static_cast<int>(MenuCode::ExportText)));
    EXPECT_EQ(gbkToUtf8(doc.linkAddressList), "http://example.org");
    EXPECT_FALSE(doc.description.empty());

    // Saved in place, the file carries them; opened again, the window shows them.
    ASSERT_TRUE(m_window->save());
    const Document saved = loadDocument(m_docPath);
    for (const DocumentOption& o : documentOptions())
        EXPECT_EQ(optionValue(saved, o), optionValue(doc, o)) << o.name;
    // Reopening through the shell hides the actions, the toolbar and the side tabs that were
    // checked in the dialog, and also keeps the floating window hidden.
    open(m_docPath);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("电子书标题"));
    EXPECT_EQ(m_window->statusLine(), QStringLiteral("欢迎阅读本书"));
    EXPECT_FALSE(m_window->actions().action(act::Back)->isVisible());
    EXPECT_FALSE(m_window->actions().action(act::Forward)->isVisible());
    EXPECT_FALSE(m_window->actions().action(act::SettingsDocument)->isVisible());
    EXPECT_FALSE(m_window->actions().action(act::SettingsSkin)->isVisible());
    // "打印图标" hides the toolbar's button; the menu line stays.
    EXPECT_FALSE(m_window->actions().action(act::PrintButton)->isVisible());
    EXPECT_TRUE(m_window->actions().action(act::FilePrint)->isVisible());
    EXPECT_FALSE(m_window->actions().action(act::SaveAs)->isVisible());
    EXPECT_FALSE(m_window->mainToolBar()->isVisible());
    EXPECT_FALSE(m_window->sideTabs()->isVisible());
    EXPECT_FALSE(m_floating->isVisible());  // "普通打开方式不显示悬浮窗"
    EXPECT_TRUE(fs::exists(m_docPath));
}

// The stored caption is "!end!" followed by the status text, with nothing before it. An empty
// title keeps the window's usual caption both right away and after saving and reopening, while the
// status line still changes.
TEST_F(DocumentSettingsTest, AStatusLineAloneKeepsTheUsualCaption) {
    withShell();
    open(m_docPath);
    const QString usual = m_window->windowTitle();
    QPointer<SettingsDialog> d = showDialog();
    ASSERT_TRUE(d);
    d->statusEdit()->setText(QStringLiteral("只有提示"));
    ASSERT_TRUE(d->applySettings());
    EXPECT_EQ(gbkToUtf8(m_window->document()->document().extension.customCaption()), "!end!只有提示");
    EXPECT_EQ(m_window->windowTitle(), usual);
    ASSERT_TRUE(m_window->save());
    open(m_docPath);
    EXPECT_EQ(m_window->windowTitle(), usual);
    EXPECT_EQ(m_window->statusLine(), QStringLiteral("只有提示"));
}

// Three cases: opening mode 1 shows the web font size menu, mode 3 hides it, and mode 3 with X+354
// set to 1 shows it again. The flag's position depends on where the extension block lies, so the
// built file is loaded once to find it, patched, passed through resealHeader and written again.
TEST_F(DocumentSettingsTest, ReadOnlyDocumentsShowWebFontSizesOnlyWhenAsked) {
    withShell();
    // The menu is found by its title among the menu bar's child menus. If it is missing, the test
    // fails and the menu counts as hidden.
    auto fontMenuVisible = [&] {
        for (QMenu* menu : m_window->menuBar()->findChildren<QMenu*>())
            if (menu->title() == QStringLiteral("网页字体大小(&N)")) return menu->menuAction()->isVisible();
        ADD_FAILURE() << "no font size menu";
        return false;
    };
    struct Case {
        int mode;
        bool show;
        bool visible;
    } cases[] = {{1, false, true}, {3, false, false}, {3, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.show);
        test::DocumentSpec spec = settingsSpec();
        spec.openingMode = c.mode;
        Bytes file = test::buildDocument(spec);
        // Each case gets its own file name, e.g. "3s.tdk" for mode 3 with the flag, so no case
        // reopens an earlier case's file.
        const fs::path path = m_dir / (std::to_string(c.mode) + (c.show ? "s" : "") + ".tdk");
        writeFile(path, file);
        const Document built = loadDocument(path);
        if (c.show) {
            file[built.bases.extension + 354] = 1;
            test::resealHeader(file);
            writeFile(path, file);
        }
        open(path);
        EXPECT_EQ(fontMenuVisible(), c.visible);
    }
}

// The first entry gets 200 bytes after an "MThd" start, with music kind 1 and storage 4. Only with
// X+304 set should the music be on after opening, with exactly one play recorded. Music is turned
// off and the record cleared so the second round starts again from zero.
TEST_F(DocumentSettingsTest, MusicOnByDefaultPlaysTheFirstPagesMusic) {
    withShell();
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        test::DocumentSpec spec = settingsSpec();
        const std::string midi = "MThd" + std::string(200, 'm');
        spec.entries[0].music = Bytes(midi.begin(), midi.end());
        spec.entries[0].musicKind = 1;
        spec.entries[0].storage = 4;
        Bytes file = test::buildDocument(spec);
        const fs::path path = m_dir / (on ? "on.tdk" : "off.tdk");
        writeFile(path, file);
        if (on) {
            file[loadDocument(path).bases.extension + 304] = 1;
            test::resealHeader(file);
            writeFile(path, file);
        }
        open(path);
        EXPECT_EQ(m_window->music()->isOn(), on);
        EXPECT_EQ(m_desktop.media.played.size(), on ? 1 : 0);
        m_window->music()->turnOff();
        m_desktop.media.played.clear();
    }
}

// The pageLoaded signals are emitted by hand. Without X+373 set, loading b.htm removes the file of
// the page loaded before it, a.htm. With the flag set, both files stay; b.htm, the page loaded
// last, stays in both cases.
TEST_F(DocumentSettingsTest, PagesOfOneWebSiteKeepTheirFiles) {
    for (bool site : {false, true}) {
        SCOPED_TRACE(site);
        Bytes file = test::buildDocument(settingsSpec());
        const fs::path path = m_dir / (site ? "site.tdk" : "pages.tdk");
        writeFile(path, file);
        if (site) {
            file[loadDocument(path).bases.extension + 373] = 1;
            test::resealHeader(file);
            writeFile(path, file);
        }
        open(path);
        const fs::path run = m_window->document()->run().dir;
        writeFile(run / "a.htm", Bytes{'a'});
        writeFile(run / "b.htm", Bytes{'b'});
        // The browser finished one page of the run directory, then another.
        Q_EMIT m_window->browser()->pageLoaded(qpath(run / "a.htm"), true);
        Q_EMIT m_window->browser()->pageLoaded(qpath(run / "b.htm"), true);
        EXPECT_EQ(fs::exists(run / "a.htm"), site);
        EXPECT_TRUE(fs::exists(run / "b.htm"));
    }
}

// The program file packs the built document behind a fake ELF program. Opening it as a program
// document shows the cover, and the main window stays hidden until the cover ends.
TEST_F(DocumentSettingsTest, TheCoverStandsBeforeTheEbooksWindow) {
    withShell();
    test::DocumentSpec spec = settingsSpec();
    spec.coverType = 1;
    spec.coverFormat = 1;
    spec.cover = jpegOf(QSize(320, 200));
    const fs::path program = m_dir / "Book.exe";
    writeFile(program, test::buildExecutable(test::fakeElfProgram(), test::buildDocument(spec)));
    bool opened = false;
    QObject::connect(m_window.get(), &TForm1::documentOpened, [&] { opened = true; });
    ASSERT_TRUE(m_window->openProgramDocument(qpath(program), false));
    ASSERT_TRUE(waitUntil([&] { return opened; }));
    QPointer<CoverWindow> cover = coverWindow();
    ASSERT_TRUE(cover);
    EXPECT_FALSE(cover->isPreview());
    EXPECT_EQ(cover->size(), QSize(320, 200));  // the picture's own size
    EXPECT_FALSE(m_window->isVisible());
    // The floating window waits behind the cover too.
    test::settle(100);
    EXPECT_FALSE(m_floating->isVisible());
    // Unset delays: a click enters after 1 s, the cover goes by itself after 3 s.
    EXPECT_EQ(cover->clickDelay(), 1000);
    EXPECT_EQ(cover->closeDelay(), 3000);
    // A click before the 1 s click delay does not end the cover, so the QPointer is still set. The
    // cover then goes by itself within its 3 s close delay, which is waited for up to 6 s, and
    // both the main window and the floating window appear after it.
    cover->click();
    EXPECT_TRUE(cover);
    EXPECT_TRUE(waitUntil([&] { return cover.isNull() || !cover->isVisible(); }, 6000));
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_floating->isVisible());
}

TEST_F(DocumentSettingsTest, ACoverSetInTheDialogGoesIntoTheEbook) {
    withShell();
    open(m_docPath);
    QPointer<SettingsDialog> d = showDialog();
    ASSERT_TRUE(d);
    const fs::path picture = m_dir / "封面.jpg";
    writeFile(picture, jpegOf(QSize(200, 100)));
    d->coverPage()->choosePicture(qpath(picture));
    d->coverPage()->clickDelayEdit()->setText(QStringLiteral("1"));
    d->coverPage()->closeDelayEdit()->setText(QStringLiteral("2"));
    d->coverPage()->heightEdit()->setText(QStringLiteral("150"));
    ASSERT_TRUE(d->applySettings());

    // An 8192-byte fake ELF, made executable for its owner, is set as the running program the
    // panel packages. The target path comes from the fake prompts' file-name queue. If packaging
    // fails, the collected notices are printed with the failure.
    const fs::path program = m_dir / "tavlo";
    writeFile(program, test::fakeElfProgram(8192));
    fs::permissions(program, fs::perms::owner_all);
    m_tools.panel->setRunningProgram(qpath(program));
    m_window->actions().action(act::FileMakeExe)->trigger();
    m_tools.panel->normalButton()->setChecked(true);
    const fs::path ebook = m_dir / "封面书.exe";
    m_desktop.prompts.fileNames.push_back(qpath(ebook));
    ASSERT_EQ(m_tools.panel->makeExecutable(), PackagePanel::Outcome::Written)
        << m_desktop.prompts.notices.join('|').toStdString();

    // The payload carries the cover with its kind, format, delays and size.
    const fs::path inside = m_dir / "inside.tdk";
    // The main document slot is copied out of the new executable and loaded, so the stored cover
    // can be checked byte for byte against the chosen picture.
    extractEmbeddedDocument(ebook, kMainDocumentSlot, inside);
    const Document payload = loadDocument(inside);
    EXPECT_EQ(payload.cover.type, CoverType::Picture);
    EXPECT_EQ(payload.cover.bytes, readFile(picture));
    EXPECT_EQ(payload.extension.coverType(), 1);
    EXPECT_EQ(payload.extension.coverPictureFormat(), 1);
    EXPECT_EQ(payload.extension.coverClickSecondsRaw(), 1);
    EXPECT_EQ(payload.extension.coverAutoSecondsRaw(), 2);
    EXPECT_EQ(payload.extension.coverHeight(), 150);

    // The e-book opens behind its cover: the picture's width, the given height.
    bool opened = false;
    QObject::connect(m_window.get(), &TForm1::documentOpened, [&] { opened = true; });
    // Two No answers decline the questions about saving the changed settings before the e-book
    // opens in their place.
    m_desktop.prompts.answers.assign(2, QMessageBox::No);  // the settings are not saved
    ASSERT_TRUE(m_window->openProgramDocument(qpath(ebook), false));
    ASSERT_TRUE(waitUntil([&] { return opened; }));
    QPointer<CoverWindow> cover = coverWindow();
    ASSERT_TRUE(cover);
    // The stored width 0 takes the picture's own 200 and the height is the 150 typed in the
    // dialog. The close delay of 2 seconds appears as 2000 ms.
    EXPECT_EQ(cover->size(), QSize(200, 150));
    EXPECT_EQ(cover->closeDelay(), 2000);
    EXPECT_TRUE(waitUntil([&] { return cover.isNull() || !cover->isVisible(); }, 5000));
    EXPECT_TRUE(m_window->isVisible());
}

// The cover window is driven directly here, without a document. setCoverSize(300, 0) on a 120×80
// picture gives 300×80, because a zero side keeps the picture's. Delays are in milliseconds, and
// the 60000 close delay means the cover can only end through the click made after it became
// clickable. entered fires only on that click.
TEST_F(DocumentSettingsTest, CoverWindowWaitsForItsDelaysAndTakesTheGivenSize) {
    auto* cover = new CoverWindow(false);
    QPointer<CoverWindow> alive = cover;
    const fs::path picture = m_dir / "qdpic.jpg";
    writeFile(picture, jpegOf(QSize(120, 80)));
    ASSERT_TRUE(cover->showPicture(qpath(picture)));
    cover->setCoverSize(300, 0);
    cover->setDelays(150, 60000);
    bool entered = false;
    QObject::connect(cover, &CoverWindow::entered, [&] { entered = true; });
    cover->start();
    EXPECT_EQ(cover->size(), QSize(300, 80));
    cover->click();
    EXPECT_FALSE(entered);  // before the click delay
    ASSERT_TRUE(waitUntil([&] { return cover->isClickable(); }, 3000));
    cover->click();
    EXPECT_TRUE(entered);
    EXPECT_TRUE(waitUntil([&] { return alive.isNull() || !alive->isVisible(); }));

    // A text cover keeps the designed size; the placement is centred.
    auto* text = new CoverWindow(true);
    text->showText(QStringLiteral("欢迎 www.example.org"));
    text->setDelays(0, 0);
    text->start();
    EXPECT_TRUE(text->showsText());
    EXPECT_EQ(text->size(), CoverWindow::kDesignedSize);
    text->close();
    // Two sizes on a 1024×768 screen that differ by one pixel in each direction. They pin how odd
    // differences are rounded: both give x 312, and y comes out as 224 and 223.
    EXPECT_EQ(CoverWindow::placement(QSize(1024, 768), QSize(401, 300)), QPoint(312, 224));
    EXPECT_EQ(CoverWindow::placement(QSize(1024, 768), QSize(399, 301)), QPoint(312, 223));
}

// With neither a picture nor text set, asking for a preview gives none and shows a notice. With
// text chosen and a width of 250, the preview takes that width and the designed height.
TEST_F(DocumentSettingsTest, CoverPreviewAndTheStoredCover) {
    open(m_docPath);
    QPointer<SettingsDialog> d = showDialog();
    ASSERT_TRUE(d);
    CoverPage* page = d->coverPage();
    EXPECT_EQ(page->preview(), nullptr);
    EXPECT_EQ(m_desktop.prompts.notices.value(0), QStringLiteral("必须先导入启动封面图片或设置显示文字!!"));

    page->textButton()->setChecked(true);
    page->textEdit()->setPlainText(QStringLiteral("封面文字 http://example.org"));
    page->clickDelayEdit()->setText(QStringLiteral("x"));
    page->closeDelayEdit()->setText(QStringLiteral("0"));
    page->widthEdit()->setText(QStringLiteral("250"));
    QPointer<CoverWindow> preview = page->preview();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isPreview());
    EXPECT_TRUE(preview->showsText());
    EXPECT_EQ(preview->size(), QSize(250, CoverWindow::kDesignedSize.height()));
    EXPECT_EQ(preview->clickDelay(), 1000);  // not a number: 1 s
    EXPECT_EQ(preview->closeDelay(), 1000);  // 0: 1 s
    bool ended = false;
    QObject::connect(page, &CoverPage::previewEnded, [&] { ended = true; });
    EXPECT_TRUE(waitUntil([&] { return preview.isNull() || !preview->isVisible(); }, 4000));
    EXPECT_TRUE(ended);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isVisible());

    // A picture chosen becomes the cover, its path remembered.
    const fs::path picture = m_dir / "封面.jpg";
    writeFile(picture, jpegOf(QSize(64, 48)));
    m_desktop.prompts.fileNames.push_back(qpath(picture));
    page->importPicture();
    EXPECT_TRUE(page->pictureButton()->isChecked());
    EXPECT_EQ(page->picturePath(), qpath(picture));
    EXPECT_EQ(gbkToUtf8(readLine(m_window->workspace().pageOptionsList(), 3).line), pathToUtf8(picture));
    page->clickDelayEdit()->setText(QStringLiteral("2"));
    page->closeDelayEdit()->setText(QStringLiteral("5"));
    ASSERT_TRUE(d->applySettings());
    const Document& doc = m_window->document()->document();
    EXPECT_EQ(doc.cover.type, CoverType::Picture);
    EXPECT_EQ(doc.cover.pictureFormat, 1);
    EXPECT_EQ(doc.cover.bytes, readFile(picture));
    EXPECT_EQ(doc.extension.coverType(), 1);
    EXPECT_EQ(doc.extension.coverClickSecondsRaw(), 2);
    EXPECT_EQ(doc.extension.coverAutoSecondsRaw(), 5);
    EXPECT_EQ(doc.extension.coverWidth(), 250);

    // Text selected with an empty text stores no cover.
    d = showDialog();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->coverPage()->pictureButton()->isChecked());
    d->coverPage()->textButton()->setChecked(true);
    d->coverPage()->textEdit()->setPlainText(QStringLiteral("   "));
    ASSERT_TRUE(d->applySettings());
    EXPECT_EQ(m_window->document()->document().cover.type, CoverType::None);
    EXPECT_EQ(m_window->document()->document().extension.coverType(), 0);
}

TEST_F(DocumentSettingsTest, PicturesChosenBecomeTheDocumentsPictures) {
    open(m_docPath);
    QPointer<SettingsDialog> d = showDialog();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->backgroundBox()->isChecked());
    EXPECT_FALSE(d->titlePictureBox()->isChecked());
    const fs::path background = m_dir / "背景.jpg";
    writeFile(background, jpegOf(QSize(40, 30)));
    const fs::path title = m_dir / "标头.bmp";
    writeFile(title, Bytes{'B', 'M', 1, 2, 3});
    d->chooseBackgroundPicture(qpath(background));
    d->chooseTitlePicture(qpath(title));
    EXPECT_TRUE(d->backgroundBox()->isChecked());
    EXPECT_TRUE(d->titlePictureBox()->isChecked());
    // The background is copied into the run directory; both paths are remembered.
    const fs::path copy = m_window->document()->run().dir / "tvbkimage.jpg";
    EXPECT_EQ(readFile(copy), readFile(background));
    const fs::path list = m_window->workspace().pageOptionsList();
    EXPECT_EQ(gbkToUtf8(readLine(list, 1).line), pathToUtf8(background));
    EXPECT_EQ(gbkToUtf8(readLine(list, 2).line), pathToUtf8(title));
    ASSERT_TRUE(d->applySettings());
    const Document& doc = m_window->document()->document();
    EXPECT_EQ(doc.backgroundPicture.format, 2);  // jpg
    EXPECT_EQ(doc.backgroundPicture.bytes, readFile(background));
    EXPECT_EQ(doc.titleBarPicture.format, 2);  // bmp
    EXPECT_EQ(doc.titleBarPicture.bytes, readFile(title));

    // Shown checked next time; unchecked, the document has neither.
    d = showDialog();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->backgroundBox()->isChecked());
    EXPECT_TRUE(d->titlePictureBox()->isChecked());
    d->backgroundBox()->setChecked(false);
    d->titlePictureBox()->setChecked(false);
    ASSERT_TRUE(d->applySettings());
    EXPECT_FALSE(m_window->document()->document().backgroundPicture.present());
    EXPECT_FALSE(m_window->document()->document().titleBarPicture.present());
}

// Activating the main window while the dialog is active is expected to close it without applying
// anything. Where the dialog cannot become active within 2 s, the test is skipped rather than
// failed.
TEST_F(DocumentSettingsTest, ClickingIntoTheMainWindowDiscardsTheChoices) {
    open(m_docPath);
    QPointer<SettingsDialog> d = showDialog();
    ASSERT_TRUE(d);
    d->titleEdit()->setText(QStringLiteral("不要"));
    d->activateWindow();
    if (!waitUntil([&] { return d->isActiveWindow(); }, 2000)) GTEST_SKIP() << "no window activation here";
    m_window->activateWindow();
    EXPECT_TRUE(waitUntil([&] { return d.isNull() || !d->isVisible(); }, 3000));
    EXPECT_EQ(m_window->controller().changeState(), ChangeState::NamedUnchanged);
    EXPECT_NE(m_window->windowTitle(), QStringLiteral("不要"));
}

// Each of the six tabs is made current in turn before help is asked for. The skin tab is expected
// to ask for the basic-information topic, and every topic starts with a space.
TEST_F(DocumentSettingsTest, HelpFollowsTheVisiblePage) {
    open(m_docPath);
    SettingsDialog* d = showDialog();
    ASSERT_NE(d, nullptr);
    QStringList topics;
    QObject::connect(&m_window->events(), &WindowEvents::helpRequested,
                     [&](const QString& topic) { topics << topic; });
    for (int tab = 0; tab < 6; ++tab) {
        d->tabs()->setCurrentIndex(tab);
        d->requestHelp();
    }
    EXPECT_EQ(topics, (QStringList{QStringLiteral(" 基本信息"), QStringLiteral(" 打开方式设置"),
                                   QStringLiteral(" 权限设置"), QStringLiteral(" 封面设计"),
                                   QStringLiteral(" 基本信息"), QStringLiteral(" 文书升级")}));
}

// The document has a modify password stored as GBK, so it opens read-only but keeps the settings
// action visible. Triggering the action brings up the password panel captioned with the title and
// "-设置". A wrong password opens nothing and leaves the document read-only; the right one ends
// read-only mode and shows the dialog.
TEST_F(DocumentSettingsTest, ReadOnlyForWantOfTheModifyPasswordAsksForItFirst) {
    test::DocumentSpec spec = settingsSpec();
    spec.modifyPassword = gbk("改");  // stored as GBK
    writeFile(m_docPath, test::buildDocument(spec));
    open(m_docPath);
    ASSERT_TRUE(m_window->controller().readOnly());
    QAction* settings = m_window->actions().action(act::SettingsDocument);
    EXPECT_TRUE(settings->isVisible());

    // A wrong password: no dialog.
    settings->trigger();
    EXPECT_EQ(m_tools.settings(), nullptr);
    auto* caption = m_window->passwordPanel()->findChild<QLabel*>(QStringLiteral("Label3"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("设置文书-设置"));
    auto* edit = m_window->passwordPanel()->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
    edit->setText(QStringLiteral("错"));
    Q_EMIT edit->returnPressed();
    EXPECT_EQ(m_tools.settings(), nullptr);
    EXPECT_TRUE(m_window->controller().readOnly());

    // The right one: read-only mode ends and the dialog opens.
    settings->trigger();
    edit->setText(QStringLiteral("改"));
    Q_EMIT edit->returnPressed();
    EXPECT_FALSE(m_window->controller().readOnly());
    ASSERT_NE(m_tools.settings(), nullptr);
    EXPECT_TRUE(m_tools.settings()->isVisible());

    // A read-only opening mode without a modify password offers no settings.
    spec.modifyPassword.clear();
    spec.openingMode = 2;
    const fs::path readOnly = m_dir / "只读.tdk";
    writeFile(readOnly, test::buildDocument(spec));
    // The open dialog is rejected before the next document opens. With opening mode 2 and no
    // modify password, the settings action is hidden.
    m_tools.settings()->reject();
    open(readOnly);
    EXPECT_FALSE(settings->isVisible());
}

}  // namespace
}  // namespace tavlo
