#pragma once
// Loading a page into RichEdit1 through the rich-text engine.

#include <QByteArray>
#include <QTextEdit>
#include <functional>

#include "richtext/page_format.h"

namespace tavlo {

// An RTF page (GBK bytes as stored).
void loadRichTextPage(QTextEdit* edit, const QByteArray& rtf);
// The page editor installs a loader that keeps the formatting; without one
// the page's text is shown.
void setRichTextLoader(std::function<void(QTextEdit*, const QByteArray&)> loader);
// A page stored as plain GBK text, shown in the document's default format
// (never in what the previous page left in the editor).
void loadPlainTextPage(QTextEdit* edit, const QByteArray& gbkText, const DefaultPageFormat& format = {});

}  // namespace tavlo
