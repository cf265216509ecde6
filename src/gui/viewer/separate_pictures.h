#pragma once
// Picture entries marked to show their picture apart (the properties
// panel's "在新窗口中打开图片(JPG、GIF)", stored as linkOffset -1): choosing
// such an entry opens the picture window instead of showing it in the main
// window, whose page and catalogue selection stay where they were.

#include <QObject>
#include <QPointer>

#include "picture_window.h"

namespace tavlo {

class MessageSink;
class WindowParts;

class SeparatePictures : public QObject {
    Q_OBJECT
public:
    SeparatePictures(WindowParts& window, MessageSink& prompts, QObject* parent = nullptr);

    // True when the entry's picture is shown apart; it is shown then.
    bool showApart(int index);
    // The picture window now open, or null.
    PictureWindow* window() const { return m_shown; }

private:
    // "在原窗口中打开图片": the picture is shown in the main window from now on.
    void backToMainWindow(int index);

    WindowParts& m_window;
    MessageSink& m_prompts;
    QPointer<PictureWindow> m_shown;
    int m_counter = 0;
};

}  // namespace tavlo
