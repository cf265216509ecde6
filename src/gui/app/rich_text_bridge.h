#pragma once
// Loading a page into RichEdit1 through the rich-text engine.

#include <QByteArray>
#include <QTextEdit>

namespace tavlo {

// An RTF page (GBK bytes as stored).
void loadRichTextPage(QTextEdit* edit, const QByteArray& rtf);
// A page stored as plain GBK text.
void loadPlainTextPage(QTextEdit* edit, const QByteArray& gbkText);

}  // namespace tavlo
