#pragma once
// Plain text of a stored text page for the command line, search and export.
// A page is RTF, or plain GBK text when it was stored without formatting
// (entry linkOffset -1); text that does not start with "{\rtf" is taken as
// plain text either way.

#include <string>
#include <string_view>

namespace tavlo {

bool looksLikeRtf(std::string_view page);

// GBK text with CR LF line ends (rtfPlainText for an RTF page).
std::string pageTextGbk(std::string_view page, bool storedAsPlainText);
// The exact text as UTF-8 with LF line ends (`tdk cat --text`).
std::string pageTextUtf8(std::string_view page, bool storedAsPlainText);

// One page's part of the text export: the entry name line (name cut so that
// name and CR LF fit 50 bytes), then the page's text ending with CR LF.
std::string exportPageText(std::string_view entryNameGbk, std::string_view page, bool storedAsPlainText);

}  // namespace tavlo
