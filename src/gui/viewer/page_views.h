#pragma once
// The views of the page kinds. Rich text goes to RichEdit1; every other kind
// is written into the run folder and shown in the browser, converted first
// (Office) or handed to the desktop (compiled help, programs).

#include <QObject>
#include <QString>
#include <QTextEdit>
#include <memory>
#include <vector>

#include "browser_pane.h"
#include "workspace/workspace.h"
#include "page_view.h"
#include "platform_services.h"

namespace tavlo {

// Running numbers of the scratch names, one per family of pages.
struct ScratchCounters {
    int html = 0;
    int word = 0;
    int excel = 0;
    int powerPoint = 0;
};

// What a view needs from the window.
struct PageViewHost {
    QTextEdit* richEdit = nullptr;
    BrowserPane* browser = nullptr;
    ShellService* shell = nullptr;
    OfficeConverter* office = nullptr;
    UserPrompts* prompts = nullptr;
    ExtractedFiles* extracted = nullptr;
    ScratchCounters* counters = nullptr;
    // Brings the rich-text editor or the browser to the front.
    std::function<void(bool richText)> showWidget;
    // Progress of long work on a page (Office conversion); empty text = done.
    std::function<void(const QString& text)> progress;
};

// Writes bytes to path; false (and nothing shown) when that fails.
bool writePageFile(const QString& path, const QByteArray& bytes);
// A stored file name made safe to be a file name in the run folder.
QString safeStoredName(const QString& name);

std::vector<std::unique_ptr<PageView>> makePageViews(const PageViewHost& host);

// Kinds written by a newer version: the notice for them.
QString higherVersionText(const QString& versionText);

}  // namespace tavlo
