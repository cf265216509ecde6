#pragma once
// The picture window "浏览图片": a picture page shown apart from the main
// window, with the picture buttons "放大图片", "缩小图片" and "图片全部可视".
// In an editable document "在原窗口中打开图片" sends the picture back to the
// main window for good. The window closes as soon as another window becomes
// the active one, and removes its picture files when it goes.

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace tavlo {

class BrowserPane;

class PictureWindow : public QWidget {
    Q_OBJECT
public:
    // Shows pageFile; folder (the window's own, with the page and its
    // picture) is removed with the window.
    PictureWindow(const QString& pageFile, const QString& folder, bool editable, QWidget* parent);
    ~PictureWindow() override;

    BrowserPane* browser() const { return m_pane; }
    QPushButton* backButton() const { return m_back; }

Q_SIGNALS:
    // "在原窗口中打开图片".
    void backToMainWindowRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    BrowserPane* m_pane;
    QPushButton* m_back;
    QString m_folder;
    bool m_wasActive = false;
};

}  // namespace tavlo
