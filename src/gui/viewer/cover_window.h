#pragma once
// The start cover of a document (TFstart): a borderless, topmost window with
// the cover picture (an animated one for GIF) or the cover text, shown before
// the main window of an e-book and, as a preview, from the document settings.
// A click enters the document once the click delay has passed; the close
// delay enters it by itself. The window deletes itself when it closes.

#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QLabel;
class QMovie;
class QTextBrowser;

namespace tavlo {

class CoverWindow : public QWidget {
    Q_OBJECT
public:
    // A text cover keeps this size unless a width or height is given.
    static constexpr QSize kDesignedSize{400, 300};

    explicit CoverWindow(bool preview, QWidget* parent = nullptr);
    ~CoverWindow() override;

    // A picture file: a ".gif" plays in the animated image, anything else is
    // a still image. False when the file does not load.
    bool showPicture(const QString& file);
    // Text with addresses that open when clicked.
    void showText(const QString& text);
    // Width and height of the window (and stretched picture); 0 keeps the
    // picture's own (or, for text, the designed) size.
    void setCoverSize(int width, int height);
    // Timer1 and Timer2: milliseconds until a click enters and until the
    // cover enters by itself.
    void setDelays(int clickMs, int closeMs);
    // FormShow: size, place and show the window, then start both timers.
    void start();

    bool isPreview() const { return m_preview; }
    bool isClickable() const { return m_clickable; }
    bool showsText() const;
    bool showsAnimation() const;
    int clickDelay() const { return m_clickTimer.interval(); }
    int closeDelay() const { return m_closeTimer.interval(); }

    // Image1Click: ignored until clickable; then the window closes after
    // telling its owner (entered, or previewEnded for a preview).
    void click();

    // Where a window of this size goes on a screen of that size: centred,
    // left rounded half to even, top truncated and 10 pixels higher.
    static QPoint placement(const QSize& screen, const QSize& window);

Q_SIGNALS:
    // Not a preview: the reader goes on to the document.
    void entered();
    // A preview: the settings dialog comes back.
    void previewEnded();
    // memo1URLClick: an address of a text cover.
    void addressClicked(const QUrl& address);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clickDelayPassed();
    void closeDelayPassed();

    bool m_preview = false;
    bool m_clickable = false;
    bool m_done = false;
    int m_width = 0;
    int m_height = 0;
    QLabel* m_image = nullptr;     // Image1
    QLabel* m_animated = nullptr;  // the GIF image
    QMovie* m_movie = nullptr;
    QTextBrowser* m_text = nullptr;  // memo1
    QTimer m_clickTimer;             // Timer1
    QTimer m_closeTimer;             // Timer2
};

}  // namespace tavlo
