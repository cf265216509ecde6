// Window skins in the real window: the menu, a skin drawn from the program's
// skin pack and laid out by its position list, the way back to the system
// frame, damaged skins, the choice kept for the next start and the start-up
// skin of a browse-mode document.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "app_shell.h"
#include "common/file_io.h"
#include "ebook_password_window.h"
#include "floating_window.h"
#include "gui_fakes.h"
#include "package/shipped_data.h"
#include "qt_text.h"
#include "settings/line_file.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "webfolder/packed_folder.h"
#include "window_harness.h"
#include "window_skin.h"

namespace tavlo {
namespace {

// Piece i's bitmap is named by the skin number followed by suffix i, so skin 3's piece 10 is
// "3b.bmp"; index i here, in kSizes and in SkinPiece all refer to the same piece, which the size
// check in ASkinDrawsTheFrameByItsPositionList relies on.
const char* const kSuffixes[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b"};
// Piece sizes of the test skins: all different, so a piece in another's
// place shows.
const QSize kSizes[] = {{100, 32}, {8, 32},  {5, 8},   {7, 8}, {8, 6}, {70, 32},
                        {18, 16},  {19, 16}, {20, 16}, {6, 9}, {4, 10}};

// Skin `number`'s folder: eleven bitmaps and its position list.
Bytes packedSkin(const fs::path& scratch, int number, const std::string& positions, bool allPictures = true) {
    // Each skin gets a folder of its own under the scratch folder, so packing one skin never picks
    // up another's bitmaps.
    const fs::path folder = scratch / std::to_string(number);
    fs::create_directories(folder);
    const std::string n = std::to_string(number);
    for (int i = 0; i < 11; ++i) {
        // With allPictures false the piece at index 4 is skipped, so that skin's folder holds ten
        // bitmaps and its load has to fail.
        if (!allPictures && i == 4) continue;
        QImage picture(kSizes[i], QImage::Format_RGB32);
        // The hue follows the piece index (0 to 300) and the brightness follows the skin number
        // (120 to 200 for skins 1 to 5), so no two bitmaps of the pack are alike.
        picture.fill(QColor::fromHsv(i * 30, 200, 100 + number * 20));
        picture.save(qpath(folder / (n + kSuffixes[i] + ".bmp")), "BMP");
    }
    writeFile(folder / (n + ".txt"), toBytes(positions));
    return packFolder(folder);
}

// A program carrying a skin pack: skins 1, 2 and 4 good, 3 without its
// bottom edge, 5 with a short position list.
void writeSkinnedProgram(const fs::path& program, const fs::path& scratch) {
    writeFile(program, test::fakeElfProgram(5000));
    ShippedTail tail;
    tail.wordDocument = Bytes(512, 0xD0);
    tail.excelDocument = Bytes(512, 0x11);
    // The test's expectations show how the four lines are read: the buttons sit at y 6, 6, 6 and
    // at x 4, 26 and 48 inside the button panel, the caption at y 9, and the caption colour is
    // 250, 240, 10.
    const std::string good = "6 6 6\r\n4 26 48\r\n9\r\n250 240 10\r\n";
    // The pack's order gives the skin numbers 1 to 5; skin 5's list is a single line of five
    // numbers, while a good list has ten numbers on four lines.
    tail.skinPack = buildSkinPack({packedSkin(scratch, 1, good), packedSkin(scratch, 2, good),
                                   packedSkin(scratch, 3, good, false), packedSkin(scratch, 4, good),
                                   packedSkin(scratch, 5, "6 6 6 4 26")});
    appendShippedTail(program, tail);
}

// A one-page document published in browse mode.
test::DocumentSpec browseModeSpec() {
    test::DocumentSpec spec;
    test::EntrySpec e;
    e.name = "第一页";
    e.page = toBytes(test::richEditRtf("page"));
    spec.entries = {e};
    // Browse mode is what lets a document's start-up skin byte be worn in the last two tests.
    spec.openingMode = 3;
    return spec;
}

// Each test gets a fresh temporary root holding a skinned program at bin/tavlo, and a window
// already shown at 900 by 600, the first size ASkinDrawsTheFrameByItsPositionList checks.
class WindowSkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_program = m_root.filePath(QStringLiteral("bin/tavlo"));
        QDir().mkpath(QFileInfo(m_program).absolutePath());
        writeSkinnedProgram(fspath(m_program), fspath(m_root.filePath(QStringLiteral("skins"))));
        m_window = makeWindow();
        m_window->resize(900, 600);
        m_window->show();
    }
    void TearDown() override {
        // Tests that destroy their own window leave the pointer null, so TearDown closes only a
        // window that is still there.
        if (m_window) m_window->close();
        m_window.reset();
    }
    std::unique_ptr<TForm1> makeWindow() {
        // Every window made here uses the same home folder, so a second window reads the skin
        // choice the first one stored.
        auto window = std::make_unique<TForm1>(
            PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))), m_desktop.services());
        // The skin reads the pack from this program file when a skin is applied;
        // ADamagedSkinFallsBackToNoSkinWithANotice rewrites the file and relies on that.
        window->skin()->setProgramFile(m_program);
        return window;
    }
    WindowSkin& skin() { return *m_window->skin(); }
    // Returns the first menu action with that exact caption, or null; callers dereference it
    // without checking.
    QAction* menuItem(const QString& caption) {
        for (QAction* a : skin().menu()->actions())
            if (a->text() == caption) return a;
        return nullptr;
    }
    // Scratch folders the skins were unpacked into, left behind.
    QStringList leftovers() {
        QStringList found;
        // Skin scratch folders named skin-* may be made under the workspace root or its run
        // folder, so both are searched; an empty path is skipped because it names no folder.
        for (const fs::path& root : {m_window->workspace().root(), m_window->workspace().run().dir}) {
            if (root.empty()) continue;
            found += QDir(qpath(root)).entryList({QStringLiteral("skin-*")}, QDir::Dirs);
        }
        return found;
    }
    // A skin draws the frame itself, so a frameless window is the sign that one is worn.
    bool frameless() const { return m_window->windowFlags().testFlag(Qt::FramelessWindowHint); }

    QTemporaryDir m_root;
    QString m_program;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
};

TEST_F(WindowSkinTest, TheMenuOffersFiveSkinsAndNone) {
    QAction* entry = m_window->actions().action(act::SettingsSkin);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled());
    // The settings entry does not copy the skin menu; it hands out the skin's own menu object.
    ASSERT_EQ(entry->menu(), skin().menu());
    QStringList captions;
    // Separators are skipped; the caption order is the skin numbering, "无皮肤" being 0, so "苹果皮肤" is
    // 2 and "淡蓝皮肤" is 4.
    for (QAction* a : skin().menu()->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"无皮肤", "木质皮肤", "苹果皮肤", "金属皮肤", "淡蓝皮肤", "MM皮肤"}));
    EXPECT_TRUE(menuItem(QStringLiteral("无皮肤"))->isChecked());
}

TEST_F(WindowSkinTest, ASkinDrawsTheFrameByItsPositionList) {
    // Setting the title before the skin is chosen shows that the caption label picks up a title
    // set earlier.
    m_window->setWindowTitle(QStringLiteral("皮肤标题"));
    menuItem(QStringLiteral("苹果皮肤"))->trigger();
    // The frame switch needs the event loop to run before the window is checked.
    test::settle(50);
    EXPECT_EQ(skin().current(), 2);
    EXPECT_TRUE(menuItem(QStringLiteral("苹果皮肤"))->isChecked());
    EXPECT_TRUE(frameless());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();

    auto check = [&](int width, int height) {
        SCOPED_TRACE(width);
        ASSERT_EQ(m_window->size(), QSize(width, height));
        for (int i = 0; i < SkinPieceCount; ++i) {
            QLabel* piece = skin().piece(static_cast<SkinPiece>(i));
            ASSERT_NE(piece, nullptr);
            EXPECT_TRUE(piece->isVisible());
            // Because every size in kSizes differs, a bitmap shown in another piece's place fails
            // this check.
            EXPECT_EQ(piece->pixmap().size(), kSizes[i]);
        }
        // At 900 by 600 the panel lies at x 830 (900 - 70), the top edge fills x 100 to 830 (width
        // 730), and the buttons fall at x 834, 856 and 878; at 700 by 500 the panel is at 630 and
        // the top edge 530 wide.
        const QRect panel = skin().piece(ButtonPanel)->geometry();
        EXPECT_EQ(panel, QRect(width - 70, 0, 70, 32));
        EXPECT_EQ(skin().piece(TopLeft)->geometry(), QRect(0, 0, 100, 32));
        EXPECT_EQ(skin().piece(TopEdge)->geometry(), QRect(100, 0, width - 170, 32));
        EXPECT_EQ(skin().piece(BottomRight)->geometry(), QRect(width - 4, height - 9, 4, 10));
        // The left edge starts below the 32-high top-left piece and stops 9 above the bottom, so
        // at 600 it is 559 high.
        EXPECT_EQ(skin().piece(LeftEdge)->geometry(), QRect(0, 32, 6, height - 9 - 32));
        EXPECT_EQ(skin().piece(MinimiseButton)->geometry(), QRect(panel.x() + 4, 6, 18, 16));
        EXPECT_EQ(skin().piece(MaximiseButton)->geometry(), QRect(panel.x() + 26, 6, 19, 16));
        EXPECT_EQ(skin().piece(CloseButton)->geometry(), QRect(panel.x() + 48, 6, 20, 16));
        // The menu bar and the rest sit inside the frame.
        EXPECT_EQ(m_window->contentsMargins(), QMargins(6, 32, 4, 9));
        // The margins follow the frame's thicknesses: left 6, top 32, right 4 and bottom 9.
        EXPECT_EQ(m_window->menuBar()->geometry().topLeft(), QPoint(6, 32));
        EXPECT_LE(m_window->centralWidget()->geometry().right(), width - 4);
    };
    check(900, 600);
    // Resizing must lay all the pieces out again, so the same checks run a second time at the new
    // size.
    m_window->resize(700, 500);
    test::settle(50);
    check(700, 500);

    QLabel* caption = skin().captionLabel();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("皮肤标题"));
    EXPECT_EQ(caption->y(), 9);
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), QColor(250, 240, 10));
    // The caption follows a title change made after the skin is worn.
    m_window->setWindowTitle(QStringLiteral("新标题"));
    EXPECT_EQ(caption->text(), QStringLiteral("新标题"));

    // The unpacked skin is gone; the choice is kept in the options list.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join('|').toStdString();
    // The stored line holds the skin number as text.
    EXPECT_EQ(readLine(m_window->workspace().pageOptionsList(), WindowSkin::kChoiceLine).line, "2");

    // Another skin replaces it; "无皮肤" gives the system frame back.
    menuItem(QStringLiteral("淡蓝皮肤"))->trigger();
    EXPECT_EQ(skin().current(), 4);
    menuItem(QStringLiteral("无皮肤"))->trigger();
    test::settle(50);
    EXPECT_EQ(skin().current(), 0);
    EXPECT_FALSE(frameless());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(skin().piece(TopLeft), nullptr);
    EXPECT_EQ(skin().captionLabel(), nullptr);
    EXPECT_EQ(m_window->contentsMargins(), QMargins());
    EXPECT_EQ(readLine(m_window->workspace().pageOptionsList(), WindowSkin::kChoiceLine).line, "0");
}

TEST_F(WindowSkinTest, TheCloseButtonClosesTheWindow) {
    // apply returns true only when the skin was loaded and worn.
    ASSERT_TRUE(skin().apply(1));
    test::settle(50);
    // The close piece is a label, yet a click on it closes the window.
    QTest::mouseClick(skin().piece(CloseButton), Qt::LeftButton);
    test::settle(50);
    EXPECT_FALSE(m_window->isVisible());
}

TEST_F(WindowSkinTest, ADamagedSkinFallsBackToNoSkinWithANotice) {
    // Starting from skin 1 makes the fall back to 0 visible.
    ASSERT_TRUE(skin().apply(1));
    struct Case {
        int number;
        const char* why;
    };
    for (const Case& c : {Case{3, "a picture is missing"}, Case{5, "the position list is short"}}) {
        SCOPED_TRACE(c.why);
        m_desktop.prompts.notices.clear();
        EXPECT_FALSE(skin().apply(c.number));
        EXPECT_EQ(skin().current(), 0);
        EXPECT_FALSE(frameless());
        EXPECT_EQ(skin().piece(TopLeft), nullptr);
        EXPECT_TRUE(menuItem(QStringLiteral("无皮肤"))->isChecked());
        // A failed skin gives exactly one notice, and that notice names the skin.
        ASSERT_EQ(m_desktop.prompts.notices.size(), 1);
        EXPECT_TRUE(m_desktop.prompts.notices[0].contains(WindowSkin::skinName(c.number)));
        EXPECT_TRUE(leftovers().isEmpty());
        // Not tried again at the next start.
        EXPECT_EQ(skin().storedChoice(), 0);
    }
    // A program without a skin pack.
    writeFile(fspath(m_program), test::fakeElfProgram(5000));
    m_desktop.prompts.notices.clear();
    EXPECT_FALSE(skin().apply(1));
    EXPECT_EQ(m_desktop.prompts.notices.size(), 1);
    EXPECT_FALSE(frameless());
}

TEST_F(WindowSkinTest, TheChosenSkinComesBackAtTheNextStart) {
    ASSERT_TRUE(skin().apply(4));
    m_window->close();
    m_window.reset();

    // The new window reads skin 4 back from the same home folder.
    m_window = makeWindow();
    FloatingWindow floating;
    auto* shell = new AppShell(*m_window, floating, m_program);
    // Starting the shell puts the stored skin on at once; no event loop runs before the check.
    shell->start(ShellStart::Editor);
    EXPECT_EQ(skin().current(), 4);
    EXPECT_TRUE(frameless());
    EXPECT_TRUE(menuItem(QStringLiteral("淡蓝皮肤"))->isChecked());
    // The window is destroyed here, while the local floating window handed to the shell still
    // exists, rather than later in TearDown.
    m_window->close();
    m_window.reset();
}

TEST_F(WindowSkinTest, ABrowseModeDocumentWearsItsStartUpSkinWithoutKeepingIt) {
    ASSERT_TRUE(skin().apply(1));
    test::DocumentSpec spec = browseModeSpec();
    Bytes browse = test::buildDocument(spec);
    // Byte 219 is resealed after every edit, both here and in the loop below.
    browse[219] = 5;  // start-up skin index: "MM皮肤" (damaged here)
    test::resealHeader(browse);
    // The same spec with opening mode 1 gives the normal document that takes the start-up skin off
    // again.
    spec.openingMode = 1;
    const Bytes normal = test::buildDocument(spec);
    const QString browsePath = m_root.filePath(QStringLiteral("浏览.tdk"));
    const QString normalPath = m_root.filePath(QStringLiteral("普通.tdk"));
    writeFile(fspath(normalPath), normal);

    FloatingWindow floating;
    auto* shell = new AppShell(*m_window, floating, m_program);
    shell->start(ShellStart::Document);

    struct Case {
        uint8_t startupSkin;
        int worn;
        int notices;
    };
    // Skin 2 is worn with no notice; damaged skin 5 falls back to none with one notice; 0 leaves
    // the user's skin 1 on.
    for (const Case& c : {Case{2, 2, 0}, Case{5, 0, 1}, Case{0, 1, 0}}) {
        SCOPED_TRACE(c.startupSkin);
        m_desktop.prompts.notices.clear();
        browse[219] = c.startupSkin;
        test::resealHeader(browse);
        writeFile(fspath(browsePath), browse);
        ASSERT_TRUE(test::openAndWait(*m_window, browsePath));
        EXPECT_EQ(skin().current(), c.worn);
        EXPECT_EQ(m_desktop.prompts.notices.size(), c.notices)
            << m_desktop.prompts.notices.join('|').toStdString();
        // The user's own choice stays kept.
        EXPECT_EQ(skin().storedChoice(), 1);
        // A normal document gives it back.
        ASSERT_TRUE(test::openAndWait(*m_window, normalPath));
        // Opening a normal document puts the user's own skin back on, so each case starts again
        // from skin 1.
        EXPECT_EQ(skin().current(), 1);
    }
    m_window->close();
    m_window.reset();
}

TEST_F(WindowSkinTest, ALockedEbookWearsItsStartUpSkinWhileItsPasswordIsAsked) {
    test::DocumentSpec spec = browseModeSpec();
    spec.openPassword = "abc";
    Bytes document = test::buildDocument(spec);
    document[219] = 2;  // "苹果皮肤"
    test::resealHeader(document);
    const QString book = m_root.filePath(QStringLiteral("Book.exe"));
    // The document is appended to a program file, making a book that opens through
    // openProgramDocument.
    writeFile(fspath(book), test::buildExecutable(test::fakeElfProgram(), document));

    ASSERT_TRUE(m_window->openProgramDocument(book, false));
    // The pointer is checked before isVisible is called, because the password window may not exist
    // yet.
    ASSERT_TRUE(test::waitUntil(
        [&] { return m_window->ebookPasswordWindow() && m_window->ebookPasswordWindow()->isVisible(); }));
    // The start-up skin is already worn before the password is given.
    EXPECT_EQ(skin().current(), 2);
    auto* field = m_window->ebookPasswordWindow()->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return m_window->document() != nullptr; }));
    // A browse-mode book keeps it once open; the user's choice is not touched.
    EXPECT_EQ(skin().current(), 2);
    // This window never had a skin chosen, so the stored choice is still 0.
    EXPECT_EQ(skin().storedChoice(), 0);
}

}  // namespace
}  // namespace tavlo
