// The settings dialog on the real window: every page changed, "确定", then
// the window built again from the same settings files (the next run) shows
// the effect.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "catalogue_view.h"
#include "package/program_icon.h"
#include "settings/line_file.h"
#include "settings_fixture.h"
#include "support/document_builder.h"
#include "window_appearance.h"

namespace tavlo::test {
namespace {

// Writes a picture of one colour; a failed save fails the calling test, and the path is returned
// so the call can initialise a variable.
fs::path writePicture(const fs::path& file, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(qpath(file)));
    return file;
}

// A 32x32 16-colour icon file: 766 bytes, one 4-bit image with its mask.
Bytes sixteenColourIcon() {
    // Bytes not set below stay zero.
    Bytes icon(766, 0);
    // put16 and put32 write little-endian, low byte first; put32 is two put16 calls.
    auto put16 = [&](size_t at, uint16_t v) {
        icon[at] = static_cast<uint8_t>(v);
        icon[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v));
        put16(at + 2, static_cast<uint16_t>(v >> 16));
    };
    // Only these header fields are set; byte 36 is the one the refused-icon test changes.
    put16(2, 1);
    put16(4, 1);
    icon[6] = 32;
    icon[7] = 32;
    icon[8] = 16;
    put16(10, 1);
    put16(12, 4);
    put32(14, 744);
    put32(18, 22);
    put32(22, 40);
    put32(26, 32);
    put32(30, 64);
    put16(34, 1);
    put16(36, 4);
    return icon;
}

TEST_F(SettingsWindowTest, MenuLineOpensTheDialogWithItsPages) {
    QAction* a = m_window->actions().action(act::SettingsProgram);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), QStringLiteral("软件设置(&R)"));
    ProgramSettingsDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("TForm6"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("软件设置"));
    EXPECT_EQ(dialog->pages()->count(), 5);
    // The colour captions of the record.
    QStringList labels;
    for (QLabel* l : dialog->findChildren<QLabel*>()) labels << l->text();
    // Every caption in kColourCaptions must be the text of some label in the dialog.
    for (const char* caption : ProgramSettingsDialog::kColourCaptions)
        EXPECT_TRUE(labels.contains(QString::fromUtf8(caption))) << caption;

    // Help goes out as a signal on the window's events, carrying the topic name as its first
    // argument.
    QSignalSpy help(&m_window->events(), &WindowEvents::helpRequested);
    field<QPushButton>(dialog, "helpButton")->click();
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.front().front().toString(), QStringLiteral("软件设置"));

    // "取消" changes nothing, not even the file.
    field<QCheckBox>(dialog, "plainText")->setChecked(true);
    // Cancel after ticking a box: the setting stays off and no settings file appears in the fresh
    // home folder.
    field<QPushButton>(dialog, "cancelButton")->click();
    EXPECT_FALSE(m_window->settings().storeTextAsPlainText());
    EXPECT_FALSE(fs::exists(m_window->paths().settingsFile()));
}

TEST_F(SettingsWindowTest, EveryOptionSurvivesARestart) {
    struct Case {
        const char* box;
        // A pointer to the record's getter, so one table drives both the box and the check of the
        // stored value.
        bool (SettingsRecord::*get)() const;
    };
    const Case cases[] = {
        {"backupOnSave", &SettingsRecord::backupOnSave},
        {"saveWithoutAsking", &SettingsRecord::saveWithoutAsking},
        {"plainText", &SettingsRecord::storeTextAsPlainText},
        {"wordWithoutSearch", &SettingsRecord::importedWordWithoutSearch},
        {"webWithoutSearch", &SettingsRecord::importedWebWithoutSearch},
        {"webNotEditable", &SettingsRecord::importedWebNotEditable},
        {"newEntriesBlank", &SettingsRecord::newEntriesBlank},
        {"firstLineTitle", &SettingsRecord::textImportFirstLineTitle},
        {"hideTab1", &SettingsRecord::hideSearchTab},
        {"hideTab2", &SettingsRecord::hideBookmarkTab},
    };
    // Each round sets every box to the same value, so the second round undoes the first and both
    // directions are stored and read back.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        ProgramSettingsDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        for (const Case& c : cases) field<QCheckBox>(dialog, c.box)->setChecked(on);
        // The import-position buttons: position3 is read back as Before and position2 as Child.
        field<QRadioButton>(dialog, on ? "position3" : "position2")->setChecked(true);
        ASSERT_TRUE(confirm(dialog));
        // A save that works gives no notice.
        EXPECT_TRUE(m_prompts.notices.isEmpty()) << m_prompts.notices.join('|').toStdString();
        // The new window knows the values only from the files.
        restart();
        for (const Case& c : cases) EXPECT_EQ((m_window->settings().*c.get)(), on) << c.box;
        EXPECT_EQ(m_window->settings().importPosition(), on ? ImportPosition::Before : ImportPosition::Child);
        // The dialog shows what is stored.
        dialog = openDialog();
        // The reopened dialog shows the stored values.
        for (const Case& c : cases) EXPECT_EQ(field<QCheckBox>(dialog, c.box)->isChecked(), on) << c.box;
        EXPECT_TRUE(field<QRadioButton>(dialog, on ? "position3" : "position2")->isChecked());
        // Closed without applying, ready for the next round.
        dialog->reject();
    }
}

TEST_F(SettingsWindowTest, ColoursReachTheMenusButtonsAndPanes) {
    const QColor colours[] = {QColor(10, 20, 30),    QColor(250, 240, 200), QColor(200, 250, 240),
                              QColor(40, 50, 60),    QColor(70, 80, 90),    QColor(100, 110, 120),
                              QColor(130, 140, 150), QColor(160, 170, 180)};
    ProgramSettingsDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < ProgramSettingsDialog::kColourCount; ++i) {
        // chooseColour is called on the click and its answer becomes the colour; i is captured by
        // value so each button gets its own entry of colours.
        dialog->chooseColour = [&, i](const QColor&) -> std::optional<QColor> { return colours[i]; };
        dialog->findChild<QPushButton*>(QStringLiteral("colour%1").arg(i))->click();
    }
    ASSERT_TRUE(confirm(dialog));
    // Applied at once and after the restart alike.
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted);
        if (restarted) restart();
        // Colour 0 is the window, 1 the page editor's base, 2 the tree's base.
        EXPECT_EQ(m_window->palette().color(QPalette::Window), colours[0]);
        EXPECT_EQ(m_window->richEdit()->palette().color(QPalette::Base), colours[1]);
        EXPECT_EQ(m_window->tree()->palette().color(QPalette::Base), colours[2]);
        // The search, bookmark and index lists too.
        const auto lists = m_window->sideTabs()->findChildren<QAbstractItemView*>();
        // At least the three side lists must be found for the loop below to check anything.
        EXPECT_GE(lists.size(), 3);
        for (QAbstractItemView* list : lists) EXPECT_EQ(list->palette().color(QPalette::Base), colours[2]);
        // Colours 3 to 6 appear in the menu bar's style sheet, colour 7 in the main toolbar's.
        const QString menus = m_window->menuBar()->styleSheet();
        for (int i : {3, 4, 5, 6}) EXPECT_TRUE(menus.contains(colours[i].name())) << i;
        EXPECT_TRUE(m_window->mainToolBar()->styleSheet().contains(colours[7].name()));
        // The bars' buttons below the central area, by palette.
        const auto buttons = m_window->centralWidget()->findChildren<QAbstractButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        // The buttons under the central area take colour 7 through their palettes; the central
        // widget has no style sheet of its own.
        for (QAbstractButton* b : buttons) EXPECT_EQ(b->palette().color(QPalette::Button), colours[7]);
        EXPECT_TRUE(m_window->centralWidget()->styleSheet().isEmpty());
    }
    // The stored menu background is colours[3], kept as an rgb value.
    EXPECT_EQ(m_window->settings().menuBackgroundColour(), rgb(40, 50, 60));
}

TEST_F(SettingsWindowTest, CataloguePaneFollowsTheHideOptionsAndStyle) {
    struct Case {
        std::array<bool, 4> hidden;
        bool buttons;
    };
    // Four mixes of hidden tabs and pane styles; the third hides all four tabs.
    for (const Case& c : {Case{{false, true, false, true}, false}, Case{{false, false, true, false}, true},
                          Case{{true, true, true, true}, true}, Case{{false, false, false, false}, false}}) {
        SCOPED_TRACE(testing::Message()
                     << c.hidden[0] << c.hidden[1] << c.hidden[2] << c.hidden[3] << c.buttons);
        ProgramSettingsDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        // Boxes hideTab0 to hideTab3 match the four side tabs by number.
        for (int i = 0; i < 4; ++i)
            dialog->findChild<QCheckBox*>(QStringLiteral("hideTab%1").arg(i))
                ->setChecked(c.hidden[size_t(i)]);
        field<QRadioButton>(dialog, c.buttons ? "buttonsStyle" : "tabsStyle")->setChecked(true);
        ASSERT_TRUE(confirm(dialog));
        // Checked on a window built again from the saved files.
        restart();
        settle(50);
        QTabWidget* tabs = m_window->sideTabs();
        QWidget* pane = m_window->findChild<QWidget*>(QStringLiteral("cataloguePane"));
        QWidget* bar = m_window->findChild<QWidget*>(QStringLiteral("catalogueButtons"));
        ASSERT_NE(pane, nullptr);
        ASSERT_NE(bar, nullptr);
        const bool all = c.hidden == std::array<bool, 4>{true, true, true, true};
        // The pane goes only when all four tabs are hidden.
        EXPECT_EQ(pane->isVisible(), !all);
        // Only the pane goes: a hidden tab widget means a failed start to
        // the window, which then ends the program on its next notice.
        EXPECT_FALSE(tabs->isHidden());
        // With no tab shown there is nothing more to check.
        if (all) continue;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(tabs->isTabVisible(i), !c.hidden[size_t(i)]) << i;
            // isVisibleTo(bar) checks each button apart from whether the bar itself is shown.
            EXPECT_EQ(bar->findChild<QWidget*>(QStringLiteral("catalogueButton%1").arg(i))->isVisibleTo(bar),
                      !c.hidden[size_t(i)])
                << i;
        }
        // The button bar shows only in button style.
        EXPECT_EQ(bar->isVisible(), c.buttons);
        if (c.buttons) {
            // In button style the tab bar collapses to at most 4 pixels, and the buttons switch
            // the tabs.
            EXPECT_LE(tabs->tabBar()->height(), 4);
            // A button brings its tab to the front.
            for (int i = 3; i >= 0; --i) {
                // Clicked from the last tab to the first so each click moves the current tab;
                // hidden tabs are skipped.
                if (c.hidden[size_t(i)]) continue;
                bar->findChild<QPushButton*>(QStringLiteral("catalogueButton%1").arg(i))->click();
                EXPECT_EQ(tabs->currentIndex(), i);
            }
        } else {
            // In tab style the tab bar keeps a usable height.
            EXPECT_GT(tabs->tabBar()->height(), 10);
        }
    }
}

TEST_F(SettingsWindowTest, PicturesAreCopiedShownAndRemoved) {
    // Three pictures of distinct sizes and colours; the background's file has a Chinese name and
    // an upper-case extension.
    const fs::path background = writePicture(m_dir / "背景.BMP", {40, 30}, QColor(200, 30, 30));
    const fs::path title = writePicture(m_dir / "title.jpg", {70, 140}, QColor(30, 200, 30));
    const fs::path tree = writePicture(m_dir / "tree.bmp", {20, 20}, QColor(30, 30, 200));
    ProgramSettingsDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Chosen through the file dialog: the box comes on with the choice.
    m_prompts.fileNames = {qpath(background)};
    // The first "..." button on the picture page browses for the background; the fake prompt
    // answers with fileNames, and the box turns on with the choice.
    QPushButton* more = nullptr;
    for (QPushButton* b : field<QWidget>(dialog, "picturePage")->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("...")) {
            more = b;
            break;
        }
    ASSERT_NE(more, nullptr);
    more->click();
    EXPECT_TRUE(field<QCheckBox>(dialog, "windowBackgroundBox")->isChecked());
    field<QCheckBox>(dialog, "titleBarBox")->setChecked(true);
    field<QLineEdit>(dialog, "titleBarPath")->setText(qpath(title));
    field<QCheckBox>(dialog, "catalogueBackgroundBox")->setChecked(true);
    field<QLineEdit>(dialog, "catalogueBackgroundPath")->setText(qpath(tree));
    ASSERT_TRUE(confirm(dialog));

    // Copies go into tdkinid.files in the workspace under fixed names: the title picture keeps its
    // .jpg extension and the background's .BMP becomes .bmp.
    const fs::path folder = workspace() / "tdkinid.files";
    EXPECT_TRUE(fs::exists(folder / "softbkimg.bmp"));
    EXPECT_TRUE(fs::exists(folder / "windowtb.jpg"));
    EXPECT_TRUE(fs::exists(folder / "softmlimg.bmp"));
    EXPECT_EQ(readLine(workspace() / "tdkinid", 1).line, utf8ToGbk(pathToUtf8(folder / "softbkimg.bmp")));
    EXPECT_EQ(readLine(workspace() / "tdkinid", 2).line, utf8ToGbk(pathToUtf8(folder / "windowtb.jpg")));
    EXPECT_EQ(readLine(workspace() / "tdkinid", 3).line, utf8ToGbk(pathToUtf8(folder / "softmlimg.bmp")));

    restart();
    settle(50);
    // After the restart the pictures come from the kept copies.
    WindowDecor& decor = m_appShell->decor();
    EXPECT_FALSE(decor.backgroundPath().isEmpty());
    EXPECT_FALSE(decor.titlePicturePath().isEmpty());
    EXPECT_FALSE(decor.treePicturePath().isEmpty());
    EXPECT_TRUE(decor.titlePictureLabel()->isVisible());
    // 70 × 35 / 140 = 17.5, which the label shows as 18 pixels wide.
    EXPECT_EQ(decor.titlePictureLabel()->width(), 18);  // 70 x 140 scaled to 35 high
    // The toolbar keeps its own face over the window background.
    QToolBar* toolbar = m_window->mainToolBar();
    // The toolbar's window brush has no texture, so the background picture is not painted on it.
    EXPECT_TRUE(toolbar->palette().brush(QPalette::Window).texture().isNull());
    const QImage whole = m_window->grab().toImage();
    const QRect band = toolbar->geometry();
    // Along the toolbar's middle row no pixel has the background's red, and dark pixels stay under
    // a quarter of the width.
    int pictured = 0, dark = 0;
    for (int x = band.left(); x <= band.right(); ++x) {
        const QColor c = whole.pixelColor(x, band.center().y());
        pictured += c == QColor(200, 30, 30);
        dark += c.lightness() < 40;
    }
    EXPECT_EQ(pictured, 0);
    EXPECT_LT(dark, band.width() / 4);
    // The picture shows behind the page area.
    const QImage area = m_window->centralWidget()->grab().toImage();
    // Sampling every third pixel of the central area must hit the background's red somewhere.
    bool red = false;
    for (int x = 0; x < area.width() && !red; x += 3)
        for (int y = 0; y < area.height() && !red; y += 3) red = area.pixelColor(x, y) == QColor(200, 30, 30);
    EXPECT_TRUE(red);
    // The dialog shows the kept copies.
    dialog = openDialog();
    // The reopened dialog points at the copy in tdkinid.files, not at the original file.
    EXPECT_TRUE(field<QCheckBox>(dialog, "windowBackgroundBox")->isChecked());
    EXPECT_EQ(field<QLineEdit>(dialog, "windowBackgroundPath")->text(), qpath(folder / "softbkimg.bmp"));

    // "确定" with the kept copies chosen keeps them.
    ASSERT_TRUE(confirm(dialog));
    // Confirming with the copies themselves chosen leaves them in place.
    EXPECT_TRUE(fs::exists(folder / "softbkimg.bmp"));
    EXPECT_TRUE(fs::exists(folder / "windowtb.jpg"));
    EXPECT_FALSE(m_appShell->decor().backgroundPath().isEmpty());
    dialog = openDialog();
    // Cleared boxes remove the copies and the pictures; the main window
    // colour comes back.
    for (const char* box : {"windowBackgroundBox", "titleBarBox", "catalogueBackgroundBox"})
        field<QCheckBox>(dialog, box)->setChecked(false);
    // Unticking all three boxes removes every copy.
    ASSERT_TRUE(confirm(dialog));
    EXPECT_FALSE(fs::exists(folder / "softbkimg.bmp"));
    EXPECT_FALSE(fs::exists(folder / "windowtb.jpg"));
    EXPECT_FALSE(fs::exists(folder / "softmlimg.bmp"));
    restart();
    EXPECT_TRUE(m_appShell->decor().backgroundPath().isEmpty());
    EXPECT_TRUE(m_appShell->decor().titlePicturePath().isEmpty());
    EXPECT_TRUE(m_appShell->decor().treePicturePath().isEmpty());
    // With no background picture the window shows its plain colour again.
    EXPECT_EQ(m_window->palette().color(QPalette::Window), QColor(232, 238, 237));
}

TEST_F(SettingsWindowTest, MainWindowColourShowsWithoutAPicture) {
    // Start-up applies the colour, then removes the (absent) background
    // picture: the colour stays.
    EXPECT_EQ(m_window->palette().color(QPalette::Window), QColor(232, 238, 237));
}

TEST_F(SettingsWindowTest, UnreadablePictureIsDroppedQuietly) {
    const fs::path bad = m_dir / "bad.bmp";
    // Bytes that are not an image.
    writeFile(bad, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    ProgramSettingsDialog* dialog = openDialog();
    field<QCheckBox>(dialog, "windowBackgroundBox")->setChecked(true);
    field<QLineEdit>(dialog, "windowBackgroundPath")->setText(qpath(bad));
    ASSERT_TRUE(confirm(dialog));
    // No notice for the bad picture, and no background path is kept, now or after a restart.
    EXPECT_TRUE(m_prompts.notices.isEmpty());
    EXPECT_TRUE(m_appShell->decor().backgroundPath().isEmpty());
    restart();
    EXPECT_TRUE(m_appShell->decor().backgroundPath().isEmpty());
    EXPECT_EQ(m_window->palette().color(QPalette::Window), QColor(232, 238, 237));
}

TEST_F(SettingsWindowTest, EbookIconMustBeASixteenColourIcon) {
    const fs::path scratch = workspace() / "exesofticon.ico";
    const fs::path bad = m_dir / "big.ico";
    Bytes wrong = sixteenColourIcon();
    wrong[36] = 8;  // 256 colours
    writeFile(bad, wrong);
    ProgramSettingsDialog* dialog = openDialog();
    field<QCheckBox>(dialog, "ebookIconBox")->setChecked(true);
    field<QLineEdit>(dialog, "ebookIconPath")->setText(qpath(bad));
    field<QCheckBox>(dialog, "plainText")->setChecked(true);
    // Refused: the dialog stays open and nothing changes.
    EXPECT_FALSE(confirm(dialog));
    // Exactly one notice, the refusal text.
    ASSERT_EQ(m_prompts.notices, QStringList{QString::fromUtf8(kIconRefusedText)});
    // The refused icon is not copied to exesofticon.ico in the workspace.
    EXPECT_FALSE(fs::exists(scratch));
    // The plain-text change made with it is neither applied nor saved.
    EXPECT_FALSE(m_window->settings().storeTextAsPlainText());
    EXPECT_FALSE(fs::exists(m_window->paths().settingsFile()));

    const fs::path good = m_dir / "good.ico";
    writeFile(good, sixteenColourIcon());
    // The same dialog, still open, now given the valid icon.
    field<QLineEdit>(dialog, "ebookIconPath")->setText(qpath(good));
    ASSERT_TRUE(confirm(dialog));
    // The accepted icon is copied byte for byte.
    EXPECT_EQ(readFile(scratch), sixteenColourIcon());

    dialog = openDialog();
    EXPECT_TRUE(field<QCheckBox>(dialog, "ebookIconBox")->isChecked());
    // Unticking the box removes the copy.
    field<QCheckBox>(dialog, "ebookIconBox")->setChecked(false);
    ASSERT_TRUE(confirm(dialog));
    EXPECT_FALSE(fs::exists(scratch));
}

TEST_F(SettingsWindowTest, FailedSaveTellsAndKeepsTheNewValues) {
    // The settings folder is a file: the record cannot be written.
    const fs::path settingsDir = m_window->paths().settingsFile().parent_path();
    // The settings folder is replaced by a one-byte file of the same path, so the settings file
    // cannot be written below it.
    fs::remove_all(settingsDir);
    writeFile(settingsDir, Bytes{1});
    ProgramSettingsDialog* dialog = openDialog();
    field<QCheckBox>(dialog, "saveWithoutAsking")->setChecked(true);
    ASSERT_TRUE(confirm(dialog));
    // The save failure is the only notice.
    EXPECT_EQ(m_prompts.notices, QStringList{QStringLiteral("设置保存失败!")});
    // The new value still holds for this run.
    EXPECT_TRUE(m_window->settings().saveWithoutAsking());
    fs::remove(settingsDir);
}

TEST_F(SettingsWindowTest, WebEditorIsLineElevenOfThePageOptions) {
    ProgramSettingsDialog* dialog = openDialog();
    const QString editor = qpath(m_dir / "编辑器" / "bluefish");
    field<QLineEdit>(dialog, "webEditor")->setText(editor);
    ASSERT_TRUE(confirm(dialog));
    const LineFileResult line = readLine(workspace() / "tdkinipz", 11);
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(line.line, utf8ToGbk(editor.toStdString()));
    restart();
    dialog = openDialog();
    // The restarted dialog reads the path back from that line.
    EXPECT_EQ(field<QLineEdit>(dialog, "webEditor")->text(), editor);
}

TEST_F(SettingsWindowTest, FontsReachNewTextAndTheCatalogue) {
    ProgramSettingsDialog* dialog = openDialog();
    QFont documentFont(QStringLiteral("DejaVu Sans"), 16);
    documentFont.setBold(true);
    // chooseFont's answer becomes the chosen font, and chooseColour's the chosen colour, for each
    // button clicked after it is set.
    dialog->chooseFont = [&](const QFont&) -> std::optional<QFont> { return documentFont; };
    field<QPushButton>(dialog, "documentFontButton")->click();
    dialog->chooseColour = [](const QColor&) -> std::optional<QColor> { return QColor(0, 0, 200); };
    field<QPushButton>(dialog, "documentFontColour")->click();
    dialog->chooseFont = [](const QFont&) -> std::optional<QFont> {
        return QFont(QStringLiteral("DejaVu Serif"), 12);
    };
    field<QPushButton>(dialog, "treeFontButton")->click();
    dialog->chooseColour = [](const QColor&) -> std::optional<QColor> { return QColor(120, 0, 0); };
    field<QPushButton>(dialog, "treeFontColour")->click();
    ASSERT_TRUE(confirm(dialog));
    // The paragraph dialog's "设成默认值" keeps its values beside them.
    setParagraphDefaults(m_window->settings(), {30, 0, 0, 0, 1, 1});
    // Saved straight to the settings file, so the restart reads the indent of 30 along with the
    // fonts.
    saveSettings(m_window->paths().settingsFile(), m_window->settings());

    restart();
    // The tree takes the catalogue font and its colour.
    EXPECT_EQ(m_window->tree()->font().pointSize(), 12);
    EXPECT_EQ(m_window->tree()->palette().color(QPalette::Text), QColor(120, 0, 0));
    // A new document: its first page and its default format are the settings'.
    // The empty editor of the start, and after "新建(&N)".
    QTextEdit* edit = m_window->richEdit();
    // The empty editor at start-up already uses the 16-point document font.
    EXPECT_EQ(edit->currentCharFormat().fontPointSize(), 16);
    edit->insertPlainText(QStringLiteral("旧的"));
    // The typed text is marked unchanged in controller and editor before "新建".
    m_window->controller().setPageDirty(false);
    edit->document()->setModified(false);
    m_window->actions().action(act::New)->trigger();
    settle(50);
    ASSERT_TRUE(edit->toPlainText().isEmpty());
    // ensureDocument makes the new document whose format the checks below read.
    ASSERT_NE(m_window->ensureDocument(), nullptr);
    const QTextCharFormat format = edit->currentCharFormat();
    EXPECT_EQ(format.fontPointSize(), 16);
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
    EXPECT_EQ(format.foreground().color(), QColor(0, 0, 200));
    // The left margin comes from the indent of 30 saved above.
    EXPECT_GT(edit->textCursor().blockFormat().leftMargin(), 0);
    // Applying the format does not mark the page modified.
    EXPECT_FALSE(edit->document()->isModified());
    const auto& block = m_window->controller().document().defaultFormatting;
    ASSERT_TRUE(block.has_value());
    // The document stores the format as a block that readDefaultPageFormat reads back: size 16,
    // bold, indent 30.
    const DefaultPageFormat stored = readDefaultPageFormat(*block);
    EXPECT_EQ(stored.fontSize, 16);
    EXPECT_TRUE(stored.bold);
    EXPECT_EQ(stored.paragraph.leftIndent, 30);
    // Typed text takes the format.
    edit->insertPlainText(QStringLiteral("新的文字"));
    QTextCursor c(edit->document());
    // One step in puts the cursor after the first typed character, whose format it reports.
    c.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(c.charFormat().fontPointSize(), 16);
}

TEST_F(SettingsWindowTest, ParagraphDefaultsReachNewText) {
    // "设成默认值" of the paragraph dialog, from the formatting bar.
    QToolButton* para = nullptr;
    // The formatting bar's "段落" button; if several match, the last found is used.
    for (QToolButton* b : m_window->findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("段落")) para = b;
    ASSERT_NE(para, nullptr);
    para->click();
    // The paragraph dialog is a child of the window named TForm3.
    QDialog* dialog = m_window->findChild<QDialog*>(QStringLiteral("TForm3"));
    ASSERT_NE(dialog, nullptr);
    field<QLineEdit>(dialog, "field1")->setText(QStringLiteral("40"));  // 左缩进
    field<QPushButton>(dialog, "setDefault")->click();
    dialog->close();
    // setDefault stores the indent in the settings at once, before any restart.
    EXPECT_EQ(paragraphDefaultsOf(m_window->settings()).leftIndent, 40);

    restart();
    // The empty editor of the next run starts with the indent.
    QTextEdit* edit = m_window->richEdit();
    // 40 points at 96 pixels per inch: 40 × 96 / 72 ≈ 53.3 pixels, with 1 allowed for rounding.
    EXPECT_NEAR(edit->textCursor().blockFormat().leftMargin(), 40 * 96.0 / 72.0, 1.0);
    edit->insertPlainText(QStringLiteral("缩进的文字"));
    // Typed text keeps the indented paragraph.
    EXPECT_GT(edit->document()->firstBlock().blockFormat().leftMargin(), 0);
}

TEST_F(SettingsWindowTest, FloatingTextIsCutToThirtyBytesAndTitlesTheWindow) {
    ProgramSettingsDialog* dialog = openDialog();
    QLineEdit* text = field<QLineEdit>(dialog, "floatingText");
    // The field takes at most 20 characters.
    EXPECT_EQ(text->maxLength(), 20);
    text->setText(QString(20, QChar(0x6587)));  // 20 x "文"
    ASSERT_TRUE(confirm(dialog));
    // 20 × "文" is 40 bytes in GBK, two per character; the stored text is cut to 30 bytes, which is
    // 15 characters.
    EXPECT_EQ(m_window->settings().floatingWindowText().size(), 30u);
    // The window title starts with the 15 kept characters and a hyphen, now and after a restart.
    EXPECT_TRUE(m_window->windowTitle().startsWith(QString(15, QChar(0x6587)) + QLatin1Char('-')))
        << m_window->windowTitle().toStdString();
    restart();
    EXPECT_TRUE(m_window->windowTitle().startsWith(QString(15, QChar(0x6587)) + QLatin1Char('-')));
}

TEST_F(SettingsWindowTest, DefaultFolderStartsTheFileDialogs) {
    ProgramSettingsDialog* dialog = openDialog();
    const QString folder = qpath(m_dir / "文书库");
    field<QLineEdit>(dialog, "defaultFolder")->setText(folder);
    ASSERT_TRUE(confirm(dialog));
    restart();
    // Cleared after the restart so only the Open dialog's folder is recorded.
    m_prompts.folders.clear();
    m_window->actions().action(act::Open)->trigger();
    ASSERT_FALSE(m_prompts.folders.isEmpty());
    // The Open file dialog starts in the configured folder.
    EXPECT_EQ(m_prompts.folders.last(), folder);
}

TEST_F(SettingsWindowTest, PlainTextStorageStoresTextPagesWithoutFormat) {
    DocumentSpec spec;
    EntrySpec e;
    e.name = "第一章";
    const std::string rtf = richEditRtf(utf8ToGbk("正文"));
    e.page = Bytes(rtf.begin(), rtf.end());
    // Two entries with the same page, the second renamed.
    spec.entries = {e, e};
    spec.entries[1].name = "第二章";
    const fs::path doc = m_dir / "文书.tdk";
    writeFile(doc, buildDocument(spec));

    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain);
        // Set on the record directly, without the dialog.
        m_window->settings().setStoreTextAsPlainText(plain);
        ASSERT_TRUE(openAndWait(*m_window, qpath(doc)));
        m_window->selectEntry(0);
        settle(50);
        QTextEdit* edit = m_window->richEdit();
        edit->moveCursor(QTextCursor::End);
        edit->insertPlainText(QStringLiteral("\n第二段"));
        // flushPage writes the edited page into the document; the entry then tells whether its
        // page is kept as plain text.
        ASSERT_TRUE(m_window->controller().flushPage());
        const CatalogueEntry& entry = m_window->controller().catalogue().entry(0);
        EXPECT_EQ(entry.hasPlainTextPage(), plain);
        // The text reads back whole.
        m_window->selectEntry(1);
        // Moving away and back loads entry 0 again from the document, so the text is read from its
        // stored form.
        m_window->selectEntry(0);
        settle(50);
        EXPECT_EQ(m_window->richEdit()->toPlainText(), QStringLiteral("正文\n第二段"));
        // The dirty flag is cleared and a new document started, so the next round opens the file
        // afresh.
        m_window->controller().setPageDirty(false);
        m_window->newDocument();
        settle(50);
    }
}

TEST_F(SettingsWindowTest, OpenDocumentTakesTheNewDefaultFormatAndIsMarkedChanged) {
    DocumentSpec spec;
    EntrySpec e;
    e.name = "第一章";
    const std::string rtf = richEditRtf(utf8ToGbk("正文"));
    e.page = Bytes(rtf.begin(), rtf.end());
    spec.entries = {e};
    const fs::path doc = m_dir / "文书.tdk";
    writeFile(doc, buildDocument(spec));
    // The file is rewritten with each opening mode before it is opened.
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        spec.openingMode = mode;
        writeFile(doc, buildDocument(spec));
        ASSERT_TRUE(openAndWait(*m_window, qpath(doc)));
        // A freshly opened document counts as unchanged.
        ASSERT_FALSE(m_window->controller().isChanged());
        ProgramSettingsDialog* dialog = openDialog();
        dialog->chooseFont = [](const QFont&) -> std::optional<QFont> {
            return QFont(QStringLiteral("DejaVu Sans"), 20);
        };
        field<QPushButton>(dialog, "documentFontButton")->click();
        ASSERT_TRUE(confirm(dialog));
        const auto& block = m_window->controller().document().defaultFormatting;
        // Mode 1 takes the new 20-point format and becomes named and changed.
        if (mode == 1) {
            // Named and unchanged becomes named and changed.
            EXPECT_EQ(m_window->controller().changeState(), ChangeState::NamedChanged);
            ASSERT_TRUE(block.has_value());
            EXPECT_EQ(readDefaultPageFormat(*block).fontSize, 20);
        } else {
            // A read-only document keeps its own format and stays unchanged.
            EXPECT_FALSE(m_window->controller().isChanged());
        }
        m_window->controller().setPageDirty(false);
        m_window->newDocument();
        settle(50);
    }
}

TEST_F(SettingsWindowTest, DamagedSettingsFilesStartWithDefaults) {
    // No window while the damaged files are written; each case starts one and stops it again.
    stop();
    const PlatformPaths paths = PlatformPaths::under(m_dir / "home");
    struct Case {
        const char* what;
        Bytes settings;
    };
    // A file of 0xFF bytes, a shorter file of 0x11 bytes, and a well-formed record of version 4.0
    // with plain text on.
    for (const Case& c : {Case{"garbage", Bytes(1300, 0xFF)}, Case{"short", Bytes(1200, 0x11)},
                          Case{"old version", [] {
                                   SettingsRecord r;
                                   r.setVersion("4.0");
                                   r.setStoreTextAsPlainText(true);
                                   Bytes image = r.fileImage();
                                   return image;
                               }()}}) {
        SCOPED_TRACE(c.what);
        fs::create_directories(paths.settingsFile().parent_path());
        writeFile(paths.settingsFile(), c.settings);
        // Damaged list files too.
        fs::create_directories(paths.workspaceRoot());
        // The list files are damaged as well: tdkinid is 5000 bytes of 0xFF, tdkinipz a few stray
        // bytes.
        writeFile(paths.workspaceRoot() / "tdkinid", Bytes(5000, 0xFF));
        writeFile(paths.workspaceRoot() / "tdkinipz", Bytes{'\r', '\r', 0, 0xFE});
        start();
        // Every case starts with the version 5.5.1, so none of the three files is taken over; the
        // old record's plain-text setting is dropped too.
        EXPECT_EQ(m_window->settings().version(), "5.5.1");
        if (std::string(c.what) == "old version") EXPECT_FALSE(m_window->settings().storeTextAsPlainText());
        // The short file leaves the main window colour at the value these tests see with no
        // settings.
        if (std::string(c.what) == "short")
            EXPECT_EQ(m_window->settings().mainWindowColour(), rgb(232, 238, 237));
        // The damaged tdkinid gives no background picture.
        EXPECT_TRUE(m_appShell->decor().backgroundPath().isEmpty());
        ProgramSettingsDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        // The dialog opens and confirms on the defaults.
        EXPECT_TRUE(confirm(dialog));
        stop();
    }
    // A window again, so the fixture ends with one as it began.
    start();
}

}  // namespace
}  // namespace tavlo::test
