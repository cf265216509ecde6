#pragma once
// Holds the place of the line above the page that names the shown entry. Its
// label's text changes with every page, and a label in a layout has every
// layout up to the main window redone on each change (measuring its whole
// text for it). Here the layout holds this placeholder instead, whose size
// hint stays the same (one line as tall as `sample` shows in the label), and
// the label lies over it at a fixed size: a widget whose size is fixed asks
// nobody to lay anything out again, so a new text repaints the label and
// nothing else. A text wider than the line is cut rather than widening the
// window.

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace tavlo {

class LocationLine : public QWidget {
    Q_OBJECT
public:
    // The label stays a child of `parent` (beside this line).
    LocationLine(QLabel* label, const QString& sample, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeLabel();

    QPointer<QLabel> m_label;
    QString m_sample;
    mutable QSize m_hint;  // invalid: measured when next asked for
};

}  // namespace tavlo
