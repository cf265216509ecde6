/*
 * Builds the 软件设置 dialog's five pages, fills them from a SettingsChoices with showChoices and
 * reads them back with choices. Colours and fonts are held in members (m_colours, m_documentFont
 * and the rest) that the swatch and sample buttons edit in place. The record last shown is kept as
 * m_base, so that choices overwrites only the fields the pages edit. Every page is built in the
 * constructor before showChoices runs, so all member widget pointers are set by then. confirm
 * checks the choices with refusalOf, hands them to commitSettings, and closes the dialog only when
 * nothing was refused.
 */
#include "program_settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/gbk.h"
#include "platform_services.h"
#include "qt_colour.h"
#include "qt_text.h"
#include "window_parts.h"

namespace tavlo {

namespace {

// Caption of every notice confirm shows, both for a refusal and for each notice a commit returns.
const QString kNotice = QStringLiteral("提示");
// A caption and its patterns separated by '|', in the form passed to m_prompts.openFileName;
// shared by the three picture rows and the floating window picture.
const QString kPictureFilter = QStringLiteral("图片文件(*.bmp;*.jpg;*.gif)|*.bmp;*.jpg;*.gif");

// Record strings are GBK bytes; QString::toStdString gives UTF-8, which utf8ToGbk then converts.
std::string gbkOf(const QString& text) {
    return utf8ToGbk(text.toStdString());
}

// Turns a record's font fields into a QFont. An empty name keeps Qt's default family. A size
// outside 1..1638 takes the fallback, so size 0 with fallbackSize 10 gives 10 pt. Each style bit
// sets one QFont flag, so style 0 gives a plain font.
QFont fontOf(const std::string& gbkName, int32_t size, uint8_t style, int fallbackSize) {
    QFont f;
    const QString name = fromGbk(gbkName);
    if (!name.isEmpty()) f.setFamily(name);
    f.setPointSize(size >= 1 && size <= 1638 ? size : fallbackSize);
    f.setBold(style & kStyleBold);
    f.setItalic(style & kStyleItalic);
    f.setUnderline(style & kStyleUnderline);
    f.setStrikeOut(style & kStyleStrike);
    return f;
}
// Inverse of the style bits in fontOf: a bold italic font gives kStyleBold | kStyleItalic, and a
// plain font gives 0.
uint8_t styleOf(const QFont& f) {
    return static_cast<uint8_t>((f.bold() ? kStyleBold : 0) | (f.italic() ? kStyleItalic : 0) |
                                (f.underline() ? kStyleUnderline : 0) | (f.strikeOut() ? kStyleStrike : 0));
}

// The swatch buttons have no text, so the colour is shown through a style sheet and its #rrggbb
// name through the tooltip.
void paintSwatch(QPushButton* button, const QColor& colour) {
    button->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid #606060;").arg(colour.name()));
    button->setToolTip(colour.name());
}

}  // namespace

// Same order as the colours showChoices reads and choices writes: index i here is index i of
// m_colours and m_colourButtons.
const char* const ProgramSettingsDialog::kColourCaptions[kColourCount] = {
    "主窗体颜色",       "文档背景色", "目录背景色",       "菜单背景色",
    "选中时菜单背景色", "菜单字体色", "选中菜单时字体色", "主窗体按纽颜色"};

// The choosers are set before the pages are built. The click handlers call the members when
// clicked, so a chooser replaced after construction is the one used.
ProgramSettingsDialog::ProgramSettingsDialog(WindowParts& window, UserPrompts& prompts)
    : QDialog(&window.mainWindow()), m_window(window), m_prompts(prompts) {
    setObjectName(QStringLiteral("TForm6"));
    setWindowTitle(QStringLiteral("软件设置"));
    // Qt's colour dialog returns an invalid colour on cancel; that becomes nullopt, so the click
    // handlers leave the colour as it was.
    chooseColour = [this](const QColor& current) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(current, this);
        if (!c.isValid()) return std::nullopt;
        return c;
    };
    // ok stays false when the font dialog is cancelled, and nullopt then keeps the current font.
    chooseFont = [this](const QFont& current) -> std::optional<QFont> {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, current, this);
        if (!ok) return std::nullopt;
        return f;
    };

    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("settingsPages"));
    // Each build function also sets the member pointers that showChoices and choices later use, so
    // the pages must be built before showChoices runs.
    m_pages->addTab(buildColourPage(), QStringLiteral("颜色"));
    m_pages->addTab(buildFontPage(), QStringLiteral("字体"));
    m_pages->addTab(buildCataloguePage(), QStringLiteral("目录框"));
    m_pages->addTab(buildImportPage(), QStringLiteral("导入和保存"));
    m_pages->addTab(buildPicturePage(), QStringLiteral("图片和悬浮窗"));
    layout->addWidget(m_pages);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("帮助"), this);
    help->setObjectName(QStringLiteral("helpButton"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Only 确定 goes through confirm, which may keep the dialog open; 取消 rejects without writing
    // anything.
    connect(ok, &QPushButton::clicked, this, &ProgramSettingsDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Help is asked of the window through its event, with the dialog's title as the topic; the
    // dialog itself stays open.
    connect(help, &QPushButton::clicked, this,
            [this] { Q_EMIT m_window.events().helpRequested(QStringLiteral("软件设置")); });

    // Fills the pages from the live record and from the workspace's list files and copies, the
    // same stores commitSettings writes back to.
    showChoices(currentChoices(window.settings(), window.workspace()));
}

// Lays the eight swatches out two to a row: captions in column 0 or 2, buttons in column 1 or 3.
// For i = 5 that is row 2, caption in column 2, button in column 3.
QWidget* ProgramSettingsDialog::buildColourPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("colourPage"));
    auto* grid = new QGridLayout(page);
    for (int i = 0; i < kColourCount; ++i) {
        auto* button = new QPushButton(page);
        button->setObjectName(QStringLiteral("colour%1").arg(i));
        button->setFixedSize(64, 22);
        m_colourButtons[size_t(i)] = button;
        // Captures the index, not the colour, so the chooser starts from the colour held at click
        // time; a cancelled chooser changes nothing.
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (auto c = chooseColour(m_colours[size_t(i)])) setColour(i, *c);
        });
        grid->addWidget(new QLabel(QString::fromUtf8(kColourCaptions[i]), page), i / 2, (i % 2) * 2);
        grid->addWidget(button, i / 2, (i % 2) * 2 + 1);
    }
    grid->setHorizontalSpacing(16);
    // Column 4 and row 4 (the row after the last swatch row) take the spare space, which keeps the
    // grid packed at the top left.
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(kColourCount / 2, 1);
    return page;
}

QWidget* ProgramSettingsDialog::buildFontPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("fontPage"));
    auto* layout = new QVBoxLayout(page);
    // Builds the same group twice: true for the document font, false for the catalogue font. The
    // flag picks which members each button edits and which sample it redraws.
    for (const bool document : {true, false}) {
        auto* box =
            new QGroupBox(document ? QStringLiteral("默认文档字体") : QStringLiteral("默认目录字体"), page);
        auto* row = new QHBoxLayout(box);
        auto* sample = new QLabel(box);
        sample->setMinimumWidth(220);
        sample->setFrameShape(QFrame::StyledPanel);
        auto* choose = new QPushButton(QStringLiteral("字体..."), box);
        choose->setObjectName(document ? QStringLiteral("documentFontButton")
                                       : QStringLiteral("treeFontButton"));
        auto* colour = new QPushButton(QStringLiteral("颜色..."), box);
        colour->setObjectName(document ? QStringLiteral("documentFontColour")
                                       : QStringLiteral("treeFontColour"));
        row->addWidget(sample, 1);
        row->addWidget(choose);
        row->addWidget(colour);
        layout->addWidget(box);
        (document ? m_documentSample : m_treeSample) = sample;
        // font is a reference to the member, so a chosen font replaces it before the sample is
        // redrawn; a cancelled chooser leaves both as they were.
        connect(choose, &QPushButton::clicked, this, [this, document] {
            QFont& font = document ? m_documentFont : m_treeFont;
            if (auto f = chooseFont(font)) {
                font = *f;
                showFontSample(document);
            }
        });
        connect(colour, &QPushButton::clicked, this, [this, document] {
            QColor& c = document ? m_documentFontColour : m_treeFontColour;
            if (auto chosen = chooseColour(c)) {
                c = *chosen;
                showFontSample(document);
            }
        });
    }
    layout->addWidget(
        new QLabel(QStringLiteral("段落的默认值在\"段落\"对话框中用\"设成默认值\"设置。"), page));
    layout->addStretch();
    return page;
}

QWidget* ProgramSettingsDialog::buildCataloguePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("cataloguePage"));
    auto* layout = new QVBoxLayout(page);
    const char* captions[] = {"不显示目录", "不显示搜索", "不显示书签", "不显示索引"};
    // The four boxes are indexed in the order showChoices and choices use: catalogue, search,
    // bookmark, index.
    for (size_t i = 0; i < 4; ++i) {
        m_hideTabs[i] = new QCheckBox(QString::fromUtf8(captions[i]), page);
        m_hideTabs[i]->setObjectName(QStringLiteral("hideTab%1").arg(i));
        layout->addWidget(m_hideTabs[i]);
    }
    auto* style = new QGroupBox(QStringLiteral("目录框形式"), page);
    auto* styleLayout = new QVBoxLayout(style);
    // The two radios share a parent and are therefore auto-exclusive, so checking one in
    // showChoices unchecks the other; choices reads only m_buttonsStyle.
    m_tabsStyle = new QRadioButton(QStringLiteral("切换形式显示目录框"), style);
    m_tabsStyle->setObjectName(QStringLiteral("tabsStyle"));
    m_buttonsStyle = new QRadioButton(QStringLiteral("按纽形式显示目录框"), style);
    m_buttonsStyle->setObjectName(QStringLiteral("buttonsStyle"));
    styleLayout->addWidget(m_tabsStyle);
    styleLayout->addWidget(m_buttonsStyle);
    layout->addWidget(style);
    layout->addStretch();
    return page;
}

QWidget* ProgramSettingsDialog::buildImportPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("importPage"));
    auto* layout = new QVBoxLayout(page);
    auto box = [&](const char* caption, const char* name) {
        auto* b = new QCheckBox(QString::fromUtf8(caption), page);
        b->setObjectName(QString::fromLatin1(name));
        layout->addWidget(b);
        return b;
    };
    m_backup = box("保存文件时同时备份(会在同一目录下备份同名的#.bak文件)", "backupOnSave");
    m_saveWithoutAsking = box("文档内容改变时不弹出提示框,直接保存", "saveWithoutAsking");
    m_plainText =
        box("文本格式存成纯文本(该格式保存文件会缩小一半以上，然而不支持文档格式设置)", "plainText");
    m_wordWithoutSearch = box("导入的Word文档不需要全文搜索", "wordWithoutSearch");
    m_webWithoutSearch = box("导入的网页格式文档不需要全文搜索", "webWithoutSearch");
    m_webNotEditable = box("导入的网页不需要编辑", "webNotEditable");
    m_newEntriesBlank = box("新建目录为空白(默认为当前文本内容)", "newEntriesBlank");
    m_firstLineTitle = box("导入文本文档取第一行为标题", "firstLineTitle");

    auto* position = new QGroupBox(QStringLiteral("批量导入位置"), page);
    auto* positionRow = new QHBoxLayout(position);
    // Ids run 1..3 rather than 0..2 so that they equal the ImportPosition values: showChoices
    // looks up the button by the cast value, and choices casts the checked id back.
    m_position = new QButtonGroup(this);
    const char* positions[] = {"同级目录", "子目录", "前插目录"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(positions[i]), position);
        radio->setObjectName(QStringLiteral("position%1").arg(i + 1));
        m_position->addButton(radio, i + 1);
        positionRow->addWidget(radio);
    }
    layout->addWidget(position);

    auto* form = new QFormLayout;
    // Builds a line edit with a '...' button. browse gets the current text; a non-empty answer
    // replaces it and an empty one keeps it. The widget pointer is copied into target so the
    // handler does not rely on the reference parameter.
    auto pathRow = [&](QLineEdit*& edit, const char* name, std::function<QString(const QString&)> browse) {
        auto* row = new QHBoxLayout;
        edit = new QLineEdit(page);
        edit->setObjectName(QString::fromLatin1(name));
        auto* more = new QPushButton(QStringLiteral("..."), page);
        more->setFixedWidth(32);
        QLineEdit* target = edit;
        connect(more, &QPushButton::clicked, this, [target, browse] {
            const QString chosen = browse(target->text());
            if (!chosen.isEmpty()) target->setText(chosen);
        });
        row->addWidget(edit, 1);
        row->addWidget(more);
        return row;
    };
    form->addRow(QStringLiteral("默认打开、保存路径"),
                 pathRow(m_folder, "defaultFolder", [this](const QString& current) {
                     return m_prompts.existingFolder(QStringLiteral("默认打开、保存路径"), current);
                 }));
    form->addRow(QStringLiteral("网页外部编辑器(默认为Frontpage)"),
                 pathRow(m_webEditor, "webEditor", [this](const QString& current) {
                     // The file prompt starts in the folder of the current editor path.
                     return m_prompts.openFileName(QStringLiteral("网页外部编辑器"),
                                                   QStringLiteral("所有文件(*.*)|*.*"),
                                                   QFileInfo(current).absolutePath());
                 }));
    layout->addLayout(form);
    layout->addStretch();
    return page;
}

QWidget* ProgramSettingsDialog::buildPicturePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("picturePage"));
    auto* grid = new QGridLayout(page);
    // Each row is a check box, a path, a '...' button and a preview. Picking a file also checks
    // the box, and every change to the path, typed or picked, redraws the preview.
    auto fileRow = [&](FileRow& row, int at, const QString& caption, const QString& name,
                       const QString& filter) {
        row.box = new QCheckBox(caption, page);
        row.box->setObjectName(name + QStringLiteral("Box"));
        row.path = new QLineEdit(page);
        row.path->setObjectName(name + QStringLiteral("Path"));
        auto* more = new QPushButton(QStringLiteral("..."), page);
        more->setFixedWidth(32);
        row.preview = new QLabel(page);
        row.preview->setFixedSize(72, 40);
        row.preview->setFrameShape(QFrame::StyledPanel);
        row.preview->setAlignment(Qt::AlignCenter);
        grid->addWidget(row.box, at, 0);
        grid->addWidget(row.path, at, 1);
        grid->addWidget(more, at, 2);
        grid->addWidget(row.preview, at, 3);
        QLineEdit* path = row.path;
        QCheckBox* box = row.box;
        QLabel* preview = row.preview;
        connect(more, &QPushButton::clicked, this, [this, path, box, caption, filter] {
            const QString chosen =
                m_prompts.openFileName(caption, filter, QFileInfo(path->text()).absolutePath());
            // A cancelled prompt returns an empty name, which leaves both the path and the box as
            // they were.
            if (chosen.isEmpty()) return;
            path->setText(chosen);
            box->setChecked(true);
        });
        connect(path, &QLineEdit::textChanged, this,
                [this, preview](const QString& file) { showPreview(preview, file); });
    };
    // The three picture rows are indexed by ProgramPicture, the same index used by the pictures
    // array in SettingsChoices; the e-book icon has its own row, with an icon filter.
    fileRow(m_pictures[size_t(ProgramPicture::WindowBackground)], 0, QStringLiteral("窗体背景图片"),
            QStringLiteral("windowBackground"), kPictureFilter);
    fileRow(m_pictures[size_t(ProgramPicture::TitleBar)], 1, QStringLiteral("标题栏图片"),
            QStringLiteral("titleBar"), kPictureFilter);
    fileRow(m_pictures[size_t(ProgramPicture::CatalogueBackground)], 2, QStringLiteral("目录背景图片"),
            QStringLiteral("catalogueBackground"), kPictureFilter);
    fileRow(m_icon, 3, QStringLiteral("生成EXE图标"), QStringLiteral("ebookIcon"),
            QStringLiteral("图标文件(*.ico)|*.ico"));

    auto* floating = new QGroupBox(QStringLiteral("悬浮窗"), page);
    auto* form = new QFormLayout(floating);
    m_floatingText = new QLineEdit(floating);
    m_floatingText->setObjectName(QStringLiteral("floatingText"));
    m_floatingText->setMaxLength(20);
    m_floatingText->setToolTip(QStringLiteral("最多为10个汉字；不显示文字用一个空格"));
    form->addRow(QStringLiteral("悬浮窗文字"), m_floatingText);
    form->addRow(QString(), new QLabel(QStringLiteral("最多为10个汉字；不显示文字用一个空格"), floating));
    auto* pictureRow = new QHBoxLayout;
    m_floatingPicture = new QLineEdit(floating);
    m_floatingPicture->setObjectName(QStringLiteral("floatingPicture"));
    auto* more = new QPushButton(QStringLiteral("..."), floating);
    more->setFixedWidth(32);
    connect(more, &QPushButton::clicked, this, [this] {
        const QString chosen = m_prompts.openFileName(QStringLiteral("悬浮窗图片"), kPictureFilter,
                                                      QFileInfo(m_floatingPicture->text()).absolutePath());
        if (!chosen.isEmpty()) m_floatingPicture->setText(chosen);
    });
    pictureRow->addWidget(m_floatingPicture, 1);
    pictureRow->addWidget(more);
    form->addRow(QStringLiteral("悬浮窗图片"), pictureRow);
    // The floating window group spans all four columns below the file rows; column 1 (the paths)
    // and row 5 take the spare space.
    grid->addWidget(floating, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    return page;
}

// Keeps each colour and its swatch together; every colour change, whether from showChoices or from
// a chooser, goes through here.
void ProgramSettingsDialog::setColour(int index, const QColor& colour) {
    m_colours[size_t(index)] = colour;
    paintSwatch(m_colourButtons[size_t(index)], colour);
}

// The sample text gives the family and the real size, but the font drawn is capped at 16 pt: a 24
// pt choice is labelled 24 and drawn at 16.
void ProgramSettingsDialog::showFontSample(bool document) {
    QLabel* sample = document ? m_documentSample : m_treeSample;
    const QFont& font = document ? m_documentFont : m_treeFont;
    const QColor& colour = document ? m_documentFontColour : m_treeFontColour;
    sample->setText(QStringLiteral("%1 %2 字体示例").arg(font.family()).arg(font.pointSize()));
    QFont shown = font;
    shown.setPointSize(std::min(font.pointSize(), 16));
    sample->setFont(shown);
    sample->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

// An empty path, or a file QPixmap cannot load, clears the preview. Otherwise the picture is
// scaled to fit 4 pixels inside the label each way, keeping its aspect ratio: 68 by 36 for the 72
// by 40 labels.
void ProgramSettingsDialog::showPreview(QLabel* preview, const QString& file) {
    const QPixmap picture = file.isEmpty() ? QPixmap() : QPixmap(file);
    if (picture.isNull()) {
        preview->clear();
        return;
    }
    preview->setPixmap(
        picture.scaled(preview->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// m_base keeps the whole record, so fields the dialog does not edit pass through into choices.
// Colours are read here in kColourCaptions order.
void ProgramSettingsDialog::showChoices(const SettingsChoices& c) {
    const SettingsRecord& r = c.record;
    m_base = r;
    const uint32_t colours[kColourCount] = {r.mainWindowColour(),
                                            r.documentBackgroundColour(),
                                            r.catalogueBackgroundColour(),
                                            r.menuBackgroundColour(),
                                            r.selectedMenuBackgroundColour(),
                                            r.menuFontColour(),
                                            r.selectedMenuFontColour(),
                                            r.buttonColour()};
    for (int i = 0; i < kColourCount; ++i) setColour(i, colourOfValue(colours[i]));
    m_documentFont = fontOf(r.documentFontName(), r.documentFontSize(), r.documentFontStyle(), 10);
    m_documentFontColour = colourOfValue(r.documentFontColour());
    // The catalogue font is built without style bits, and its fallback size is 9 against the
    // document's 10.
    m_treeFont = fontOf(r.catalogueFontName(), r.catalogueFontSize(), 0, 9);
    m_treeFontColour = colourOfValue(r.catalogueFontColour());
    showFontSample(true);
    showFontSample(false);

    const bool hidden[] = {r.hideCatalogueTab(), r.hideSearchTab(), r.hideBookmarkTab(), r.hideIndexTab()};
    for (size_t i = 0; i < 4; ++i) m_hideTabs[i]->setChecked(hidden[i]);
    (r.catalogueButtonsStyle() ? m_buttonsStyle : m_tabsStyle)->setChecked(true);

    m_backup->setChecked(r.backupOnSave());
    m_saveWithoutAsking->setChecked(r.saveWithoutAsking());
    m_plainText->setChecked(r.storeTextAsPlainText());
    m_wordWithoutSearch->setChecked(r.importedWordWithoutSearch());
    m_webWithoutSearch->setChecked(r.importedWebWithoutSearch());
    m_webNotEditable->setChecked(r.importedWebNotEditable());
    m_newEntriesBlank->setChecked(r.newEntriesBlank());
    m_firstLineTitle->setChecked(r.textImportFirstLineTitle());
    // The record's import position is the id of its radio button (1..3), as set in
    // buildImportPage.
    m_position->button(static_cast<int>(r.importPosition()))->setChecked(true);
    // Record strings are GBK and are converted for display; webEditor and the picture paths in c
    // are already QStrings.
    m_folder->setText(fromGbk(r.defaultFolder()));
    m_webEditor->setText(c.webEditor);

    // Rows 0..2 follow ProgramPicture order. Setting a path fires textChanged, which draws that
    // row's preview.
    for (size_t i = 0; i < 3; ++i) {
        m_pictures[i].box->setChecked(c.pictures[i].on);
        m_pictures[i].path->setText(c.pictures[i].file);
    }
    m_icon.box->setChecked(c.ebookIcon.on);
    m_icon.path->setText(c.ebookIcon.file);
    m_floatingText->setText(fromGbk(r.floatingWindowText()));
    m_floatingPicture->setText(fromGbk(r.floatingWindowPicture()));
}

// Starts from m_base and overwrites only the fields the pages edit, so every other field of the
// shown record is kept unchanged. Colours are written back in the same index order in which
// showChoices read them.
SettingsChoices ProgramSettingsDialog::choices() const {
    SettingsChoices c;
    SettingsRecord& r = c.record;
    r = m_base;
    auto colour = [this](int i) { return uint32_t(windowsColourValue(m_colours[size_t(i)])); };
    r.setMainWindowColour(colour(0));
    r.setDocumentBackgroundColour(colour(1));
    r.setCatalogueBackgroundColour(colour(2));
    r.setMenuBackgroundColour(colour(3));
    r.setSelectedMenuBackgroundColour(colour(4));
    r.setMenuFontColour(colour(5));
    r.setSelectedMenuFontColour(colour(6));
    r.setButtonColour(colour(7));

    r.setDocumentFontName(gbkOf(m_documentFont.family()));
    // QFont::pointSize is -1 for a font sized in pixels. Such a font is stored as 10 pt here, and
    // the catalogue font likewise falls back to 9 pt.
    r.setDocumentFontSize(m_documentFont.pointSize() > 0 ? m_documentFont.pointSize() : 10);
    r.setDocumentFontColour(uint32_t(windowsColourValue(m_documentFontColour)));
    r.setDocumentFontStyle(styleOf(m_documentFont));
    r.setCatalogueFontName(gbkOf(m_treeFont.family()));
    r.setCatalogueFontSize(m_treeFont.pointSize() > 0 ? m_treeFont.pointSize() : 9);
    r.setCatalogueFontColour(uint32_t(windowsColourValue(m_treeFontColour)));

    r.setHideCatalogueTab(m_hideTabs[0]->isChecked());
    r.setHideSearchTab(m_hideTabs[1]->isChecked());
    r.setHideBookmarkTab(m_hideTabs[2]->isChecked());
    r.setHideIndexTab(m_hideTabs[3]->isChecked());
    r.setCatalogueButtonsStyle(m_buttonsStyle->isChecked());

    r.setBackupOnSave(m_backup->isChecked());
    r.setSaveWithoutAsking(m_saveWithoutAsking->isChecked());
    r.setStoreTextAsPlainText(m_plainText->isChecked());
    r.setImportedWordWithoutSearch(m_wordWithoutSearch->isChecked());
    r.setImportedWebWithoutSearch(m_webWithoutSearch->isChecked());
    r.setImportedWebNotEditable(m_webNotEditable->isChecked());
    r.setNewEntriesBlank(m_newEntriesBlank->isChecked());
    r.setTextImportFirstLineTitle(m_firstLineTitle->isChecked());
    // checkedId is -1 when no radio is checked; that, and any other id outside 1..3, stores
    // ImportPosition::Sibling.
    const int position = m_position->checkedId();
    r.setImportPosition(position >= 1 && position <= 3 ? static_cast<ImportPosition>(position)
                                                       : ImportPosition::Sibling);
    // The folder and picture paths are trimmed, but the floating text is not, so a single space
    // (the way to show no text) is kept.
    r.setDefaultFolder(gbkOf(m_folder->text().trimmed()));
    // At most 30 bytes, cut at a character boundary.
    r.setFloatingWindowText(gbkOf(m_floatingText->text()));
    r.setFloatingWindowPicture(gbkOf(m_floatingPicture->text().trimmed()));

    // These paths are not part of the record: commitSettings writes them to their list files and
    // copies.
    c.webEditor = m_webEditor->text().trimmed();
    for (size_t i = 0; i < 3; ++i)
        c.pictures[i] = {m_pictures[i].box->isChecked(), m_pictures[i].path->text().trimmed()};
    c.ebookIcon = {m_icon.box->isChecked(), m_icon.path->text().trimmed()};
    return c;
}

// The choices are read once and checked before anything is written: a refusal shows a notice and
// leaves the dialog open with its edits. After a commit, every notice is shown and the dialog is
// accepted even when saving failed.
void ProgramSettingsDialog::confirm() {
    const SettingsChoices c = choices();
    if (const QString refusal = refusalOf(c); !refusal.isEmpty()) {
        m_prompts.showNotice(kNotice, refusal);
        return;
    }
    const CommitOutcome outcome = commitSettings(m_window, c);
    for (const QString& notice : outcome.notices) m_prompts.showNotice(kNotice, notice);
    accept();
}

}  // namespace tavlo
