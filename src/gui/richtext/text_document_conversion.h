#pragma once
// The rich document model of a text page and QTextDocument, both ways, so a
// QTextEdit shows and edits a page and saving writes RTF again.
//
// Values Qt cannot hold exactly ride along as format properties: the font's
// charset, line spacing in RTF units, picture bytes and parameters, table
// rows and how paragraphs end. Lengths become pixels at 96 dpi (twips / 15),
// which converts back to the same twips.

#include <QPointer>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <string>
#include <string_view>

#include "richtext/rich_document.h"

namespace tavlo {

// Replaces the document's content with the model (undo history cleared).
void loadRichDocument(QTextDocument* doc, const RichDocument& rich);

// loadRichDocument a part at a time, so a long page can show its beginning
// while the rest follows: the document is emptied and takes no undo
// records until finish.
class RichDocumentLoader {
public:
    explicit RichDocumentLoader(QTextDocument* doc);
    ~RichDocumentLoader();
    RichDocumentLoader(const RichDocumentLoader&) = delete;
    RichDocumentLoader& operator=(const RichDocumentLoader&) = delete;
    // Appends the paragraphs from `from` on, stopping before `to` or once
    // about `characters` bytes of text went in (a table goes in whole);
    // returns the index of the next paragraph to append.
    size_t append(const RichDocument& rich, size_t from, size_t to, size_t characters);
    // How the page ends, kept with the document. Cheap while little is
    // loaded: changing it later lays the whole document out again.
    void setPageEnd(const RichDocument& rich);
    // After the last paragraph: how the page ends, undo as it was.
    void finish(const RichDocument& rich);

private:
    QPointer<QTextDocument> m_doc;
    QTextCursor m_cursor;
    bool m_undo = true;
    bool m_firstBlock = true;   // the document's first block is still unused
    bool m_afterTable = false;  // the cursor is in the block Qt put after a table
    bool m_finished = false;
};
// The model of what the document holds now.
RichDocument richDocumentFromQt(const QTextDocument* doc);

// Inserts the model at the cursor as an edit (undoable): the first paragraph
// joins the cursor's block, the others become new blocks. Text typed after
// an inserted picture is text again.
void insertRichDocument(QTextCursor& cursor, const RichDocument& rich);

// A paragraph's values and Qt's block format, both ways.
ParaFormat paraFormatOfBlock(const QTextBlockFormat& format);
// Sets the paragraph values of the cursor's block, keeping what else the
// block carries (how it ends, table filler marks).
void setParaFormat(QTextCursor& cursor, const ParaFormat& format);

// RTF bytes of a page into the document, and the document as RTF again.
void loadRtf(QTextDocument* doc, std::string_view rtf);
std::string rtfOf(const QTextDocument* doc);

}  // namespace tavlo
