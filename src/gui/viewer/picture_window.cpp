/*
 * Shows a picture page in its own window, with a centred button panel that is visible only when
 * editable and that forwards its button to backToMainWindowRequested. The window closes itself
 * once it loses activation after having been active. Its destructor removes the picture folder.
 */
#include "picture_window.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "browser_pane.h"

namespace tavlo {

PictureWindow::PictureWindow(const QString& pageFile, const QString& folder, bool editable, QWidget* parent)
    : QWidget(parent, Qt::Window), m_folder(folder) {
    setObjectName(QStringLiteral("TForm9"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("浏览图片"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pane = new BrowserPane(this);
    layout->addWidget(m_pane, 1);

    // The button panel: shown for the author only, the button centred.
    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 4, 4, 4);
    m_back = new QPushButton(QStringLiteral("在原窗口中打开图片"), panel);
    row->addStretch();
    row->addWidget(m_back);
    row->addStretch();
    panel->setVisible(editable);
    layout->addWidget(panel);
    connect(m_back, &QPushButton::clicked, this, &PictureWindow::backToMainWindowRequested);

    if (parent) {
        resize(parent->size() * 3 / 4);
        // Centred over the parent after the resize, so rect() already has the new size.
        move(parent->geometry().center() - rect().center());
    } else {
        resize(640, 480);
    }
    m_pane->loadFile(pageFile);
}

PictureWindow::~PictureWindow() {
    // The page goes before its files.
    delete m_pane;
    // An empty folder is skipped, since a QDir with an empty path names the current directory.
    if (!m_folder.isEmpty()) QDir(m_folder).removeRecursively();
}

void PictureWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) {
        // Deactivations before the window was first active, such as while it is still opening, do
        // not close it.
        m_wasActive = true;
    } else if (m_wasActive) {
        // Another window took over (the author clicked into the main window).
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

}  // namespace tavlo
