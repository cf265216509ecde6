/*
 * Extracts the visible body text of a stored web page in two stages: webArchiveHtml unwraps a MIME
 * archive to its first HTML part, or passes a plain HTML file through, and converts the bytes to
 * UTF-8 using the transfer-encoding and charset decoders; htmlBodyInnerText then scans that HTML
 * once, byte by byte, feeding an InnerText accumulator that collapses white space and places line
 * breaks and tabs. Headers are parsed from a lower-cased copy with folded lines joined, so
 * headerValue and parameter match names case-insensitively by comparing exact lower-case text.
 */
#include "search/web_page_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/ascii_text.h"
#include "common/gbk.h"
#include "import/html_import.h"
#include "richtext/code_page.h"

namespace tavlo::search {
namespace {

using ascii::findNoCase;
using ascii::isSpace;
using ascii::lower;
using ascii::lowerCopy;
using ascii::startsWithNoCase;

std::string_view trimmedView(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// ---- MIME ----

struct MimePart {
    std::string headers;  // lower-cased, continuation lines joined
    std::string_view body;
};

// Splits a header block from its body at the first empty line.
MimePart splitHeaders(std::string_view s) {
    // end stays npos when there is no blank line, so the whole input becomes headers and the body
    // is empty.
    size_t end = std::string_view::npos;
    size_t bodyStart = s.size();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\n') continue;
        const size_t next = i + 1;
        // A blank line is an LF followed by LF or by CRLF: in "a\r\n\r\nb" the LF at index 2 is
        // followed by "\r\n", giving end 2 and bodyStart 5, so the body is "b".
        if (next < s.size() && s[next] == '\n') {
            end = i;
            bodyStart = next + 1;
            break;
        }
        if (next + 1 < s.size() && s[next] == '\r' && s[next + 1] == '\n') {
            end = i;
            bodyStart = next + 2;
            break;
        }
    }
    MimePart part;
    const std::string_view head = s.substr(0, std::min(end, s.size()));
    // Carriage returns are dropped, and an LF before a space or tab is dropped too, so a folded
    // header joins its continuation while the blank itself is kept.
    for (size_t i = 0; i < head.size(); ++i) {
        char c = head[i];
        if (c == '\r') continue;
        if (c == '\n') {
            // A line starting with a blank continues the header.
            if (i + 1 < head.size() && (head[i + 1] == ' ' || head[i + 1] == '\t')) continue;
        }
        part.headers += lower(c);
    }
    part.body = s.substr(std::min(bodyStart, s.size()));
    return part;
}

std::string headerValue(const std::string& headers, std::string_view name) {
    size_t pos = 0;
    // A match counts only at a line start and directly followed by a colon, so "content-type" is
    // not found inside "x-content-type:" or as the head of a longer name; the value runs to the
    // end of its line, trimmed.
    while ((pos = headers.find(name, pos)) != std::string::npos) {
        if ((pos == 0 || headers[pos - 1] == '\n') && headers.compare(pos + name.size(), 1, ":") == 0) {
            const size_t start = pos + name.size() + 1;
            const size_t end = std::min(headers.find('\n', start), headers.size());
            return std::string(trimmedView(std::string_view(headers).substr(start, end - start)));
        }
        ++pos;
    }
    return {};
}

// A parameter of a (lower-cased) header value: charset=gb2312.
std::string parameter(std::string_view value, std::string_view name) {
    size_t pos = 0;
    while ((pos = value.find(name, pos)) != std::string_view::npos) {
        // The name must start the value or follow ';' or a blank, and be followed, after optional
        // blanks, by '='; otherwise the search resumes one byte on, so "xcharset=" is passed over.
        const bool starts = pos == 0 || value[pos - 1] == ';' || isSpace(value[pos - 1]);
        size_t p = pos + name.size();
        while (p < value.size() && isSpace(value[p])) ++p;
        if (!starts || p >= value.size() || value[p] != '=') {
            ++pos;
            continue;
        }
        ++p;
        while (p < value.size() && isSpace(value[p])) ++p;
        // A quoted value runs to the next quote, or to the end when unclosed; an unquoted one
        // stops at ';' or a blank, so "text/html; charset=\"gb2312\"" gives gb2312.
        if (p < value.size() && value[p] == '"') {
            const size_t end = value.find('"', p + 1);
            return std::string(value.substr(p + 1, std::min(end, value.size()) - p - 1));
        }
        size_t end = p;
        while (end < value.size() && value[end] != ';' && !isSpace(value[end])) ++end;
        return std::string(value.substr(p, end - p));
    }
    return {};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string decodeQuotedPrintable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '=') {
            out += s[i];
            continue;
        }
        // A soft line break, '=' before LF or CRLF, joins the lines and writes nothing.
        if (i + 1 < s.size() && s[i + 1] == '\n') {  // soft line break
            i += 1;
        } else if (i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
            i += 2;
        } else if (i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += '=';
        }
    }
    return out;
}

std::string decodeBase64(std::string_view s) {
    std::string out;
    out.reserve(s.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    // Characters outside the base64 alphabet, such as line breaks, are skipped, and the first '='
    // ends decoding.
    for (char c : s) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            break;
        else
            continue;
        bits = bits << 6 | static_cast<uint32_t>(v);
        // Four characters carry 24 bits, written as three bytes, high byte first; each cast keeps
        // only the low 8 bits of its shift.
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8);
            out += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    // A tail of three characters holds 18 bits whose top 16 form two bytes (the shifts of 10 and 2
    // drop the 2 padding bits); a tail of two holds 12 bits giving one byte; a lone character
    // gives nothing.
    if (count == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>(bits >> 2);
    } else if (count == 2) {
        out += static_cast<char>(bits >> 4);
    }
    return out;
}

std::string toUtf8(std::string_view bytes, const std::string& charset) {
    // Without a declared charset the bytes go through the same conversion as a plain HTML file.
    if (charset.empty()) return htmlToUtf8(bytes);
    if (charset == "utf-8" || charset == "utf8") {
        // A UTF-8 byte order mark is removed and the remaining bytes are passed through as they
        // are.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        return std::string(bytes);
    }
    if (charset == "gb2312" || charset == "gbk" || charset == "gb18030" || charset == "x-gbk" ||
        charset == "cp936" || charset == "windows-936")
        return gbkToUtf8(bytes);
    // Other known names are decoded through a Windows code page; the names are compared exactly,
    // which works because header values were lower-cased, and an unlisted name falls back to the
    // HTML conversion.
    int codePage = 0;
    if (charset == "big5")
        codePage = 950;
    else if (charset == "shift_jis" || charset == "shift-jis")
        codePage = 932;
    else if (charset == "euc-kr" || charset == "ks_c_5601-1987")
        codePage = 949;
    else if (charset == "windows-1252" || charset == "iso-8859-1" || charset == "us-ascii")
        codePage = 1252;
    if (codePage == 0) return htmlToUtf8(bytes);
    std::string out;
    rtf::appendDecoded(out, codePage, bytes);
    return out;
}

std::string decodePart(const MimePart& part) {
    // An absent or any other transfer encoding (7bit, 8bit, binary) leaves the body bytes as they
    // are.
    const std::string encoding = headerValue(part.headers, "content-transfer-encoding");
    std::string bytes;
    if (encoding == "quoted-printable")
        bytes = decodeQuotedPrintable(part.body);
    else if (encoding == "base64")
        bytes = decodeBase64(part.body);
    else
        bytes = std::string(part.body);
    // The charset is a parameter of content-type; when it is missing the empty string sends toUtf8
    // to the HTML conversion.
    return toUtf8(bytes, parameter(headerValue(part.headers, "content-type"), "charset"));
}

// ---- HTML ----

size_t decodeEntity(std::string_view s, size_t pos, std::string& out) {
    const size_t end = s.find(';', pos);
    // pos is at the '&'; the result is the number of bytes consumed through the ';', or 0 to leave
    // the '&' as text. The ';' must lie within 12 bytes and the name must not be empty, so "&;"
    // gives 0.
    if (end == std::string_view::npos || end - pos > 12 || end == pos + 1) return 0;
    const std::string name(s.substr(pos + 1, end - pos - 1));
    char32_t cp = 0;
    if (name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const size_t first = hex ? 2 : 1;
        if (first >= name.size()) return 0;
        for (size_t i = first; i < name.size(); ++i) {
            const int v = hex ? hexValue(name[i]) : (name[i] >= '0' && name[i] <= '9' ? name[i] - '0' : -1);
            if (v < 0) return 0;
            // The value is built digit by digit and rejected as soon as it passes 0x10FFFF, so at
            // most 11 digits cannot overflow; "&#x41;" gives 0x41.
            cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
            if (cp > 0x10FFFF) return 0;
        }
        // NUL and surrogate code points are written as U+FFFD.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else {
        // Named references are case-sensitive; these are the ones pages use.
        static constexpr std::array<std::pair<std::string_view, char32_t>, 32> kNamed{{
            {"amp", '&'},      {"lt", '<'},        {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
            {"nbsp", ' '},     {"copy", 0xA9},     {"reg", 0xAE},     {"trade", 0x2122}, {"middot", 0xB7},
            {"mdash", 0x2014}, {"ndash", 0x2013},  {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"lsquo", 0x2018},
            {"rsquo", 0x2019}, {"hellip", 0x2026}, {"bull", 0x2022},  {"times", 0xD7},   {"divide", 0xF7},
            {"deg", 0xB0},     {"plusmn", 0xB1},   {"laquo", 0xAB},   {"raquo", 0xBB},   {"yen", 0xA5},
            {"euro", 0x20AC},  {"pound", 0xA3},    {"cent", 0xA2},    {"sect", 0xA7},    {"para", 0xB6},
            {"ensp", ' '},     {"emsp", ' '},
        }};
        const auto it =
            std::find_if(kNamed.begin(), kNamed.end(), [&](const auto& e) { return e.first == name; });
        // An unknown name gives 0, so the '&' stays in the text.
        if (it == kNamed.end()) return 0;
        cp = it->second;
    }
    appendUtf8(out, cp);
    // For "&amp;" at pos, the ';' is at pos + 4, so 5 bytes are consumed: the whole reference.
    return end - pos + 1;
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose content a browser does not show as text.
bool isHiddenContainer(std::string_view name) {
    return isOneOf(name, {"script", "style", "noscript", "head", "title", "template", "object", "select"});
}

bool isBlock(std::string_view name) {
    return isOneOf(name,
                   {"p",       "div",    "tr",         "li",     "ul",    "ol",      "dl",       "dd",
                    "dt",      "h1",     "h2",         "h3",     "h4",    "h5",      "h6",       "table",
                    "hr",      "pre",    "blockquote", "center", "form",  "address", "fieldset", "section",
                    "article", "header", "footer",     "nav",    "aside", "caption", "thead",    "tbody",
                    "tfoot",   "figure", "figcaption", "main",   "menu"});
}

// One past the '>' of the tag starting at pos, quotes respected.
size_t tagEnd(std::string_view s, size_t pos) {
    char quote = 0;
    for (size_t i = pos + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            // Only a quote that opens an attribute value counts.
            if (i > 0 && (s[i - 1] == '=' || isSpace(s[i - 1]))) quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return s.size();
}

// Collects the output text: a requested space is written only before the next character, and only
// when the text so far is not empty and does not end in a line break or tab, so runs of blanks
// become one space and no space starts a line or follows a cell.
class InnerText {
public:
    void character(char c) {
        if (m_pendingSpace && !m_text.empty() && m_text.back() != '\n' && m_text.back() != '\t')
            m_text += ' ';
        m_pendingSpace = false;
        m_text += c;
    }
    void text(std::string_view s) {
        for (char c : s) character(c);
    }
    void space() { m_pendingSpace = true; }
    // lineBreak(true) always adds an LF, so two <br> give an empty line; lineBreak(false) adds one
    // only when the line is not already ended, so nested blocks do not stack empty lines. Trailing
    // spaces are removed first.
    void lineBreak(bool always) {
        m_pendingSpace = false;
        trimSpaces();
        if (always || (!m_text.empty() && m_text.back() != '\n')) m_text += '\n';
    }
    // A cell adds a tab unless the line is empty, so the first cell of a row gets no leading tab.
    void cell() {
        m_pendingSpace = false;
        trimSpaces();
        if (!m_text.empty() && m_text.back() != '\n') m_text += '\t';
    }
    std::string take() {
        // Trailing line breaks, spaces and tabs are stripped once, at the end.
        while (!m_text.empty() && (m_text.back() == '\n' || m_text.back() == ' ' || m_text.back() == '\t'))
            m_text.pop_back();
        return std::move(m_text);
    }

private:
    void trimSpaces() {
        while (!m_text.empty() && m_text.back() == ' ') m_text.pop_back();
    }
    std::string m_text;
    bool m_pendingSpace = false;
};

}  // namespace

std::string webArchiveHtml(std::string_view stored) {
    size_t lead = 0;
    while (lead < stored.size() && isSpace(stored[lead])) ++lead;
    // Input whose first non-blank byte is '<' is taken as HTML, not MIME.
    if (lead < stored.size() && stored[lead] == '<') return htmlToUtf8(stored);
    const MimePart top = splitHeaders(stored);
    const std::string type = headerValue(top.headers, "content-type");
    // Without a content-type or mime-version header the input is not taken as MIME either.
    if (type.empty() && headerValue(top.headers, "mime-version").empty()) return htmlToUtf8(stored);
    // rfind with position 0 is a prefix test; a single-part message is decoded as one part.
    if (type.rfind("multipart/", 0) != 0) return decodePart(top);

    // The boundary keeps its case: read it from the original header text.
    const size_t headerLength = stored.size() - top.body.size();
    const std::string_view rawHeaders = stored.substr(0, headerLength);
    std::string boundary;
    const std::string lowered = lowerCopy(rawHeaders);
    if (const size_t at = lowered.find("boundary"); at != std::string::npos) {
        std::string_view rest = rawHeaders.substr(at);
        const size_t eq = rest.find('=');
        if (eq != std::string_view::npos) {
            rest.remove_prefix(eq + 1);
            while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
            if (!rest.empty() && rest.front() == '"') {
                // An unclosed quote makes find return npos, and the huge length lets substr take
                // the rest of the headers.
                boundary = std::string(rest.substr(1, rest.find('"', 1) - 1));
            } else {
                size_t end = 0;
                while (end < rest.size() && rest[end] != ';' && !isSpace(rest[end])) ++end;
                boundary = std::string(rest.substr(0, end));
            }
        }
    }
    // Without a boundary no part can be located, and the result is empty.
    if (boundary.empty()) return {};
    const std::string delimiter = "--" + boundary;
    size_t pos = stored.find(delimiter, headerLength);
    while (pos != std::string_view::npos) {
        size_t start = pos + delimiter.size();
        // "--boundary--" closes the archive and ends the search.
        if (stored.compare(start, 2, "--") == 0) break;  // closing delimiter
        while (start < stored.size() && stored[start] != '\n') ++start;
        ++start;
        const size_t next = stored.find(delimiter, start);
        std::string_view partText = stored.substr(
            std::min(start, stored.size()), (next == std::string_view::npos ? stored.size() : next) - start);
        const MimePart part = splitHeaders(partText);
        // Parts are tried in order and the first whose content-type starts with text/html is
        // decoded; when none does, the result is empty.
        if (headerValue(part.headers, "content-type").rfind("text/html", 0) == 0) return decodePart(part);
        pos = next;
    }
    return {};
}

std::string htmlBodyInnerText(std::string_view s) {
    size_t pos = 0;
    size_t end = s.size();
    // Only the text between the end of <body ...> and </body is scanned; without a body tag the
    // whole input is, and a missing </body extends the scan to the end.
    if (const size_t body = findNoCase(s, "<body", 0); body != std::string_view::npos) {
        pos = tagEnd(s, body);
        end = std::min(findNoCase(s, "</body", pos), s.size());
    }
    InnerText out;
    int preDepth = 0;
    while (pos < end) {
        const char c = s[pos];
        if (c == '<') {
            // A comment is skipped through "-->"; an unclosed comment ends the scan.
            if (s.compare(pos, 4, "<!--") == 0) {
                const size_t close = s.find("-->", pos + 4);
                pos = close == std::string_view::npos ? end : close + 3;
                continue;
            }
            // Declarations and processing instructions such as <!DOCTYPE> or <?xml ?> are skipped
            // as one tag.
            if (pos + 1 < end && (s[pos + 1] == '!' || s[pos + 1] == '?')) {
                pos = tagEnd(s, pos);
                continue;
            }
            size_t p = pos + 1;
            const bool closing = p < end && s[p] == '/';
            if (closing) ++p;
            const size_t nameStart = p;
            while (p < end && ((s[p] >= 'a' && s[p] <= 'z') || (s[p] >= 'A' && s[p] <= 'Z') ||
                               (s[p] >= '0' && s[p] <= '9')))
                ++p;
            if (p == nameStart) {  // not a tag: a '<' of the text
                out.character('<');
                ++pos;
                continue;
            }
            const std::string name = lowerCopy(s.substr(nameStart, p - nameStart));
            pos = tagEnd(s, pos);
            // A hidden container's content is skipped through its close tag, found
            // case-insensitively; a self-closed one such as <script/>, whose byte before '>' is
            // '/', hides nothing. With no close tag the rest is skipped.
            if (!closing && isHiddenContainer(name) && s[pos - 2] != '/') {
                const size_t close = findNoCase(s, "</" + name, pos);
                pos = close == std::string_view::npos ? end : tagEnd(s, close);
                continue;
            }
            if (name == "br") {
                out.lineBreak(true);
            } else if (name == "td" || name == "th") {
                // Only an opening cell tag writes a tab; closing cell tags add nothing.
                if (!closing) out.cell();
            } else if (isBlock(name)) {
                // preDepth counts open <pre> elements and never drops below zero, so a stray
                // </pre> does not disturb later text.
                if (name == "pre") preDepth = std::max(0, preDepth + (closing ? -1 : 1));
                out.lineBreak(false);
            }
            continue;
        }
        if (isSpace(c)) {
            // Inside <pre> an LF ends a line, CR is dropped, form feed becomes a space and other
            // blanks are kept; outside, any blank only requests one pending space.
            if (preDepth > 0) {
                if (c == '\n')
                    out.lineBreak(true);
                else if (c != '\r')
                    out.character(c == '\f' ? ' ' : c);
            } else {
                out.space();
            }
            ++pos;
            continue;
        }
        if (c == '&') {
            std::string decoded;
            // The entity search is bounded by end, so a reference cannot reach past </body; an
            // invalid reference falls through and the '&' is written as text.
            if (const size_t n = decodeEntity(s.substr(0, end), pos, decoded); n > 0) {
                out.text(decoded);
                pos += n;
                continue;
            }
        }
        out.character(c);
        ++pos;
    }
    return out.take();
}

}  // namespace tavlo::search
