/*
 * Gives the plain text of a stored page. looksLikeRtf and the stored-as-plain flag choose between
 * line-end normalising of plain GBK text and the RTF text extractors. exportPageText builds on
 * pageTextGbk.
 */
#include "richtext/page_text.h"

#include "common/gbk.h"
#include "richtext/rtf_plain_text.h"

namespace tavlo {
namespace {
// Every CR LF, lone CR and lone LF becomes CR LF: "a\rb\nc\r\n" gives "a\r\nb\r\nc\r\n".
std::string crlf(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 32);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += "\r\n";
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (s[i] == '\n') {
            out += "\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}
}  // namespace

bool looksLikeRtf(std::string_view page) {
    size_t i = 0;
    while (i < page.size() && (page[i] == ' ' || page[i] == '\r' || page[i] == '\n' || page[i] == '\t')) ++i;
    return page.substr(i, 5) == "{\\rtf";
}

std::string pageTextGbk(std::string_view page, bool storedAsPlainText) {
    if (storedAsPlainText || !looksLikeRtf(page)) return crlf(page);
    return rtfPlainText(page);
}

std::string pageTextUtf8(std::string_view page, bool storedAsPlainText) {
    // Straight from the RTF: its text may hold characters GBK cannot.
    if (!storedAsPlainText && looksLikeRtf(page)) return rtfPlainTextUtf8(page, "\n");
    // crlf first turns lone CRs into CR LF, so dropping each CR before an LF leaves every break as
    // a single LF.
    std::string utf8 = gbkToUtf8(crlf(page));
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
        out += utf8[i];
    }
    return out;
}

std::string exportPageText(std::string_view entryNameGbk, std::string_view page, bool storedAsPlainText) {
    // 48 bytes leaves room for CR LF within 50.
    std::string out = gbkTruncate(entryNameGbk, 48);
    out += "\r\n";
    out += pageTextGbk(page, storedAsPlainText);
    // A line end is added only when the page text does not already end with one; an empty page
    // adds nothing after the name line.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

}  // namespace tavlo
