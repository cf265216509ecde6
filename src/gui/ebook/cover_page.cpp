/*
 * Builds the cover tab of the e-book settings: a choice between no cover, a picture or text, with
 * a picture preview and import button, a text memo, two delay fields and a size box. The
 * constructor fills the widgets from the open document's cover and extension block. importPicture
 * and choosePicture keep the picture path and record it in the options list, and preview drives a
 * lazily created CoverWindow from the current field values. validate checks that the text can be
 * stored as GBK, and apply writes the chosen cover, delays and size back into a Document.
 */
#include "cover_page.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/file_io.h"
#include "common/gbk.h"
#include "cover_window.h"
#include "qt_text.h"
#include "settings/line_file.h"
#include "store/document_options.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
// Line of the "tdkinipz" list that remembers the last cover picture.
constexpr int kCoverPictureLine = 3;

// X+341: 0 BMP, 1 JPG, 3 GIF, by the file name.
uint8_t coverFormatOf(const QString& path) {
    // The extension is looked for anywhere in the lowered name and GIF is tested first, so
    // "photo.JPEG" gives 1 and a name without .gif, .jpg or .jpeg gives 0.
    const QString lower = path.toLower();
    if (lower.contains(QLatin1String(".gif"))) return 3;
    if (lower.contains(QLatin1String(".jpg")) || lower.contains(QLatin1String(".jpeg"))) return 1;
    return 0;
}

// Edit1 and Edit2 select their whole text when clicked.
class SelectOnClick : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        return false;
    }
};

QLineEdit* numberEdit(QWidget* parent, const char* name, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    // One-character fields get 28 pixels and longer ones 60; maxLength also caps what can be
    // typed.
    edit->setFixedWidth(maxLength == 1 ? 28 : 60);
    return edit;
}

}  // namespace

CoverPage::CoverPage(WindowParts& window, UserPrompts& prompts, QWidget* parent)
    : QWidget(parent), m_window(window), m_prompts(prompts) {
    setObjectName(QStringLiteral("coverPage"));
    auto* layout = new QVBoxLayout(this);

    auto* kinds = new QHBoxLayout;
    m_none = new QRadioButton(QStringLiteral("不显示封面"), this);
    m_none->setObjectName(QStringLiteral("RadioButton12"));
    m_picture = new QRadioButton(QStringLiteral("启动图片设计"), this);
    m_picture->setObjectName(QStringLiteral("RadioButton7"));
    m_text = new QRadioButton(QStringLiteral("显示文字(网址可直接进行链接)"), this);
    m_text->setObjectName(QStringLiteral("RadioButton6"));
    auto* group = new QButtonGroup(this);
    for (QRadioButton* b : {m_none, m_picture, m_text}) {
        group->addButton(b);
        kinds->addWidget(b);
    }
    kinds->addStretch();
    layout->addLayout(kinds);

    auto* content = new QHBoxLayout;
    auto* pictureBox = new QGroupBox(QStringLiteral("封面图片"), this);
    auto* pictureLayout = new QVBoxLayout(pictureBox);
    m_pictureView = new QLabel(pictureBox);
    m_pictureView->setObjectName(QStringLiteral("Image1"));
    m_pictureView->setFixedSize(200, 150);
    m_pictureView->setAlignment(Qt::AlignCenter);
    m_pictureView->setFrameShape(QFrame::StyledPanel);
    pictureLayout->addWidget(m_pictureView);
    auto* import = new QPushButton(QStringLiteral("导入图片"), pictureBox);
    import->setObjectName(QStringLiteral("ColorButton1"));
    pictureLayout->addWidget(import);
    content->addWidget(pictureBox);
    auto* textBox = new QGroupBox(QStringLiteral("封面文字"), this);
    auto* textLayout = new QVBoxLayout(textBox);
    m_memo = new QPlainTextEdit(textBox);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    textLayout->addWidget(m_memo);
    content->addWidget(textBox, 1);
    layout->addLayout(content);

    auto* times = new QHBoxLayout;
    m_clickDelay = numberEdit(this, "Edit1", 1);
    m_closeDelay = numberEdit(this, "Edit2", 1);
    auto* selecting = new SelectOnClick(this);
    m_clickDelay->installEventFilter(selecting);
    m_closeDelay->installEventFilter(selecting);
    times->addWidget(m_clickDelay);
    times->addWidget(new QLabel(QStringLiteral("秒可点击进入"), this));
    times->addSpacing(16);
    times->addWidget(new QLabel(QStringLiteral("等待"), this));
    times->addWidget(m_closeDelay);
    times->addWidget(new QLabel(QStringLiteral("秒自动进入"), this));
    times->addStretch();
    layout->addLayout(times);

    auto* sizeBox = new QGroupBox(QStringLiteral("指定封面大小"), this);
    auto* sizeLayout = new QHBoxLayout(sizeBox);
    m_width = numberEdit(sizeBox, "Edit13", 5);
    m_height = numberEdit(sizeBox, "Edit14", 5);
    sizeLayout->addWidget(new QLabel(QStringLiteral("宽度："), sizeBox));
    sizeLayout->addWidget(m_width);
    sizeLayout->addWidget(new QLabel(QStringLiteral("高度："), sizeBox));
    sizeLayout->addWidget(m_height);
    sizeLayout->addWidget(new QLabel(QStringLiteral("(0为图片原大小)"), sizeBox));
    sizeLayout->addStretch();
    auto* previewButton = new QPushButton(QStringLiteral("封面预览"), sizeBox);
    previewButton->setObjectName(QStringLiteral("ColorButton2"));
    sizeLayout->addWidget(previewButton);
    layout->addWidget(sizeBox);
    layout->addStretch();

    connect(import, &QPushButton::clicked, this, &CoverPage::importPicture);
    connect(previewButton, &QPushButton::clicked, this, [this] { preview(); });

    // Filled from the document: its cover, delays and size.
    m_none->setChecked(true);
    // These defaults stay when no document is open, and the stored values below replace them only
    // when above zero, so a stored 0 delay shows as 1 and 4.
    m_clickDelay->setText(QStringLiteral("1"));
    m_closeDelay->setText(QStringLiteral("4"));
    m_width->setText(QStringLiteral("0"));
    m_height->setText(QStringLiteral("0"));
    const OpenDocument* open = m_window.document();
    if (!open) return;
    const Document& doc = open->document();
    const ExtensionBlock& x = doc.extension;
    if (x.coverClickSecondsRaw() > 0) m_clickDelay->setText(QString::number(x.coverClickSecondsRaw()));
    if (x.coverAutoSecondsRaw() > 0) m_closeDelay->setText(QString::number(x.coverAutoSecondsRaw()));
    if (x.coverWidth() > 0) m_width->setText(QString::number(x.coverWidth()));
    if (x.coverHeight() > 0) m_height->setText(QString::number(x.coverHeight()));
    // A picture is shown only when the document has cover bytes and a run directory to hold the
    // file.
    if (doc.cover.type == CoverType::Picture && !doc.cover.bytes.empty() && !open->run().dir.empty()) {
        // The cover file in the run directory, as opening leaves it.
        const fs::path file = open->run().dir / doc.cover.pictureFileName();
        std::error_code ec;
        // A missing file is written from the document's bytes; a failed write is ignored and
        // leaves the file absent, so the check below keeps the picture radio unchecked and the
        // page stays on no cover.
        if (!fs::exists(file, ec)) {
            try {
                writeFile(file, doc.cover.bytes);
            } catch (const std::exception&) {
            }
        }
        if (fs::exists(file, ec)) {
            m_picturePath = qpath(file);
            m_picture->setChecked(true);
            showPicture();
        }
    } else if (doc.cover.type == CoverType::Text && !doc.cover.bytes.empty()) {
        // The stored cover text is GBK bytes, converted to UTF-8 for the memo.
        m_memo->setPlainText(
            QString::fromStdString(gbkToUtf8(std::string(doc.cover.bytes.begin(), doc.cover.bytes.end()))));
        m_text->setChecked(true);
    }
}

void CoverPage::showPicture() {
    const QPixmap picture(m_picturePath);
    // An unreadable file gives a null pixmap, which clears the label instead of keeping the last
    // picture; otherwise the picture is shrunk to the 200 by 150 label, keeping its proportions.
    m_pictureView->setPixmap(picture.isNull() ? QPixmap()
                                              : picture.scaled(m_pictureView->size(), Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation));
}

void CoverPage::importPicture() {
    const QString path = m_prompts.openFileName(
        QStringLiteral("选择图片"),
        QStringLiteral(
            "All (*.bmp,*.jpg,*.gif)|*.bmp;*.jpg;*.gif|BMP位图 (*.bmp)|*.BMP|JPEG图 (*.jpg)|*.jpg|GIF图 "
            "(*.gif)|*.gif"),
        QString());
    // An empty path means the dialog was cancelled, so nothing changes.
    if (!path.isEmpty()) choosePicture(path);
}

void CoverPage::choosePicture(const QString& path) {
    // The path is kept as typed: file names here are case-sensitive.
    m_picturePath = path;
    showPicture();
    m_picture->setChecked(true);
    // The path is converted to GBK before it replaces that line of the page options list.
    replaceLine(m_window.workspace().pageOptionsList(), kCoverPictureLine, utf8ToGbk(path.toStdString()));
}

CoverWindow* CoverPage::preview() {
    // Picture mode counts only if a path is set and the file still exists; text mode needs only
    // its radio, even with an empty memo.
    const bool picture =
        m_picture->isChecked() && !m_picturePath.isEmpty() && QFileInfo::exists(m_picturePath);
    if (!m_text->isChecked() && !picture) {
        m_prompts.showNotice(kNotice, QStringLiteral("必须先导入启动封面图片或设置显示文字!!"));
        return nullptr;
    }
    // The window is created once and reused, so its signals are connected only on the first
    // preview.
    if (!m_preview) {
        m_preview = new CoverWindow(true);
        connect(m_preview, &CoverWindow::previewEnded, this, &CoverPage::previewEnded);
        connect(m_preview, &CoverWindow::addressClicked, this,
                [](const QUrl& url) { QDesktopServices::openUrl(url); });
    }
    // Text is shown when its radio is checked; otherwise the picture check above has already
    // passed.
    if (m_text->isChecked())
        m_preview->showText(m_memo->toPlainText());
    else
        m_preview->showPicture(m_picturePath);
    // The size and delay fields go through the same parsers as apply, with 1 and 3 as the second
    // argument for the two delays, so the preview follows what saving would store.
    m_preview->setCoverSize(coverSizeFromText(m_width->text().toStdString()),
                            coverSizeFromText(m_height->text().toStdString()));
    m_preview->setDelays(coverTimerMs(coverSecondsFromText(m_clickDelay->text().toStdString(), 1)),
                         coverTimerMs(coverSecondsFromText(m_closeDelay->text().toStdString(), 3)));
    m_preview->start();
    return m_preview;
}

bool CoverPage::validate() {
    // Only text needs checking: picture and no-cover modes always pass.
    if (!m_text->isChecked()) return true;
    try {
        // The converted string is thrown away; the call is made for the GbkUnrepresentable it
        // throws, whose message names the field.
        utf8ToGbkChecked(m_memo->toPlainText().toStdString());
        return true;
    } catch (const GbkUnrepresentable& e) {
        m_prompts.showNotice(kNotice, QString::fromStdString(e.messageFor("封面文字")));
        return false;
    }
}

void CoverPage::apply(Document& d) {
    ExtensionBlock& x = d.extension;
    bool coverSet = false;
    // A read that throws or an empty file leaves coverSet false, so the cover is reset below.
    if (m_picture->isChecked() && !m_picturePath.isEmpty()) {
        try {
            d.cover.bytes = readFile(fspath(m_picturePath));
            d.cover.type = CoverType::Picture;
            d.cover.pictureFormat = coverFormatOf(m_picturePath);
            coverSet = !d.cover.bytes.empty();
        } catch (const std::exception&) {
        }
    } else if (m_text->isChecked()) {
        const QString text = m_memo->toPlainText();
        // Text of only whitespace counts as no cover.
        if (!text.trimmed().isEmpty()) {
            const std::string gbkText = utf8ToGbk(text.toStdString());
            d.cover.bytes = Bytes(gbkText.begin(), gbkText.end());
            d.cover.type = CoverType::Text;
            d.cover.pictureFormat = 0;
            coverSet = true;
            // "tmpqd.txt" in the run directory is the cover file.
            if (const OpenDocument* open = m_window.document(); open && !open->run().dir.empty()) {
                try {
                    // A failed write is ignored; the document still gets the text.
                    writeFile(open->run().dir / "tmpqd.txt", d.cover.bytes);
                } catch (const std::exception&) {
                }
            }
        }
    }
    // Resetting to Cover{} drops bytes left from an earlier cover, so choosing no cover or failing
    // a read never keeps old data, and the type and format written next match that empty cover.
    if (!coverSet) d.cover = Cover{};
    x.setCoverType(static_cast<uint8_t>(d.cover.type));
    x.setCoverPictureFormat(d.cover.pictureFormat);
    // Delays are written only with a cover, so without one the stored delays keep their earlier
    // values, while width and height below are always written.
    if (coverSet) {
        x.setCoverClickSeconds(coverSecondsFromText(m_clickDelay->text().toStdString(), 1));
        x.setCoverAutoSeconds(coverSecondsFromText(m_closeDelay->text().toStdString(), 3));
    }
    x.setCoverWidth(coverSizeFromText(m_width->text().toStdString()));
    x.setCoverHeight(coverSizeFromText(m_height->text().toStdString()));
}

}  // namespace tavlo
