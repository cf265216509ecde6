#pragma once
// What the floating window's menu and its text drops do to the document in
// the main window: a new entry from the clipboard or from dropped text,
// pasting into the current page, the batch import. Each new entry is one
// undoable step of the document controller.

#include <QObject>
#include <QString>
#include <optional>

#include "floating_window.h"
#include "store/document_session.h"

class QMimeData;

namespace tavlo {

class TForm1;

class FloatingCommands : public QObject {
    Q_OBJECT
public:
    FloatingCommands(TForm1& window, FloatingWindow& floating, QObject* parent = nullptr);

    // An editable document (or none yet), the main window not busy, and
    // what the command itself needs.
    bool allowed(FloatingCommand command) const;
    void run(FloatingCommand command);

    // "新建目录粘贴(&N)": the clipboard's content as a new sibling of the
    // current entry, named after its first words. False when nothing was added.
    bool addEntryFromClipboard();
    // A text drop: the text as a new sibling entry.
    bool addEntryFromText(const QString& text);

private:
    bool addEntry(const RichTextPage& page, const QString& plainText);
    void showCatalogueTab();

    TForm1& m_window;
};

// The page a text makes: plain text as it is stored for text files, rich
// text when it holds characters GBK cannot (none without the rich-text
// bridge).
std::optional<RichTextPage> pageOfPlainText(const QString& text);
// The page pasted data makes: pictures and formatting are kept when the
// data carries them.
std::optional<RichTextPage> pageOfPastedData(const QMimeData& data, QString* plainText);

}  // namespace tavlo
