/*
 * Builds the six-page settings dialog, loads it from the open document and writes the user's
 * choices back. The constructor builds each page, wires the buttons and then calls fill. fill sets
 * defaults before it reads the document, so a dialog opened with no document still shows normal
 * mode and speed 25. On 确定, applySettings checks that each stored text fits GBK, then runs
 * writeInto inside the controller's changeDocumentOptions; writeInto copies each widget into the
 * Document and hands the cover fields to CoverPage::apply. chooseBackgroundPicture and
 * chooseTitlePicture also write the picked path to a line of the page options list, which
 * rememberedPicture reads back for the next browse.
 */
#include "document_settings_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/file_io.h"
#include "common/gbk.h"
#include "cover_page.h"
#include "cover_window.h"
#include "qt_text.h"
#include "settings/line_file.h"
#include "store/document_options.h"
#include "text_document_conversion.h"
#include "upgrade_page.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
// Lines of the "tdkinipz" list that remember the last pictures chosen.
constexpr int kBackgroundLine = 1;
constexpr int kTitlePictureLine = 2;
// These values are tab indices in the order the constructor calls addTab, and helpTopic switches
// on them, so reordering the tabs means reordering this enum too.
enum Tab { kBasic, kOpening, kPermissions, kCover, kSkin, kUpgrade };

// A picture path remembered on a line of the list, when that file exists.
QString rememberedPicture(const fs::path& list, int line) {
    const LineFileResult read = readLine(list, line);
    const QString path = fromGbk(read.line).trimmed();
    // A blank or whitespace-only line, or a path to a file that no longer exists, gives an empty
    // QString.
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

// Texts the document keeps in GBK; one GBK cannot hold is refused with the
// field's name.
bool fitsGbk(UserPrompts& prompts, const QString& text, const char* subject) {
    // The conversion is called only for its exception; the bytes are dropped, and writeInto
    // converts again with utf8ToGbk.
    try {
        utf8ToGbkChecked(text.toStdString());
        return true;
    } catch (const GbkUnrepresentable& e) {
        prompts.showNotice(kNotice, QString::fromStdString(e.messageFor(subject)));
        return false;
    }
}

}  // namespace

// Built once, on the first call. A name's position is the skin index stored in the document, with
// 0 meaning no skin, so the combo index and the stored value are the same number.
const QStringList& SettingsDialog::skinNames() {
    static const QStringList names = {QStringLiteral("无皮肤"),   QStringLiteral("木质皮肤"),
                                      QStringLiteral("苹果皮肤"), QStringLiteral("金属皮肤"),
                                      QStringLiteral("淡蓝皮肤"), QStringLiteral("MM皮肤")};
    return names;
}

// The main window is the parent, so findChild on the main window finds this dialog;
// showSettingsDialog relies on that to keep a single instance.
SettingsDialog::SettingsDialog(WindowParts& window, UserPrompts& prompts)
    : QDialog(&window.mainWindow()), m_window(window), m_prompts(prompts) {
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("设置"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    m_tabs->addTab(buildBasicPage(), QStringLiteral("基本信息"));
    m_tabs->addTab(buildOpeningPage(), QStringLiteral("打开方式"));
    m_tabs->addTab(buildPermissionsPage(), QStringLiteral("权限设置"));
    // The cover and upgrade pages are kept in members because writeInto, applySettings and
    // closeEvent call into them.
    m_cover = new CoverPage(window, prompts, m_tabs);
    m_tabs->addTab(m_cover, QStringLiteral("封面设计"));
    m_tabs->addTab(buildSkinPage(), QStringLiteral("皮肤设置"));
    m_upgrade = new UpgradePage(window, prompts, m_tabs);
    m_tabs->addTab(m_upgrade, QStringLiteral("升级设置"));
    layout->addWidget(m_tabs);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("帮助"), this);
    help->setObjectName(QStringLiteral("Button5"));
    buttons->addWidget(help);
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("Button3"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("Button4"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // applySettings' bool is dropped here; on false the dialog simply stays open.
    connect(ok, &QPushButton::clicked, this, [this] { applySettings(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &SettingsDialog::requestHelp);
    // A click on the preview cover brings the dialog back.
    connect(m_cover, &CoverPage::previewEnded, this, [this] {
        show();
        raise();
        activateWindow();
    });
    // fill touches widgets on every page, so it runs only after all pages exist.
    fill();
    m_tabs->setCurrentIndex(kBasic);
}

// The caption comes from the option table entry for the control name, and an unknown control uses
// the name itself as its caption. Every box made here is registered in m_boxes under its control
// name. fill and writeInto iterate m_boxes to load and save option values, so a check box made any
// other way is not saved by those loops.
QCheckBox* SettingsDialog::optionCheck(const char* control, QWidget* parent) {
    const DocumentOption* option = findDocumentOptionByControl(control);
    auto* box = new QCheckBox(option ? QString::fromUtf8(option->caption.data(), option->caption.size())
                                     : QString::fromLatin1(control),
                              parent);
    box->setObjectName(QLatin1String(control));
    m_boxes.insert(QLatin1String(control), box);
    return box;
}

QWidget* SettingsDialog::buildBasicPage() {
    auto* page = new QWidget(m_tabs);
    auto* grid = new QGridLayout(page);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("主窗口标题栏文字："), page), row, 0);
    m_title = new QLineEdit(page);
    m_title->setObjectName(QStringLiteral("Edit6"));
    m_title->setToolTip(QStringLiteral("最多30个汉字"));
    grid->addWidget(m_title, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("文书提示信息："), page), row, 0);
    m_status = new QLineEdit(page);
    m_status->setObjectName(QStringLiteral("Edit3"));
    m_status->setToolTip(QStringLiteral("最多33个汉字"));
    grid->addWidget(m_status, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("作者联系方式或广告宣传(在需要弹出输入密码时会显示)"), page),
                    row++, 0, 1, 4);
    m_description = new QTextEdit(page);
    m_description->setObjectName(QStringLiteral("RichEdit1"));
    m_description->setMinimumHeight(90);
    grid->addWidget(m_description, row++, 0, 1, 4);

    grid->addWidget(optionCheck("CheckBox20", page), row, 0);
    // CheckBox23 and CheckBox35 are not made by optionCheck, so they stay out of m_boxes;
    // writeInto handles them through the picture paths instead.
    m_background = new QCheckBox(QStringLiteral("默认网页背景图片"), page);
    m_background->setObjectName(QStringLiteral("CheckBox23"));
    grid->addWidget(m_background, row, 1);
    m_backgroundName = new QLabel(page);
    m_backgroundName->setObjectName(QStringLiteral("backgroundPictureName"));
    grid->addWidget(m_backgroundName, row, 2);
    auto* backgroundBrowse = new QPushButton(QStringLiteral("浏览"), page);
    backgroundBrowse->setObjectName(QStringLiteral("ColorButton6"));
    grid->addWidget(backgroundBrowse, row++, 3);

    grid->addWidget(optionCheck("CheckBox30", page), row, 0);
    auto* speed = new QHBoxLayout;
    speed->addWidget(new QLabel(QStringLiteral("滚动速度"), page));
    m_scrollSpeed = new QLineEdit(page);
    m_scrollSpeed->setObjectName(QStringLiteral("Edit11"));
    m_scrollSpeed->setFixedWidth(50);
    speed->addWidget(m_scrollSpeed);
    speed->addWidget(new QLabel(QStringLiteral("(范围1-200)"), page));
    speed->addStretch();
    grid->addLayout(speed, row++, 1, 1, 3);

    m_titlePicture = new QCheckBox(QStringLiteral("主窗体标头图片(可执行文件或浏览方式有效)"), page);
    m_titlePicture->setObjectName(QStringLiteral("CheckBox35"));
    grid->addWidget(m_titlePicture, row, 0, 1, 2);
    m_titlePictureName = new QLabel(page);
    m_titlePictureName->setObjectName(QStringLiteral("titlePictureName"));
    grid->addWidget(m_titlePictureName, row, 2);
    auto* titleBrowse = new QPushButton(QStringLiteral("浏览"), page);
    titleBrowse->setObjectName(QStringLiteral("ColorButton3"));
    grid->addWidget(titleBrowse, row++, 3);

    grid->addWidget(new QLabel(QStringLiteral("链接网址:"), page), row, 0);
    m_linkAddress = new QLineEdit(page);
    m_linkAddress->setObjectName(QStringLiteral("Edit12"));
    grid->addWidget(m_linkAddress, row, 1, 1, 2);
    grid->addWidget(optionCheck("CheckBox39", page), row++, 3);

    grid->addWidget(optionCheck("CheckBox36", page), row, 0);
    grid->addWidget(optionCheck("CheckBox37", page), row, 1);
    grid->addWidget(optionCheck("CheckBox41", page), row++, 2, 1, 2);
    grid->setRowStretch(row, 1);

    // The list path is fetched on each click, and a cancelled dialog returns an empty path that
    // changes nothing.
    connect(backgroundBrowse, &QPushButton::clicked, this, [this] {
        const fs::path list = m_window.workspace().pageOptionsList();
        const QString path = m_prompts.openFileName(
            QStringLiteral("选择图片"),
            QStringLiteral("JPEG图 (*.jpg)|*.jpg|BMP图 (*.bmp)|*.bmp|GIF图 (*.gif)|*.gif"),
            rememberedPicture(list, kBackgroundLine));
        if (!path.isEmpty()) chooseBackgroundPicture(path);
    });
    connect(titleBrowse, &QPushButton::clicked, this, [this] {
        const fs::path list = m_window.workspace().pageOptionsList();
        const QString path = m_prompts.openFileName(
            QStringLiteral("选择图片"), QStringLiteral("JPEG图 (*.jpg)|*.jpg|BMP图 (*.bmp)|*.bmp"),
            rememberedPicture(list, kTitlePictureLine));
        if (!path.isEmpty()) chooseTitlePicture(path);
    });
    return page;
}

// m_modes[i] holds opening mode i + 1. modeButton and writeInto rely on that offset, and the
// QButtonGroup keeps the three buttons exclusive.
QWidget* SettingsDialog::buildOpeningPage() {
    auto* page = new QWidget(m_tabs);
    auto* layout = new QVBoxLayout(page);
    auto* modes = new QGroupBox(QStringLiteral("打开方式"), page);
    auto* modeLayout = new QVBoxLayout(modes);
    const char* names[] = {"RadioButton3", "RadioButton4", "RadioButton5"};
    const QString captions[] = {QStringLiteral("普通模式打开"),
                                QStringLiteral("只读(另存为和生成可执行文件时有效)"),
                                QStringLiteral("浏览模式打开(另存为和生成可执行文件时有效)")};
    auto* group = new QButtonGroup(page);
    for (int i = 0; i < 3; ++i) {
        m_modes[i] = new QRadioButton(captions[i], modes);
        m_modes[i]->setObjectName(QLatin1String(names[i]));
        group->addButton(m_modes[i]);
        modeLayout->addWidget(m_modes[i]);
    }
    layout->addWidget(modes);
    // These are reader options, so their state is loaded and saved through m_boxes.
    for (const char* control : {"CheckBox27", "CheckBox22", "CheckBox31", "CheckBox32", "CheckBox34"})
        layout->addWidget(optionCheck(control, page));
    layout->addStretch();
    return page;
}

// Every option of the Permissions tab is taken in table order and laid out four to a row. For
// example, the fifth option (n = 4) lands at row 4 / 4 = 1, column 4 % 4 = 0.
QWidget* SettingsDialog::buildPermissionsPage() {
    auto* page = new QWidget(m_tabs);
    auto* layout = new QVBoxLayout(page);
    auto* menus = new QGroupBox(QStringLiteral("文书不显示的菜单设置"), page);
    menus->setObjectName(QStringLiteral("GroupBox3"));
    auto* grid = new QGridLayout(menus);
    int n = 0;
    for (const DocumentOption& option : documentOptions()) {
        if (option.tab != OptionTab::Permissions) continue;
        // The temporary std::string gives c_str a terminated string. It lives until the end of
        // this statement, and optionCheck builds its QStrings from it before returning.
        grid->addWidget(optionCheck(std::string(option.control).c_str(), menus), n / 4, n % 4);
        ++n;
    }
    layout->addWidget(menus);
    // This box is outside m_boxes; writeInto stores it as copyForbidden.
    m_noCopy = new QCheckBox(QStringLiteral("所有目录的文档内容都不允许复制(在不可编辑状态时有效)"), page);
    m_noCopy->setObjectName(QStringLiteral("CheckBox24"));
    layout->addWidget(m_noCopy);
    layout->addStretch();
    return page;
}

QWidget* SettingsDialog::buildSkinPage() {
    auto* page = new QWidget(m_tabs);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("启动时默认皮肤"), page));
    m_skin = new QComboBox(page);
    m_skin->setObjectName(QStringLiteral("ComboBox1"));
    m_skin->addItems(skinNames());
    row->addWidget(m_skin);
    row->addStretch();
    layout->addLayout(row);
    auto* previewBox = new QGroupBox(QStringLiteral("皮肤预览"), page);
    auto* previewLayout = new QVBoxLayout(previewBox);
    m_skinPreview = new QLabel(previewBox);
    m_skinPreview->setObjectName(QStringLiteral("skinPreview"));
    m_skinPreview->setAlignment(Qt::AlignCenter);
    m_skinPreview->setMinimumSize(260, 120);
    m_skinPreview->setFrameShape(QFrame::StyledPanel);
    previewLayout->addWidget(m_skinPreview);
    layout->addWidget(previewBox);
    layout->addStretch();
    // The preview follows every later change of the combo index.
    connect(m_skin, &QComboBox::currentIndexChanged, this, &SettingsDialog::showSkinPreview);
    return page;
}

void SettingsDialog::showSkinPreview(int index) {
    // Index 0 shows nothing; the others name the skin the reader starts in.
    m_skinPreview->setVisible(index > 0);
    m_skinPreview->setText(index > 0 ? skinNames().value(index) : QString());
}

// isHidden reflects setVisible(false) even before the dialog is on screen, whereas isVisible would
// be false for any page not currently shown.
QString SettingsDialog::skinPreviewText() const {
    return m_skinPreview->isHidden() ? QString() : m_skinPreview->text();
}

QRadioButton* SettingsDialog::modeButton(int mode) const {
    // Modes 1 to 3 map to m_modes[0] to m_modes[2]. Any other value, such as 0 or 4, gives null,
    // so fill then leaves the default normal mode checked.
    return mode >= 1 && mode <= 3 ? m_modes[mode - 1] : nullptr;
}

void SettingsDialog::fill() {
    const OpenDocument* open = m_window.document();
    m_modes[0]->setChecked(true);
    m_scrollSpeed->setText(QStringLiteral("25"));
    showSkinPreview(0);
    // With no open document it stops here, leaving the text fields empty and every option box
    // unchecked.
    if (!open) return;
    const Document& doc = open->document();
    const ExtensionBlock& x = doc.extension;
    m_title->setText(fromGbk(x.captionTitle()));
    m_status->setText(fromGbk(x.captionStatusLine()));
    if (!doc.description.empty())
        loadRtf(
            m_description->document(),
            std::string_view(reinterpret_cast<const char*>(doc.description.data()), doc.description.size()));
    // The modified flag is cleared whether or not RTF was loaded, so writeInto replaces the
    // description only when the user has edited it.
    m_description->document()->setModified(false);
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it)
        if (const DocumentOption* option = findDocumentOptionByControl(it.key().toStdString()))
            it.value()->setChecked(optionValue(doc, *option) != 0);
    m_scrollSpeed->setText(
        QString::number(scrollSpeedShown(x.data()[findDocumentOption("scroll-speed")->offset])));
    m_linkAddress->setText(fromGbk(doc.linkAddressList));
    // A stored picture is not loaded into the dialog: only the box is checked and a placeholder
    // name shown. m_backgroundPath stays empty, so writeInto keeps the stored picture.
    if (doc.backgroundPicture.present()) {
        m_background->setChecked(true);
        m_backgroundName->setText(QStringLiteral("(已有背景图片)"));
    }
    if (doc.titleBarPicture.present()) {
        m_titlePicture->setChecked(true);
        m_titlePictureName->setText(QStringLiteral("(已有标头图片)"));
    }
    if (QRadioButton* mode = modeButton(static_cast<int>(doc.openingMode))) mode->setChecked(true);
    m_noCopy->setChecked(doc.copyForbidden);
    const int skin = optionValue(doc, *findDocumentOption("startup-skin"));
    // A stored skin above 5 shows index 0; for example, a stored 7 shows 无皮肤.
    m_skin->setCurrentIndex(skin <= 5 ? skin : 0);
    // setCurrentIndex emits no signal when the index is unchanged, so the preview is refreshed
    // explicitly.
    showSkinPreview(m_skin->currentIndex());
}

void SettingsDialog::chooseBackgroundPicture(const QString& path) {
    const OpenDocument* open = m_window.document();
    // The path is remembered before the copy is made, so it is kept even when copying fails.
    replaceLine(m_window.workspace().pageOptionsList(), kBackgroundLine, utf8ToGbk(path.toStdString()));
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The copy in the run directory becomes the chosen background.
    const QString copy = open && !open->run().dir.empty()
                             ? qpath(open->run().dir / ("tvbkimage." + suffix.toStdString()))
                             : path;
    // With no run directory the chosen file itself is used. Otherwise the old copy is removed
    // first, because QFile::copy will not overwrite an existing file. If the copy fails, the
    // function returns and the previous selection stays.
    if (copy != path) {
        QFile::remove(copy);
        if (!QFile::copy(path, copy)) return;
    }
    m_backgroundPath = copy;
    // The format comes from the lowercased suffix: bmp gives 1, gif gives 3, and anything else
    // gives 2. For example, B.GIF gives suffix gif and format 3, and is copied as tvbkimage.gif.
    m_backgroundFormat = suffix == QLatin1String("bmp") ? 1 : suffix == QLatin1String("gif") ? 3 : 2;
    m_backgroundName->setText(QFileInfo(path).fileName());
    m_background->setChecked(true);
}

void SettingsDialog::chooseTitlePicture(const QString& path) {
    replaceLine(m_window.workspace().pageOptionsList(), kTitlePictureLine, utf8ToGbk(path.toStdString()));
    // The title picture is not copied; writeInto reads it from this path when 确定 is pressed.
    m_titlePicturePath = path;
    m_titlePictureName->setText(QFileInfo(path).fileName());
    m_titlePicture->setChecked(true);
}

// Called only from applySettings, after the typed texts have passed the GBK checks. It copies
// every widget into d.
void SettingsDialog::writeInto(Document& d) {
    ExtensionBlock& x = d.extension;
    // The title and status texts are composed into one caption. The header flag then follows
    // whether that caption is non-blank, so two empty fields clear it.
    d.extension.setCustomCaption(
        composeCaption(utf8ToGbk(m_title->text().toStdString()), utf8ToGbk(m_status->text().toStdString())));
    // The window follows the caption at once, not only after a save.
    d.header.setHasCustomCaption(x.customCaptionNonBlank());
    if (m_description->document()->isModified()) {
        const std::string rtf =
            m_description->document()->isEmpty() ? std::string() : rtfOf(m_description->document());
        d.description = Bytes(rtf.begin(), rtf.end());
    }
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it)
        if (const DocumentOption* option = findDocumentOptionByControl(it.key().toStdString()))
            setOptionValue(d, *option, it.value()->isChecked() ? 1 : 0);
    setOptionValue(d, *findDocumentOption("scroll-speed"),
                   scrollSpeedFromText(m_scrollSpeed->text().toStdString()));
    d.linkAddressList = utf8ToGbk(m_linkAddress->text().trimmed().toStdString());

    // Unchecked clears the picture. Checked with no newly chosen path keeps the stored picture.
    // Checked with a new path reads that file, and a failed read leaves the previous picture in
    // place.
    if (!m_background->isChecked()) {
        d.backgroundPicture = EmbeddedPicture{};
    } else if (!m_backgroundPath.isEmpty()) {
        try {
            d.backgroundPicture = EmbeddedPicture{m_backgroundFormat, readFile(fspath(m_backgroundPath))};
        } catch (const std::exception&) {
        }
    }
    if (!m_titlePicture->isChecked()) {
        d.titleBarPicture = EmbeddedPicture{};
    } else if (!m_titlePicturePath.isEmpty()) {
        // X+374: 1 JPG, 2 BMP, 3 GIF.
        const QString suffix = QFileInfo(m_titlePicturePath).suffix().toLower();
        // For example, title.BMP gives bmp and format 2, while logo.png falls through to 1.
        const uint8_t format = suffix == QLatin1String("bmp") ? 2 : suffix == QLatin1String("gif") ? 3 : 1;
        try {
            d.titleBarPicture = EmbeddedPicture{format, readFile(fspath(m_titlePicturePath))};
        } catch (const std::exception&) {
        }
    }

    for (int mode = 1; mode <= 3; ++mode)
        if (m_modes[mode - 1]->isChecked()) d.openingMode = static_cast<OpeningMode>(mode);
    d.copyForbidden = m_noCopy->isChecked();
    // A new mask key on every "确定"; the choices decode the same.
    redrawMenuMask(d, defaultRandom());
    m_cover->apply(d);
    // currentIndex is -1 only for an empty combo, and std::max turns that into 0.
    setOptionValue(d, *findDocumentOption("startup-skin"), std::max(m_skin->currentIndex(), 0));
    // An empty upgrade password field keeps the stored password.
    const std::string upgrade = utf8ToGbk(m_upgrade->documentPasswordEdit()->text().toStdString());
    if (!upgrade.empty()) d.passwords.upgrade = upgrade;
}

bool SettingsDialog::applySettings() {
    // The checks run in order and stop at the first failure, so at most one notice shows and
    // nothing is written until all of them pass.
    if (!fitsGbk(m_prompts, m_title->text(), "主窗口标题栏文字") ||
        !fitsGbk(m_prompts, m_status->text(), "文书提示信息") ||
        !fitsGbk(m_prompts, m_linkAddress->text(), "链接网址") || !m_cover->validate() ||
        !fitsGbk(m_prompts, m_upgrade->documentPasswordEdit()->text(), "升级密码"))
        return false;
    // With no open document nothing is written, yet the notice still shows and the dialog closes.
    if (m_window.document()) {
        try {
            m_window.controller().changeDocumentOptions([this](Document& d) { writeInto(d); });
        } catch (const EditRefused&) {
            // The document became read-only meanwhile: nothing is written.
        }
        const QString title = m_title->text();
        const QString status = m_status->text();
        // An empty field leaves the current window title or status line as it is.
        if (!title.isEmpty()) m_window.mainWindow().setWindowTitle(title);
        if (!status.isEmpty()) m_window.setStatusLine(status);
    }
    m_prompts.showNotice(kNotice, QStringLiteral("保存文件或生成可执行文件后，设置生效!"));
    accept();
    return true;
}

// The leading space belongs to each topic string. The skin page has no case of its own and gets
// the basic topic.
QString SettingsDialog::helpTopic() const {
    switch (m_tabs->currentIndex()) {
        case kOpening:
            return QStringLiteral(" 打开方式设置");
        case kPermissions:
            return QStringLiteral(" 权限设置");
        case kCover:
            return QStringLiteral(" 封面设计");
        case kUpgrade:
            return QStringLiteral(" 文书升级");
        default:
            return QStringLiteral(" 基本信息");
    }
}

void SettingsDialog::requestHelp() {
    // This only emits the signal; whatever handles helpRequested opens the help.
    Q_EMIT m_window.events().helpRequested(helpTopic());
}

void SettingsDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    // m_wasActive stays false until the dialog has been active once, so losing activation before
    // that does not reject it.
    if (isActiveWindow()) {
        m_wasActive = true;
        return;
    }
    // Clicking into the main window discards the choices, unless the cover
    // preview is showing. Message boxes and file dialogs are other windows.
    if (!m_wasActive || QApplication::activeWindow() != &m_window.mainWindow() || m_cover->previewWindow())
        return;
    reject();
}

void SettingsDialog::closeEvent(QCloseEvent* event) {
    // Closing the dialog first closes any cover preview that is still open.
    if (CoverWindow* preview = m_cover->previewWindow()) preview->close();
    QDialog::closeEvent(event);
}

}  // namespace tavlo
