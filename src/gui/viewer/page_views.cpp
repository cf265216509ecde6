/*
 * Implements one PageView per family of page kinds, plus makePageViews, which hands them to the
 * window; each kind is accepted by at most one view, and BlankPageView accepts none. Rich text
 * goes into the shared QTextEdit. Every other view writes the page bytes into the run folder under
 * a scratch name, numbered through the ScratchCounters shared via PageViewHost, and shows the file
 * in the browser through BrowserFileView. Office pages are converted asynchronously, compiled help
 * and programs are handed to the shell, and HTML pages in reading mode get the reading script
 * appended.
 */
#include "page_views.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "common/gbk.h"
#include "page_templates.h"
#include "rich_text_bridge.h"
#include "steady_scroll_bar.h"
#include "store/item_reader.h"

namespace tavlo {

bool writePageFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Truncates, so a longer earlier file of the same name leaves no tail.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Succeeds only when every byte was written, which an empty array also satisfies.
    return f.write(bytes) == bytes.size();
}

QString safeStoredName(const QString& name) {
    // A name read from a document never leaves the run folder: only plain
    // characters survive.
    QString out;
    // For example "../a b" gives "___a_b". Letters and digits of any script are kept, so Chinese
    // names stay readable.
    for (QChar c : name.trimmed()) out += (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) ? c : QLatin1Char('_');
    // An empty or all-blank name still gives a usable file name.
    if (out.isEmpty()) out = QStringLiteral("page");
    return out;
}

QString higherVersionText(const QString& versionText) {
    return QString::fromStdString(newerVersionMessage(versionText.toStdString()));
}

namespace {

QString addReadingScript(const QString& file, const PageContext& ctx, bool noCopy) {
    // Runs only in reading mode, and for any path containing ".htm" in any letter case, so ".html"
    // matches as well.
    if (!ctx.readingMode || !file.contains(QLatin1String(".htm"), Qt::CaseInsensitive)) return file;
    // A page's own no-copy flag forbids copying even when the document allows it.
    const std::string script = readingModeScript(ctx.autoScroll, ctx.scrollSpeed, ctx.copyForbidden || noCopy);
    if (script.empty()) return file;
    QFile f(file);
    // The script goes after the page's last byte; a file that cannot be opened is left without it.
    if (f.open(QIODevice::Append)) f.write(script.data(), static_cast<qint64>(script.size()));
    return file;
}

class RichTextPageView : public PageView {
public:
    explicit RichTextPageView(const PageViewHost& host) : m_host(host) {
        // Pages of the same length leave the editor's bars as they were.
        if (host.richEdit) useSteadyScrollBars(host.richEdit);
    }
    bool accepts(uint8_t kind) const override { return kind == 0; }
    bool show(const PageData& page, const PageContext& ctx) override {
        QTextEdit* edit = m_host.richEdit;
        // Before the text goes in, so the new page is laid out once.
        edit->setLineWrapMode(page.wordWrapOff ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
        if (page.plainText)
            loadPlainTextPage(edit, page.bytes, page.textFormat);
        else
            loadRichTextPage(edit, page.bytes);
        setTextPageReadOnly(edit, ctx.readingMode);
        // Moves to the top and clears the modified flag, so loading the page does not count as an
        // edit.
        edit->moveCursor(QTextCursor::Start);
        edit->document()->setModified(false);
        // true brings the editor forward; the browser views pass false.
        m_host.showWidget(true);
        return true;
    }

private:
    PageViewHost m_host;
};

// Kinds shown by loading a file into the browser.
class BrowserFileView : public PageView {
public:
    explicit BrowserFileView(const PageViewHost& host) : m_host(host) {}

protected:
    void showFile(const QString& file) {
        // The notice of a previous page is hidden before the next file loads.
        m_host.browser->hideNotice();
        m_host.showWidget(false);
        m_host.browser->loadFile(file);
    }
    void showBlankWithNotice(const QString& text, const PageContext& ctx) {
        const QString blank = writeBlankPage(ctx);
        m_host.showWidget(false);
        m_host.browser->loadFile(blank);
        // The notice is shown after the blank page is loaded, over it.
        m_host.browser->showNotice(text);
    }
    static QString writeBlankPage(const PageContext& ctx) {
        const QString path = ctx.runFolder + QStringLiteral("htmblank.htm");
        // Written only when missing, so the page is built once per run folder and then reused with
        // the background it was first written with.
        if (!QFileInfo::exists(path)) {
            const std::string html = blankPageHtml(ctx.backgroundExtension.toStdString());
            writePageFile(path, QByteArray::fromStdString(html));
        }
        return path;
    }
    PageViewHost m_host;
};

class BlankPageView : public BrowserFileView {
public:
    using BrowserFileView::BrowserFileView;
    // Chosen by the window for entries without a page.
    bool accepts(uint8_t) const override { return false; }
    bool show(const PageData&, const PageContext& ctx) override {
        showFile(writeBlankPage(ctx));
        return true;
    }
};

class WebPageView : public BrowserFileView {
public:
    using BrowserFileView::BrowserFileView;
    bool accepts(uint8_t kind) const override { return kind == 1 || kind == 10; }
    bool show(const PageData& page, const PageContext& ctx) override {
        QString file;
        if (page.kind == 1) {
            // Kind 1 is written as an MHT file under a new number each time: htmtmp1.mht,
            // htmtmp2.mht and so on.
            file = ctx.runFolder + QStringLiteral("htmtmp%1.mht").arg(++m_host.counters->html);
            if (!writePageFile(file, page.bytes)) return false;
        } else {
            // Kind 10 is a packed folder; without an unpacker, or when it yields no page file,
            // nothing is shown.
            if (!ctx.unpackFolder) return false;
            file = ctx.unpackFolder(page.bytes, ctx.runFolder);
            if (file.isEmpty()) return false;
            // The background picture and the reading script are applied only to unpacked pages,
            // not to kind 1.
            if (!ctx.backgroundExtension.isEmpty()) applyBackground(file, ctx);
            addReadingScript(file, ctx, page.noCopy);
        }
        showFile(file);
        return true;
    }

private:
    // Rewrites the page's body tag and writes the file back only when it changed; a page that
    // cannot be read is left alone.
    static void applyBackground(const QString& file, const PageContext& ctx) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return;
        const QByteArray html = f.readAll();
        f.close();
        const QDir folder = QFileInfo(file).dir();
        const std::string out =
            applyBackgroundPicture(html.toStdString(), ctx.backgroundExtension.toStdString(),
                                   [&](const std::string& name) {
                                       // The name comes from the page's GBK bytes and is turned
                                       // into UTF-8 before the folder is asked for it.
                                       return folder.exists(QString::fromStdString(gbkToUtf8(name)));
                                   });
        if (out != html.toStdString()) writePageFile(file, QByteArray::fromStdString(out));
    }
};

class PicturePageView : public BrowserFileView {
public:
    using BrowserFileView::BrowserFileView;
    bool accepts(uint8_t kind) const override { return !pictureExtension(kind).empty(); }
    bool show(const PageData& page, const PageContext& ctx) override {
        std::string ext(pictureExtension(page.kind));
        QByteArray bytes = page.bytes;
        if (ext == "tif") {
            // The browser shows no TIFF: the picture goes to it as PNG.
            // One it cannot read stays as it is (a broken-picture mark).
            if (const QImage image = QImage::fromData(page.bytes); !image.isNull()) {
                // The buffer writes into bytes, cleared first so only the PNG data remains. When
                // saving fails, the original bytes and the "tif" extension are kept.
                QBuffer png(&bytes);
                bytes.clear();
                png.open(QIODevice::WriteOnly);
                if (image.save(&png, "PNG")) ext = "png";
                else bytes = page.bytes;
            }
        }
        // Named from the page index: index 7 as a JPEG gives "pic17.jpg".
        const QString picture =
            ctx.runFolder + QStringLiteral("pic1%1.%2").arg(page.index).arg(QString::fromStdString(ext));
        if (!writePageFile(picture, bytes)) return false;
        const QString html = ctx.runFolder + QStringLiteral("findhtmtmp%1.htm").arg(++m_host.counters->html);
        // The HTML page is built from the same index and extension as the picture's name. Its
        // ".htm" name lets the reading script apply.
        if (!writePageFile(html, QByteArray::fromStdString(picturePageHtml(static_cast<size_t>(page.index), ext)))) return false;
        addReadingScript(html, ctx, page.noCopy);
        showFile(html);
        return true;
    }
};

class PdfPageView : public BrowserFileView {
public:
    using BrowserFileView::BrowserFileView;
    bool accepts(uint8_t kind) const override { return kind == 4; }
    bool show(const PageData& page, const PageContext& ctx) override {
        // The same stored name always maps to the same file, which is overwritten.
        const QString file = ctx.runFolder + safeStoredName(page.fileName) + QStringLiteral(".pdf");
        if (!writePageFile(file, page.bytes)) return false;
        showFile(file);
        return true;
    }
};

// Word, Excel and PowerPoint: converted to PDF by the office converter, so
// the browser's PDF viewer shows them.
class OfficePageView : public BrowserFileView {
public:
    using BrowserFileView::BrowserFileView;
    bool accepts(uint8_t kind) const override { return kind == 2 || kind == 3 || kind == 7; }
    bool show(const PageData& page, const PageContext& ctx) override {
        // With no converter, a blank page with the notice is shown and true is returned, since
        // something is on screen.
        if (!m_host.office || !m_host.office->isAvailable()) {
            showBlankWithNotice(missingNotice(page.kind), ctx);
            return true;
        }
        QString file;
        // Each Office family has its own counter, so tmp1.doc, tmp1.xls and tmppp1.ppt can exist
        // together.
        if (page.kind == 2)
            file = ctx.runFolder + QStringLiteral("tmp%1.doc").arg(++m_host.counters->word);
        else if (page.kind == 3)
            file = ctx.runFolder + QStringLiteral("tmp%1.xls").arg(++m_host.counters->excel);
        else
            file = ctx.runFolder + QStringLiteral("tmppp%1.ppt").arg(++m_host.counters->powerPoint);
        if (!writePageFile(file, page.bytes)) return false;
        // Only files that look like an Office or RTF document are converted:
        // the converter turns any bytes into a page of garbage text.
        if (!looksLikeOfficeFile(page.bytes, page.kind)) {
            showBlankWithNotice(page.kind == 7 ? QStringLiteral("该文档不是有效的PowerPoint格式文档!")
                                               : QStringLiteral("该文档不是有效的Word格式或EXCEL格式文档!\n如果双击能打开该文档！"
                                                                "请把该错误、windows版本、office版本告诉给作者"),
                                ctx);
            return true;
        }
        showBlankWithNotice(QStringLiteral("正在转换文档，请稍候..."), ctx);
        if (m_host.progress) m_host.progress(QStringLiteral("正在转换文档..."));
        // Each conversion takes the next ticket. A result that arrives after another Office page
        // has started sees a larger m_ticket and is dropped: if page A gets 1 and page B gets 2,
        // A's late output is ignored.
        const int ticket = ++m_ticket;
        BrowserPane* browser = m_host.browser;
        // The browser pointer and the progress callback are copied into the callback instead of
        // being read through this view's host.
        auto progress = m_host.progress;
        int* current = &m_ticket;
        m_host.office->convert(file, ctx.runFolder,
                               [browser, progress, ticket, current](const QString& output, const QString& error) {
                                   // Progress is cleared with empty text for every finished
                                   // conversion, stale or not.
                                   if (progress) progress({});
                                   if (ticket != *current) return;  // another page was chosen meanwhile
                                   if (output.isEmpty()) {
                                       // The failure notice goes over the blank page already
                                       // loaded for the conversion.
                                       browser->showNotice(QStringLiteral("文档转换失败: ") + error);
                                       return;
                                   }
                                   browser->hideNotice();
                                   browser->loadFile(output);
                               });
        return true;
    }
    static QString missingNotice(uint8_t kind) {
        if (kind == 2) return QStringLiteral("本机未安装Word软件,不能显示Word文档!");
        if (kind == 3) return QStringLiteral("本机未安装Excel软件,不能显示Excel文档!");
        return QStringLiteral("本机未安装powerpoint软件,不能显示幻灯片文档!");
    }
    // A compound file (its signature and eight zero bytes sum to 1245), an
    // Office Open XML package (a zip), or for Word and Excel RTF.
    static bool looksLikeOfficeFile(const QByteArray& bytes, uint8_t kind) {
        // Only the first 16 bytes are looked at; for kind 7 an RTF header does not count.
        const QByteArray head = bytes.left(16);
        int sum = 0;
        for (char c : head) sum += static_cast<unsigned char>(c);
        return sum == 1245 || head.startsWith("PK") || (kind != 7 && head.startsWith("{\\rtf"));
    }

private:
    int m_ticket = 0;
};

// Compiled help and programs open in the desktop's own application.
class ExternalPageView : public BrowserFileView {
public:
    using BrowserFileView::BrowserFileView;
    bool accepts(uint8_t kind) const override { return kind == 5 || kind == 6; }
    bool show(const PageData& page, const PageContext& ctx) override {
        const QString file = ctx.runFolder + safeStoredName(page.fileName) +
                             (page.kind == 5 ? QStringLiteral(".chm") : QStringLiteral(".exe"));
        // Already handed out in this run: the same file is opened again.
        const bool known = QFileInfo::exists(file);
        if (!known) {
            if (!writePageFile(file, page.bytes)) return false;
            // Remembered so the file is removed at exit; the desktop opener
            // gives no owner to watch.
            m_host.extracted->add(QDir(ctx.workspaceRoot).relativeFilePath(file).toStdString(), 0);
        }
        // The verdict comes when the desktop's opener has exited; the page
        // area stays as it is meanwhile.
        UserPrompts* prompts = m_host.prompts;
        // The callback captures only the prompts pointer; on success nothing is shown.
        m_host.shell->openAndReport(file, [prompts](bool ok) {
            if (!ok) prompts->showNotice(QStringLiteral("提示"), QStringLiteral("可执行文件出现错误，不能打开!"));
        });
        return true;
    }
};

class FlashPageView : public BrowserFileView {
public:
    using BrowserFileView::BrowserFileView;
    bool accepts(uint8_t kind) const override { return kind == 13; }
    bool show(const PageData&, const PageContext& ctx) override {
        showBlankWithNotice(QStringLiteral("本机没有Flash播放器，不能显示Flash动画!"), ctx);
        return true;
    }
};

}  // namespace

// Every kind goes to at most one of these views, so their order matters only for BlankPageView,
// which accepts none.
std::vector<std::unique_ptr<PageView>> makePageViews(const PageViewHost& host) {
    std::vector<std::unique_ptr<PageView>> views;
    views.push_back(std::make_unique<RichTextPageView>(host));
    views.push_back(std::make_unique<WebPageView>(host));
    views.push_back(std::make_unique<PicturePageView>(host));
    views.push_back(std::make_unique<PdfPageView>(host));
    views.push_back(std::make_unique<OfficePageView>(host));
    views.push_back(std::make_unique<ExternalPageView>(host));
    views.push_back(std::make_unique<FlashPageView>(host));
    views.push_back(std::make_unique<BlankPageView>(host));  // last: the window's blank page
    return views;
}

}  // namespace tavlo
