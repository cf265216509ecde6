#pragma once
// The paragraph dialog "间距设置": the six paragraph values of the paragraph at the caret.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <functional>

#include "richtext/page_format.h"

namespace tavlo {

class ParagraphDialog : public QDialog {
    Q_OBJECT
public:
    explicit ParagraphDialog(QWidget* parent = nullptr);

    // Fills the fields from the values of a paragraph.
    void showValues(const ParagraphValues& values);
    // The fields as paragraph values; an empty field counts as 0.
    ParagraphValues values() const;

    QLineEdit* field(int n) const { return m_fields[n]; }  // 0 首行 1 左 2 右 3 段前 4 段后 5 设置值
    QComboBox* spacingList() const { return m_spacing; }

Q_SIGNALS:
    // "确定": apply the values to the selected paragraphs.
    void applyRequested(const ParagraphValues& values);
    // "设成默认值": store them as the default paragraph values.
    void defaultRequested(const ParagraphValues& values);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_fields[6];
    QComboBox* m_spacing;
};

}  // namespace tavlo
