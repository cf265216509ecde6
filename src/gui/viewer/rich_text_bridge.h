#pragma once
// Loading a page into RichEdit1 through the rich-text engine. A long page
// shows its beginning at once; the rest is read on a worker and appended
// from the event loop, the editor read-only until the page is whole.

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

// A long page is still going into the editor.
bool textPageLoading(QTextEdit* edit);
// The editor's read-only state, taken once a page still loading is whole.
void setTextPageReadOnly(QTextEdit* edit, bool readOnly);

}  // namespace tavlo
