/*
 * Opens a picture entry in a window of its own instead of the main window. showApart fetches the
 * page, writes its picture bytes and a small HTML page into a newly numbered folder under the run
 * directory, and opens a PictureWindow on that page, closing any earlier one. Only one picture
 * window is tracked, and it is closed when the main window leaves the document. The window's
 * request to go back runs backToMainWindow, which clears the entry's apart marking through the
 * controller and selects the entry in the main window.
 */
#include "separate_pictures.h"

#include <QDir>
#include <QFile>

#include "common/file_io.h"
#include "page_templates.h"
#include "page_views.h"
#include "store/item_reader.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");

}  // namespace

SeparatePictures::SeparatePictures(WindowParts& window, MessageSink& prompts, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts) {
    // The window belongs to the document it shows.
    connect(&m_window.events(), &WindowEvents::leavingDocument, this, [this] {
        if (m_shown) m_shown->close();
    });
}

bool SeparatePictures::showApart(int index) {
    OpenDocument* doc = m_window.document();
    // Only entries marked apart (linkOffset -1) with a picture kind and a non-empty page qualify;
    // false leaves the entry to the main window.
    if (!doc || index < 0 || index >= doc->entryCount()) return false;
    const CatalogueEntry& entry = doc->session().catalogue().entry(static_cast<size_t>(index));
    const std::string extension(pictureExtension(entry.pageKind));
    if (entry.linkOffset != -1 || extension.empty() || entry.pageLength == 0) return false;
    PageData page;
    try {
        page = doc->fetchPage(index);
    } catch (const std::exception&) {
        // The main window shows the entry and reports what is wrong with it.
        return false;
    }
    // A folder of its own: the main window never removes these files, and
    // the window's files never replace the main window's.
    const QString folder =
        QString::fromStdString(pathToUtf8(doc->run().dir)) + QStringLiteral("/picwin%1").arg(++m_counter);
    // Each call takes a new counter value, so successive windows never share a folder or file
    // names: the third call on entry 5 writes picwin3/pic15.<extension> and
    // picwin3/findhtmtmp3.htm.
    const QString picture =
        folder + QStringLiteral("/pic1%1.%2").arg(index).arg(QString::fromStdString(extension));
    const QString html = folder + QStringLiteral("/findhtmtmp%1.htm").arg(m_counter);
    std::string pageText = picturePageHtml(static_cast<size_t>(index), extension);
    const DocumentController& controller = m_window.controller();
    const Document& document = controller.document();
    // A read-only document gets the reading-mode script, carrying its auto-scroll settings and
    // whether the document or this page bars copying.
    if (controller.readOnly())
        pageText +=
            readingModeScript(document.extension.doubleClickAutoScroll(),
                              document.extension.autoScrollSpeed(), document.copyForbidden || page.noCopy);
    if (!QDir().mkpath(folder) || !writePageFile(picture, page.bytes) ||
        !writePageFile(html, QByteArray::fromStdString(pageText))) {
        QDir(folder).removeRecursively();
        m_prompts.showNotice(kNotice, QStringLiteral("不能写出图片文件，图片无法显示!"));
        // The partly written folder is removed first; the entry is still one shown apart, so true
        // is returned after the notice.
        return true;
    }
    if (m_shown) m_shown->close();
    auto* window = new PictureWindow(html, folder, !controller.readOnly(), &m_window.mainWindow());
    connect(window, &PictureWindow::backToMainWindowRequested, this,
            [this, index] { backToMainWindow(index); });
    m_shown = window;
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

void SeparatePictures::backToMainWindow(int index) {
    OpenDocument* doc = m_window.document();
    // The picture window closes first, even when the index is no longer valid.
    if (m_shown) m_shown->close();
    if (!doc || index < 0 || index >= doc->entryCount()) return;
    const auto i = static_cast<size_t>(index);
    try {
        // Setting linkOffset to 0 drops the apart marking (-1), so the next choice of the entry
        // shows it in the main window; a throw ends in the notice below.
        doc->controller().editEntry("在原窗口中打开图片", i, [i](DocumentSession& session) {
            session.catalogue().entry(i).linkOffset = 0;
        });
    } catch (const std::exception&) {
        m_prompts.showNotice(kNotice, QStringLiteral("文书是只读的或正在保存，不能修改图片的显示方式。"));
        return;
    }
    m_window.selectEntry(index);
}

}  // namespace tavlo
