/*
 * Builds the spacing dialog: six digit-only fields, with the line-spacing list placed just above
 * the last one, and buttons that apply the values or store them as the default. showValues fills
 * the fields through dialogFieldsOf, and values reads them back through valuesOfDialogFields. 确定
 * emits the values and closes the dialog, while 设成默认值 emits them and keeps the dialog open.
 */
#include "paragraph_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tavlo {

ParagraphDialog::ParagraphDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("间距设置"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    static const char* captions[] = {"首行缩进：", "左缩进：", "右缩进：", "段前：", "段后：", "设置值："};
    for (int i = 0; i < 6; ++i) {
        m_fields[i] = new QLineEdit(QStringLiteral("0"), this);
        m_fields[i]->setObjectName(QStringLiteral("field%1").arg(i));
        // Input methods are off and at most six characters fit; typed keys are then limited by the
        // filter installed below.
        m_fields[i]->setAttribute(Qt::WA_InputMethodEnabled, false);
        m_fields[i]->setMaxLength(6);
        m_fields[i]->installEventFilter(this);
        // The list gets its own row just before the sixth field's row, which it feeds.
        if (i == 5) {
            m_spacing = new QComboBox(this);
            m_spacing->setObjectName(QStringLiteral("spacingList"));
            m_spacing->addItems({QStringLiteral("最小值"), QStringLiteral("单倍行距"), QStringLiteral("2倍行距"),
                                 QStringLiteral("自定义行距")});
            form->addRow(QStringLiteral("行距："), m_spacing);
        }
        form->addRow(QString::fromUtf8(captions[i]), m_fields[i]);
    }
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("说明：缩进量为10大约缩进一个汉字"), this));
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("ok"));
    auto* byDefault = new QPushButton(QStringLiteral("设成默认值"), this);
    byDefault->setObjectName(QStringLiteral("setDefault"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(byDefault);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_spacing, &QComboBox::activated, this, [this](int item) {
        // Items 0 to 2 write their own index into the sixth field; 自定义行距 leaves the value
        // unchanged and moves focus to the field for typing.
        if (item < 3)
            m_fields[5]->setText(QString::number(item));
        else
            m_fields[5]->setFocus();
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        Q_EMIT applyRequested(values());
        accept();
    });
    connect(byDefault, &QPushButton::clicked, this, [this] { Q_EMIT defaultRequested(values()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ParagraphDialog::showValues(const ParagraphValues& v) {
    const ParagraphDialogFields f = dialogFieldsOf(v);
    const int32_t values[] = {f.firstLine, f.left, f.right, f.before, f.after, f.lineSpacing};
    for (int i = 0; i < 6; ++i) m_fields[i]->setText(QString::number(values[i]));
    // A line-spacing value from 0 to 2 selects that list item; any other value, such as 5, selects
    // 自定义行距.
    m_spacing->setCurrentIndex(f.lineSpacing >= 0 && f.lineSpacing <= 2 ? f.lineSpacing : 3);
}

ParagraphValues ParagraphDialog::values() const {
    int32_t v[6];
    for (int i = 0; i < 6; ++i) {
        const QString text = m_fields[i]->text().trimmed();
        // QString::toInt gives 0 for text it cannot read, so such text counts as 0, just like an
        // empty field.
        v[i] = text.isEmpty() ? 0 : text.toInt();
    }
    ParagraphDialogFields f;
    f.firstLine = v[0];
    f.left = v[1];
    f.right = v[2];
    f.before = v[3];
    f.after = v[4];
    f.lineSpacing = v[5];
    return valuesOfDialogFields(f);
}

bool ParagraphDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return false;
    if (event->type() == QEvent::KeyPress) {
        // Digits, Backspace, Delete and the left and right arrows only.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Tab, Return, Enter and Escape also pass, so the dialog can still be navigated and closed
        // from the keyboard; every other key, including a minus sign, is swallowed.
        const bool allowed = (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Backspace ||
                             key == Qt::Key_Delete || key == Qt::Key_Left || key == Qt::Key_Right ||
                             key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
                             key == Qt::Key_Enter || key == Qt::Key_Escape;
        return !allowed;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // A click selects the whole value.
        QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    }
    return false;
}

}  // namespace tavlo
