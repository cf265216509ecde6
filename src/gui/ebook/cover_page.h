#pragma once
// The "封面设计" page of the document settings: no cover, a cover picture or
// a cover text, the two delays of the start cover and its size, and the
// preview of the cover window.

#include <QPointer>
#include <QWidget>

#include "cover_window.h"
#include "platform_services.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace tavlo {

class Document;
class WindowParts;

class CoverPage : public QWidget {
    Q_OBJECT
public:
    CoverPage(WindowParts& window, UserPrompts& prompts, QWidget* parent = nullptr);

    // ColorButton1Click: the open dialog, then choosePicture.
    void importPicture();
    // The picture file chosen as the cover; "启动图片设计" is selected.
    void choosePicture(const QString& path);
    // ColorButton2Click. Null (after the notice) when there is nothing to show.
    CoverWindow* preview();
    // The cover preview window while it exists.
    CoverWindow* previewWindow() const { return m_preview; }

    // Checks the typed text; a message and false when GBK cannot hold it.
    bool validate();
    // Button3Click's part: the cover, its kind and format, delays and size.
    void apply(Document& document);

    QRadioButton* noCoverButton() const { return m_none; }      // RadioButton12
    QRadioButton* pictureButton() const { return m_picture; }   // RadioButton7
    QRadioButton* textButton() const { return m_text; }         // RadioButton6
    QPlainTextEdit* textEdit() const { return m_memo; }         // Memo1
    QLineEdit* clickDelayEdit() const { return m_clickDelay; }  // Edit1
    QLineEdit* closeDelayEdit() const { return m_closeDelay; }  // Edit2
    QLineEdit* widthEdit() const { return m_width; }            // Edit13
    QLineEdit* heightEdit() const { return m_height; }          // Edit14
    QString picturePath() const { return m_picturePath; }

Q_SIGNALS:
    // The preview window closed by a click or its delay.
    void previewEnded();

private:
    void showPicture();

    WindowParts& m_window;
    UserPrompts& m_prompts;
    QString m_picturePath;
    QRadioButton* m_none = nullptr;
    QRadioButton* m_picture = nullptr;
    QRadioButton* m_text = nullptr;
    QLabel* m_pictureView = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QLineEdit* m_clickDelay = nullptr;
    QLineEdit* m_closeDelay = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QPointer<CoverWindow> m_preview;
};

}  // namespace tavlo
