#pragma once
// The rich document model of a text page and Qt's QTextDocument, both ways,
// so RichEdit1 edits what the RTF reader read and the RTF writer stores what
// was edited. Pictures keep their stored bytes and RTF parameters in the
// image format, so an untouched picture is written back as it was read.

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "richtext/rich_document.h"

namespace tavlo {

// Replaces the document's content.
void fillTextDocument(QTextDocument* doc, const RichDocument& rich);
// Inserts the content at the cursor (the first paragraph joins the cursor's
// block, the others become new blocks).
void insertRichDocument(QTextCursor& cursor, const RichDocument& rich);
RichDocument richDocumentOf(const QTextDocument* doc);

QTextCharFormat toQtCharFormat(const CharFormat& format);
CharFormat fromQtCharFormat(const QTextCharFormat& format, const QFont& defaultFont);
QTextBlockFormat toQtBlockFormat(const ParaFormat& format);
ParaFormat fromQtBlockFormat(const QTextBlockFormat& format);

}  // namespace tavlo
