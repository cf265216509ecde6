#pragma once
// The rich document model of a text page and QTextDocument, both ways, so a
// QTextEdit shows and edits a page and saving writes RTF again.
//
// Values Qt cannot hold exactly ride along as format properties: the font's
// charset, line spacing in RTF units, picture bytes and parameters, table
// rows and how paragraphs end. Lengths become pixels at 96 dpi (twips / 15),
// which converts back to the same twips.

#include <QTextDocument>
#include <string>
#include <string_view>

#include "richtext/rich_document.h"

namespace tavlo {

// Replaces the document's content with the model (undo history cleared).
void loadRichDocument(QTextDocument* doc, const RichDocument& rich);
// The model of what the document holds now.
RichDocument richDocumentFromQt(const QTextDocument* doc);

// RTF bytes of a page into the document, and the document as RTF again.
void loadRtf(QTextDocument* doc, std::string_view rtf);
std::string rtfOf(const QTextDocument* doc);

}  // namespace tavlo
