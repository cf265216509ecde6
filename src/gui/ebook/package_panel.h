#pragma once
// The packaging panel ("Panel26"): opening mode of the e-book and the command
// that writes it ("Button14Click"). A modeless panel over the main window.

#include <QFrame>
#include <QString>
#include <filesystem>

#include "document/document_header.h"
#include "platform_services.h"

class QRadioButton;
class QPushButton;

namespace tavlo {

class WindowParts;

class PackagePanel : public QFrame {
    Q_OBJECT
public:
    enum class Outcome {
        Cancelled,     // the author cancelled a dialog
        Refused,       // a notice said why nothing was written
        Written,       // the e-book is in place
        TdkCopySaved,  // the target was the running program: saved as ".tdk"
        Failed,        // an error report was shown
    };

    PackagePanel(WindowParts& window, UserPrompts& prompts);

    // N1Click: shows the panel with the document's opening mode checked.
    void showPanel();
    // Button14Click.
    Outcome makeExecutable();

    // The program file e-books are built from; the running program unless a
    // test names another.
    void setRunningProgram(const QString& path) { m_runningProgram = path; }
    QString runningProgram() const { return m_runningProgram; }
    // The source for an opening mode: the reader build "tdkexe.exs" beside
    // the program (else in the per-user program folder) for browse mode, the
    // running program otherwise.
    std::filesystem::path sourceProgram(OpeningMode mode) const;

    QRadioButton* normalButton() const { return m_normal; }
    QRadioButton* browseButton() const { return m_browse; }

private:
    Outcome saveTdkCopy(const QString& path);
    void placeOverWindow();

    WindowParts& m_window;
    UserPrompts& m_prompts;
    QString m_runningProgram;
    QRadioButton* m_normal = nullptr;
    QRadioButton* m_browse = nullptr;
    QPushButton* m_make = nullptr;
    QPushButton* m_close = nullptr;
};

}  // namespace tavlo
