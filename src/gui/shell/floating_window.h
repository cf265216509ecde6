#pragma once
// TForm7: the small always-on-top tile at the top right of the screen, made
// before the main window and hidden until a document wants it. It never keeps
// the program running: the run ends with the main window. A double click
// brings the main window forward; text or files dropped on it become
// entries, as its menu's drop mode says; its menu pastes and imports.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace tavlo {

// How the tile shows its text (xfcwz): the lines and the tile width.
struct FloatingTileText {
    QStringList lines;  // one or two
    int tileWidth = 67;
};
// An empty text shows the product word; over 10 GBK bytes it takes two lines
// cut at an even byte count, so a Chinese character is never split.
FloatingTileText floatingTileText(const QString& text);

// The import order of dropped files: names without ".htm" first, then the
// web pages, each in drop order.
QStringList floatingDropOrder(const QStringList& files);

// The menu's commands that edit the document.
enum class FloatingCommand { PasteNew, PasteInto, BatchImport };
// What a drop on the tile takes: text (at start) or files.
enum class FloatingDropMode { Text, File };

class FloatingWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 56;
    // Asked when files come while text is taken.
    static QString switchToFilesQuestion() {
        return QStringLiteral("如果是拖放文件请切换到启用拖放文件设置!\n是否切换到启用拖放文件设置!?");
    }

    explicit FloatingWindow(QWidget* parent = nullptr);

    // The window it brings forward.
    void setMainWindow(QWidget* window) { m_main = window; }
    // xfcwz: the tile's text and, when the file exists, its picture.
    void setTile(const QString& text, const QString& picturePath = {});
    // The tooltip: the current document's path.
    void setDocumentPath(const QString& path) { m_tile->setToolTip(path); }

    // Where dropped files go (in import order); none = drops are refused.
    void setDropHandler(std::function<void(const QStringList&)> handler) {
        m_dropHandler = std::move(handler);
    }
    // What a drop of these files does.
    void dropFiles(const QStringList& files);
    // Where dropped text goes (a new entry).
    void setTextDropHandler(std::function<void(const QString&)> handler) {
        m_textDropHandler = std::move(handler);
    }
    // What a drop does in the current mode: the local files and the plain
    // text it carries.
    void handleDrop(const QStringList& files, const QString& text);
    FloatingDropMode dropMode() const { return m_dropMode; }
    void setDropMode(FloatingDropMode mode);
    // The Yes/No question of a drop the mode does not take; a message box
    // unless replaced.
    void setQuestion(std::function<bool(const QString&)> ask) { m_ask = std::move(ask); }

    // Whether an editing command of the menu may run now (an editable
    // document, the main window not busy); none = never.
    void setCommandCheck(std::function<bool(FloatingCommand)> check) { m_commandCheck = std::move(check); }
    // Enables the editing commands as the check says (the right click does).
    void updateMenu();
    QAction* commandAction(FloatingCommand command) const;
    QAction* dropModeAction(FloatingDropMode mode) const {
        return mode == FloatingDropMode::Text ? m_textDrop : m_fileDrop;
    }

    // showform7 / hideform7.
    void showTile();
    void hideTile();
    bool isTileHidden() const { return m_hidden; }
    QString tileText() const;
    QMenu* menu() const { return m_menu; }

    // Brings the main window forward (the double click).
    void raiseMainWindow();

Q_SIGNALS:
    void helpRequested(const QString& topic);
    void commandRequested(FloatingCommand command);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* m_tile = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_oneLine = nullptr;
    QLabel* m_twoLines = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<QWidget> m_main;
    std::function<void(const QStringList&)> m_dropHandler;
    std::function<void(const QString&)> m_textDropHandler;
    std::function<bool(const QString&)> m_ask;
    std::function<bool(FloatingCommand)> m_commandCheck;
    QAction* m_pasteNew = nullptr;
    QAction* m_pasteInto = nullptr;
    QAction* m_batchImport = nullptr;
    QAction* m_fileDrop = nullptr;
    QAction* m_textDrop = nullptr;
    FloatingDropMode m_dropMode = FloatingDropMode::Text;
    QPoint m_dragOffset;
    bool m_hidden = true;
    int m_tileWidth = 67;
};

}  // namespace tavlo
