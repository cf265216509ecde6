#include "reading_view.h"

#include <QWidget>

#include "window_parts.h"

namespace tavlo {

void enterReadingView(WindowParts& window) {
    if (QTextEdit* edit = window.richEdit()) edit->setReadOnly(true);
    // The page buttons and the formatting bar, when editing is installed.
    for (const char* name : {"Panel6", "Panel20"}) {
        if (auto* bar = window.mainWindow().findChild<QWidget*>(QLatin1String(name))) bar->hide();
    }
}

}  // namespace tavlo
