#pragma once
// A text page whose copying the document forbids (the document's copy
// permission, or the entry's "设置当前目录内容不可复制") lets a reader of the
// read-only document neither select nor copy: selections are dropped as
// they appear, and the copy, cut and select-all keys do nothing. The author
// of an editable document still selects and copies.

#include <QObject>

class QTextEdit;

namespace tavlo {

class WindowParts;

class TextCopyGuard : public QObject {
    Q_OBJECT
public:
    TextCopyGuard(WindowParts& window, QObject* parent = nullptr);

    // Copying the shown text page is forbidden now.
    bool forbidden() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dropSelection();

    WindowParts& m_window;
    QTextEdit* m_edit;
};

}  // namespace tavlo
