#pragma once
// Plain text of an RTF page: the text the page shows (the same interpreter
// reads it, see rtf_interpreter.h), without building the page model. Used by
// full-text search, text export and `tdk cat --text`.
//
// Every paragraph mark (\par), line break (\line) and table cell (\cell) ends
// a line, \tab gives a tab. Hidden text, pictures, destinations such as the
// font and colour tables and field instructions yield nothing. Malformed
// input yields as much text as can be read.

#include <string>
#include <string_view>

namespace tavlo {

// The text as GBK bytes with CR LF line ends, for searching and exporting
// GBK text. Characters GBK cannot hold are never lost to '?': a no-break or
// typographic space becomes a space, a no-break hyphen '-', a bullet the
// middle dot, and any other character the reference "&#N;" (N decimal).
// Bytes that were not text (U+FFFD in the UTF-8 form) are '?'.
std::string rtfPlainText(std::string_view rtf);

// The exact text as UTF-8 with the given line end (the command line and the
// Qt layer). With "\n" it equals parseRtf(rtf).plainText().
std::string rtfPlainTextUtf8(std::string_view rtf, std::string_view lineEnd = "\n");

// UTF-8 text in the GBK form of rtfPlainText, character by character (line
// ends are kept as they are): rtfPlainText(rtf) equals
// utf8ToPlainTextGbk(rtfPlainTextUtf8(rtf, "\r\n")). A keyword converted this way
// finds what it stands for in that text.
std::string utf8ToPlainTextGbk(std::string_view utf8);

}  // namespace tavlo
