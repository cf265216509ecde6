#pragma once
// Plain text straight from RTF bytes, without building the rich document model.
// Used by full-text search, text export and `tdk cat --text`.

#include <string>
#include <string_view>

namespace tavlo {

// Plain text of an RTF page as GBK bytes with CR LF line ends: every paragraph
// mark (\par), line break (\line) and table cell (\cell) ends a line, \tab
// gives a tab. Pictures, hidden destinations and
// the font/colour tables yield nothing. Characters given only as \uN that GBK
// cannot hold become '?'. Malformed input yields as much text as can be read.
std::string rtfPlainText(std::string_view rtf);

// The same text as UTF-8 with the given line end (for the command line and
// the Qt layer).
std::string rtfPlainTextUtf8(std::string_view rtf, std::string_view lineEnd = "\n");

}  // namespace tavlo
