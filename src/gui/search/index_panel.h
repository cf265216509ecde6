#pragma once
// The "索引" tab: every entry name in sorted order, selected as the user
// types by the longest prefix of the typed text (optionally by the pinyin
// initials of the names), "显示主题" to show the selected entry, and
// "搜索重复目录(&C)" to jump to the next duplicated name.

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <string>
#include <vector>

namespace tavlo {

class MessageSink;
class WindowParts;

class IndexPanel : public QWidget {
    Q_OBJECT
public:
    IndexPanel(WindowParts& window, MessageSink& prompts, QWidget* parent = nullptr);

    // TabSheet5Show: lists the names anew and selects by the typed text.
    void refill();
    // Edit3Change: the incremental selection.
    void selectByTypedText();
    // ListBox3Click: shows the entry of the selected name.
    void showSelected();
    // C1Click: "搜索重复目录(&C)".
    void findDuplicate();

    QLineEdit* inputField() const { return m_input; }
    QCheckBox* pinyinOption() const { return m_pinyin; }
    QListWidget* nameList() const { return m_list; }
    QMenu* contextMenu() const { return m_menu; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool editable() const;

    WindowParts& m_window;
    MessageSink& m_prompts;
    QLineEdit* m_input = nullptr;   // Edit3
    QCheckBox* m_pinyin = nullptr;  // CheckBox1
    QListWidget* m_list = nullptr;  // ListBox3
    QMenu* m_menu = nullptr;
    // The listed names (GBK), in list order.
    std::vector<std::string> m_listed;
};

}  // namespace tavlo
