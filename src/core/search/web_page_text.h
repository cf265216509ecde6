#pragma once
// The body text of a stored web page, read without a browser, for full-text
// search of web pages that carry no search text of their own.
//
// The text follows what a browser's body innerText gives for ordinary pages:
// only the body, no scripts, styles, comments or head; entities decoded;
// runs of white space one space outside <pre>; block elements and <br> end a
// line, table cells are separated by a tab. It can differ from a browser's
// text where the page relies on styles or scripts: text hidden by CSS
// (display:none) is included, text written by scripts is missing, CSS
// generated content, list numbers and text-transform are not applied, and
// unusual markup is not repaired the way a browser's parser repairs it.

#include <string>
#include <string_view>

namespace tavlo::search {

// The HTML of a stored single-file page as UTF-8: for a web archive (MIME
// "multipart/related", .mht) the first text/html part, its transfer encoding
// (quoted-printable, base64) and character set decoded; anything else is
// taken as an HTML file (charset from its meta declaration, else GBK).
std::string webArchiveHtml(std::string_view stored);

// The body text of UTF-8 HTML, LF line ends.
std::string htmlBodyInnerText(std::string_view htmlUtf8);

// Both steps: the searchable text of a stored single-file web page.
inline std::string webPageBodyText(std::string_view stored) {
    return htmlBodyInnerText(webArchiveHtml(stored));
}

}  // namespace tavlo::search
