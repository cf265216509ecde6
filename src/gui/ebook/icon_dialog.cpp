/*
 * Replaces the icon of an existing e-book program and writes the result beside it. The author
 * picks a target executable, and its current icon is read and shown. The author then picks an
 * ".ico" file or any file that carries an icon; its image bytes are kept in m_newIcon and
 * previewed. On confirm, replaceIcon writes those bytes to a scratch "gficon.ico", runs
 * converticon in the background to produce "Result.exe" in the target's folder, deletes the
 * scratch file and shows the result text. chooseIcon also remembers the chosen icon's path in one
 * line of the page options list.
 */
#include "icon_dialog.h"

#include <QFileInfo>

#include "pending_messages.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "background_work.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "package/program_icon.h"
#include "qt_text.h"
#include "settings/line_file.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
// Line of the "tdkinipz" list that remembers the last icon file.
constexpr int kIconPathLine = 6;

// Both previews (the target's current icon and the new one) use this fixed 40x40 centred, framed
// box, so the layout does not shift when a pixmap is set or cleared.
QLabel* iconBox(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedSize(40, 40);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    return label;
}

// The bytes are decoded as ICO. When decoding fails, for example on empty or non-icon data, the
// label gets an empty pixmap, so an earlier image is cleared rather than left showing.
void showIcon(QLabel* label, ByteView image) {
    QImage icon;
    icon.loadFromData(image.data(), static_cast<int>(image.size()), "ICO");
    label->setPixmap(icon.isNull() ? QPixmap() : QPixmap::fromImage(icon));
}

}  // namespace

IconDialog::IconDialog(WindowParts& window, UserPrompts& prompts)
    : QDialog(&window.mainWindow()), m_window(window), m_prompts(prompts) {
    setObjectName(QStringLiteral("Ticonf"));
    setWindowTitle(QStringLiteral("更换图标"));

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("要更换图标的Tavlo文书文件："), this), 0, 0, 1, 3);
    m_target = new QLineEdit(this);
    m_target->setObjectName(QStringLiteral("Edit2"));
    m_target->setMinimumWidth(320);
    auto* browse = new QPushButton(QStringLiteral("浏览"), this);
    browse->setObjectName(QStringLiteral("Button3"));
    grid->addWidget(m_target, 1, 0, 1, 2);
    grid->addWidget(browse, 1, 2);

    auto* icons = new QHBoxLayout;
    m_current = iconBox(this, "Image2");
    m_preview = iconBox(this, "Image1");
    auto* import = new QPushButton(QStringLiteral("导入图标"), this);
    import->setObjectName(QStringLiteral("Button2"));
    icons->addWidget(new QLabel(QStringLiteral("原文件图标"), this));
    icons->addWidget(m_current);
    icons->addSpacing(24);
    icons->addWidget(new QLabel(QStringLiteral("更换成图标"), this));
    icons->addWidget(m_preview);
    icons->addWidget(import);
    icons->addStretch();
    grid->addLayout(icons, 2, 0, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("保存为："), this), 3, 0);
    m_result = new QLineEdit(this);
    m_result->setObjectName(QStringLiteral("Edit1"));
    // Only replaceIcon fills this field, with the converter's result text; the author cannot type
    // into it.
    m_result->setReadOnly(true);
    grid->addWidget(m_result, 3, 1, 1, 2);
    layout->addLayout(grid);

    auto* help = new QGroupBox(QStringLiteral("使用说明"), this);
    auto* helpLayout = new QVBoxLayout(help);
    helpLayout->addWidget(new QLabel(QStringLiteral("1、图标格式：大小32*32 16色"), help));
    helpLayout->addWidget(new QLabel(QStringLiteral("2、适用Tavlo文书4.5版以上的可执行文件"), help));
    helpLayout->addWidget(
        new QLabel(QStringLiteral("3、更多图书图标可到 https://icon-icons.com 下载"), help));
    layout->addWidget(help);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("Button4"));
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(browse, &QPushButton::clicked, this, &IconDialog::chooseTarget);
    connect(import, &QPushButton::clicked, this, &IconDialog::chooseIcon);
    connect(ok, &QPushButton::clicked, this, [this] { replaceIcon(); });
    // Closing only closes the dialog object: the target text and m_newIcon remain set if the same
    // dialog is shown again.
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

void IconDialog::chooseTarget() {
    const QString path = m_prompts.openFileName(QStringLiteral("选择打开的可执行文件"),
                                                QStringLiteral("EXE files (*.exe)|*.EXE"), QString());
    if (!path.isEmpty()) setTarget(path);
}

// The old result and current-icon preview are cleared first, so a target with no readable icon
// shows an empty box instead of the previous file's icon.
void IconDialog::setTarget(const QString& path) {
    m_target->setText(path);
    m_result->clear();
    m_current->setPixmap(QPixmap());
    if (const auto icon = readProgramIcon(fspath(path))) showIcon(m_current, *icon);
}

void IconDialog::chooseIcon() {
    const fs::path list = m_window.workspace().pageOptionsList();
    QString folder;
    // The remembered path is stored in GBK. It is offered as the dialog's starting location only
    // when the line reads, is non-empty and still names an existing file or folder.
    const LineFileResult remembered = readLine(list, kIconPathLine);
    if (remembered.ok() && !remembered.line.empty()) {
        const QString last = QString::fromStdString(gbkToUtf8(remembered.line));
        if (QFileInfo::exists(last)) folder = last;
    }
    const QString path = m_prompts.openFileName(
        QStringLiteral("选择图标"),
        QStringLiteral("All file (*.*)|*.*|图标文件 (*.ico)|*.ICO|EXE file (*.exe)|*.EXE"), folder);
    if (path.isEmpty()) return;
    // Remembered only when the list (GBK) can hold the path as it is.
    try {
        // When the path cannot be encoded in GBK, the old remembered line stays and the icon is
        // still loaded below.
        replaceLine(list, kIconPathLine, utf8ToGbkChecked(path.toStdString()));
    } catch (const GbkUnrepresentable&) {
    }
    loadIcon(path);
}

bool IconDialog::loadIcon(const QString& path) {
    try {
        // Any path containing ".ico" anywhere, in any letter case, is read whole as an icon file.
        // Every other path is searched for an icon resource.
        if (path.toLower().contains(QStringLiteral(".ico"))) {
            m_newIcon = readFile(fspath(path));
        } else {
            // The first icon resource of the file is used. A file without one leaves m_newIcon and
            // the preview unchanged and shows a notice.
            const auto icon = firstProgramIcon(fspath(path));
            if (!icon) {
                m_prompts.showNotice(kNotice, QStringLiteral("该文件没有图标!"));
                return false;
            }
            m_newIcon = icon->image;
        }
    } catch (const std::exception& e) {
        m_prompts.showNotice(kNotice, PendingMessages::failureText(QStringLiteral("读取图标"), e));
        return false;
    }
    showIcon(m_preview, m_newIcon);
    return true;
}

// Uses the open document's run directory when there is one and it is not empty; otherwise it uses
// the workspace root.
fs::path IconDialog::scratchFolder() const {
    if (const OpenDocument* doc = m_window.document(); doc && !doc->run().dir.empty()) return doc->run().dir;
    return m_window.workspace().root();
}

QString IconDialog::replaceIcon() {
    m_result->clear();
    const QString target = m_target->text().trimmed();
    if (target.isEmpty()) {
        m_prompts.showNotice(kNotice, QStringLiteral("目标文件不能为空!"));
        return {};
    }
    // The scratch name is fixed, so every run overwrites the same file in the scratch folder.
    const fs::path iconFile = scratchFolder() / "gficon.ico";
    const fs::path executable = fspath(target);
    ConvertIconResult result;
    try {
        // The lambda captures locals by reference. This holds because runInBackground returns the
        // lambda's result before replaceIcon continues.
        result = runInBackground<ConvertIconResult>(this, QStringLiteral("正在更换图标..."), [&] {
            // Creating the folder first lets a run directory that does not exist on disk yet still
            // receive the scratch icon.
            fs::create_directories(iconFile.parent_path());
            writeFile(iconFile, m_newIcon);
            return converticon(iconFile, executable, executable.parent_path() / "Result.exe");
        });
    } catch (const std::exception&) {
        // An exception leaves message empty, so no notice is shown; only the Error status's result
        // text reaches m_result.
        result.status = ConvertIconStatus::Error;
    }
    // Removal reports through ec, so a scratch file that is missing or cannot be deleted does not
    // throw after the work has finished.
    std::error_code ec;
    fs::remove(iconFile, ec);
    if (!result.message.empty()) m_prompts.showNotice(kNotice, QString::fromStdString(result.message));
    const QString text = QString::fromStdString(result.resultText());
    m_result->setText(text);
    return text;
}

QString IconDialog::resultText() const {
    return m_result->text();
}

}  // namespace tavlo
