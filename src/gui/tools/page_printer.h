#pragma once
// Printing the shown page: "打印(&P)" in the file menu and the toolbar's
// print button print the page on screen (a text page through its document,
// a web page through the browser engine), the text page's context menu
// prints the text page; each shows a preview with the printer's dialog
// first. "打印到PDF文件" writes the shown page into a PDF file. The document's
// print permission hides all of them; the author may hide the button alone.

#include <QObject>
#include <QString>
#include <functional>

class QPrintPreviewDialog;
class QPrinter;
class QTextDocument;
class QWebEnginePage;
class QWebEngineView;

namespace tavlo {

class WindowParts;
class UserPrompts;

class PagePrinter : public QObject {
    Q_OBJECT
public:
    PagePrinter(WindowParts& window, UserPrompts& prompts, QObject* parent = nullptr);

    // What the print commands print.
    enum class Shown { Nothing, Text, Web };
    Shown shownPage() const;

    // The shown page, previewed first (D1Click); the text page (PriClick).
    void printShownPage();
    void printTextPage();
    // Asks for a file name, then writes the shown page into it; pdfWritten
    // follows (later for a web page).
    void printShownPageToPdf();
    // The same without asking.
    void writeShownPageToPdf(const QString& path);

    // Runs the preview dialog; tests replace the modal run.
    void setPreviewRunner(std::function<void(QPrintPreviewDialog&)> run) { m_runPreview = std::move(run); }

    // The job title every print carries.
    static QString jobTitle() { return QStringLiteral("Tavlo文书"); }
    // Painting on a printer, as the preview and the printer's dialog ask.
    static void paintText(const QTextDocument& document, QPrinter* printer);
    // Waits for the engine; false when it could not print.
    static bool paintWeb(QWebEngineView* view, QPrinter* printer);
    // The text as a PDF file, written beside and renamed; false when it
    // could not be written.
    static bool writeTextPdf(const QTextDocument& document, const QString& path);
    // The web page as a PDF file; done(ok) follows once the file is in place.
    static void writeWebPdf(QWebEnginePage* page, const QString& path, std::function<void(bool)> done);

Q_SIGNALS:
    void pdfWritten(const QString& path, bool ok);

private:
    void preview(Shown what);
    void finishPdf(const QString& path, bool ok);
    // The commands follow the document's print permission and its choice
    // to hide the print button.
    void updateCommands();

    WindowParts& m_window;
    UserPrompts& m_prompts;
    std::function<void(QPrintPreviewDialog&)> m_runPreview;
};

// Wires the print commands; the printer is a child of the window.
PagePrinter* installPagePrinter(WindowParts& window, UserPrompts& prompts);

}  // namespace tavlo
