#include "edited_page.h"

#include <QAction>

#include "tform1.h"

namespace tavlo {

void storeEditedPage(TForm1& window) {
    // The editing part's "确认修改文档(&W)", when it is installed.
    QAction* commit = window.actions().action(QStringLiteral("page.commit"));
    if (commit && commit->isEnabled()) commit->trigger();
    if (OpenDocument* doc = window.document()) doc->session().flushPage();
}

}  // namespace tavlo
