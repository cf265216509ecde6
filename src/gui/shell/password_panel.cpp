/*
 * Builds the password page and hands its input to the owner. ask sets the caption and description
 * and empties the field. The OK button and Return both emit entered without the text, so the
 * receiver reads it with takeTyped, which also empties the field. Cancel empties the field before
 * emitting cancelled.
 */
#include "password_panel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "rich_text_bridge.h"

namespace tavlo {

PasswordPanel::PasswordPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel2"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("Label3"));
    m_caption->setAlignment(Qt::AlignCenter);
    QFont big = m_caption->font();
    big.setPointSize(big.pointSize() + 4);
    m_caption->setFont(big);
    layout->addWidget(m_caption);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(new QLabel(QStringLiteral("密码："), this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("passwordEdit"));
    m_edit->setEchoMode(QLineEdit::Password);
    // Typing stops after ten characters.
    m_edit->setMaxLength(10);
    row->addWidget(m_edit);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("passwordOk"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addStretch();
    layout->addLayout(row);
    m_description = new QTextEdit(this);
    m_description->setObjectName(QStringLiteral("RichEdit3"));
    m_description->setReadOnly(true);
    m_description->setMaximumHeight(240);
    layout->addWidget(m_description);
    layout->addStretch();
    connect(ok, &QPushButton::clicked, this, &PasswordPanel::entered);
    connect(m_edit, &QLineEdit::returnPressed, this, &PasswordPanel::entered);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // The field is emptied first, so no typed text stays behind when the panel is left.
        m_edit->clear();
        Q_EMIT cancelled();
    });
}

void PasswordPanel::ask(const QString& caption, const QByteArray& descriptionRtf) {
    m_caption->setText(caption);
    m_description->clear();
    if (!descriptionRtf.isEmpty()) loadRichTextPage(m_description, descriptionRtf);
    // Checked after loading, so an empty or absent description leaves no blank box under the
    // field.
    m_description->setVisible(!m_description->document()->isEmpty());
    askAgain();
}

void PasswordPanel::askAgain() {
    m_edit->clear();
    // Focus goes to the field, so the next try can be typed at once.
    m_edit->setFocus();
}

QString PasswordPanel::takeTyped() {
    const QString typed = m_edit->text();
    m_edit->clear();
    return typed;
}

}  // namespace tavlo
