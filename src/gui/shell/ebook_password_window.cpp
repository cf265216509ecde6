#include "ebook_password_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace tavlo {

EbookPasswordWindow::EbookPasswordWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("ebookPasswordWindow"));
    // Nothing of the e-book may be used before its password is given.
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_panel = new PasswordPanel(this);
    layout->addWidget(m_panel);
    connect(m_panel, &PasswordPanel::cancelled, this, &EbookPasswordWindow::reject);
    resize(420, 300);
}

void EbookPasswordWindow::ask(const QString& caption, const QByteArray& descriptionRtf) {
    m_finishing = false;
    setWindowTitle(caption);
    m_panel->ask(caption, descriptionRtf);
    // Without a description the window is only as high as the field.
    if (!descriptionRtf.isEmpty())
        resize(420, 300);
    else
        resize(420, sizeHint().height());
    show();
    raise();
    activateWindow();
    m_panel->focusField();
}

void EbookPasswordWindow::finish() {
    m_finishing = true;
    hide();
}

void EbookPasswordWindow::reject() {
    if (m_finishing) return QDialog::reject();
    m_finishing = true;
    QDialog::reject();
    Q_EMIT cancelled();
}

void EbookPasswordWindow::closeEvent(QCloseEvent* event) {
    // The window's close button is a cancel.
    if (!m_finishing) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace tavlo
