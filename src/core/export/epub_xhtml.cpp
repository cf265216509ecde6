/*
 * Shared helpers for building the book's XHTML. xmlText makes arbitrary UTF-8 safe as XML text or
 * as a double-quoted attribute, and xhtmlPage wraps a body in the page skeleton every entry uses.
 * webAddress turns a link target into an absolute address, or rejects it. BookLinks resolves a
 * link to another catalogue entry, by its name or by navigation words such as previous, next and
 * first, and looks notes up by title. PageNotes collects the footnotes of one page as numbered
 * references and later emits them as asides.
 */
#include "export/epub_xhtml.h"

#include <cctype>

#include "common/gbk.h"
#include "richtext/link_list.h"
#include "richtext/notes_text.h"

namespace tavlo {

namespace {

// Decodes one UTF-8 sequence at pos; U+FFFD (one byte consumed) when invalid.
char32_t nextCodePoint(std::string_view s, size_t& pos) {
    // ASCII bytes decode to themselves, in one byte.
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        ++pos;
        return b;
    }
    int length = 0;
    char32_t cp = 0;
    if ((b & 0xE0) == 0xC0)
        length = 2, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0)
        length = 3, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0)
        length = 4, cp = b & 0x07;
    // Stray continuation bytes, bytes F8 to FF and sequences cut off at the end all consume one
    // byte.
    if (length == 0 || pos + length > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        // For example, C3 A9 starts with cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    static const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms are rejected: C0 80 decodes to 0, which is below least[2], so it gives
    // U+FFFD. Values above 0x10FFFF and surrogates are rejected too.
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += length;
    return cp;
}

bool allowedInXml(char32_t cp) {
    // C0 controls other than tab, LF and CR are not allowed in XML 1.0. Surrogates never reach
    // here because the decoder has already replaced them.
    if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
    if (cp >= 0x7F && cp <= 0x9F) return false;  // C1 controls: allowed but never meant
    return cp != 0xFFFE && cp != 0xFFFF;
}

// Only s is lowered, so the prefix must already be lowercase ASCII.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string xmlText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 8);
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char c = utf8[pos];
        switch (c) {
            case '<':
                out += "&lt;", ++pos;
                continue;
            case '>':
                out += "&gt;", ++pos;
                continue;
            case '&':
                out += "&amp;", ++pos;
                continue;
            case '"':
                // The quote is escaped so the result also fits inside double-quoted attributes,
                // such as the alt text the writer builds.
                out += "&quot;", ++pos;
                continue;
            case '\r':
                ++pos;
                continue;  // line ends are LF in the book
            default:
                break;
        }
        if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) {
            out += c;
            ++pos;
            continue;
        }
        const size_t start = pos;
        const char32_t cp = nextCodePoint(utf8, pos);
        // Characters not allowed in XML, DEL among them, are dropped without replacement.
        if (!allowedInXml(cp)) continue;
        // U+FFFD is written only where decoding consumed one bad byte. A real U+FFFD in the input
        // is three bytes and is copied as it stands.
        if (cp == 0xFFFD && pos == start + 1)
            appendUtf8(out, cp);
        else
            out.append(utf8.substr(start, pos - start));
    }
    return out;
}

std::string xmlTextOfGbk(std::string_view gbk) {
    return xmlText(gbkToUtf8(gbk));
}

std::string entryFileName(size_t index) {
    return "entry-" + std::to_string(index) + ".xhtml";
}

std::string xhtmlPage(std::string_view titleUtf8, std::string_view bodyXhtml) {
    std::string page =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
        "xml:lang=\"zh\" lang=\"zh\">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>";
    page += xmlText(titleUtf8);
    // The stylesheet is linked one level up because pages are stored under OEBPS/text/.
    page += "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"../style.css\"/>\n</head>\n<body>\n";
    page += bodyXhtml;
    page += "\n</body>\n</html>\n";
    return page;
}

std::optional<std::string> webAddress(std::string_view address) {
    while (!address.empty() && (address.front() == ' ' || address.front() == '\t')) address.remove_prefix(1);
    while (!address.empty() && (address.back() == ' ' || address.back() == '\t')) address.remove_suffix(1);
    std::string full;
    if (startsWithNoCase(address, "www."))
        full = "http://";
    else if (!startsWithNoCase(address, "http://") && !startsWithNoCase(address, "https://") &&
             !startsWithNoCase(address, "ftp://") && !startsWithNoCase(address, "mailto:"))
        return std::nullopt;
    static const char* kHex = "0123456789ABCDEF";
    for (const char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        // Characters that stand in an IRI as they are; everything else encoded.
        const bool plain = c >= 0x80
                               ? false
                               : (std::isalnum(c) || std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(ch) !=
                                                         std::string_view::npos);
        if (plain) {
            full += ch;
        } else {
            // Every byte of 0x80 or more is encoded on its own, so a multi-byte character becomes
            // several %XX escapes.
            full += '%';
            full += kHex[c >> 4];
            full += kHex[c & 15];
        }
    }
    // A lone '%' that starts no escape would make the address invalid.
    for (size_t i = 0; i < full.size(); ++i) {
        if (full[i] != '%') continue;
        const bool escape = i + 2 < full.size() && std::isxdigit(static_cast<unsigned char>(full[i + 1])) &&
                            std::isxdigit(static_cast<unsigned char>(full[i + 2]));
        // For example, "50%" becomes "50%25", while "%41" stays as it is.
        if (!escape) full.replace(i, 1, "%25");
    }
    return full;
}

// Only a reference to the tree is kept, so the tree must outlive the BookLinks.
BookLinks::BookLinks(const CatalogueTree& tree, std::string notesGbk)
    : m_tree(tree), m_notes(std::move(notesGbk)) {}

std::optional<size_t> BookLinks::entryNamed(std::string_view gbkName) const {
    // This is a linear search; with duplicate names the first entry wins.
    for (size_t i = 0; i < m_tree.size(); ++i)
        if (m_tree.name(i) == gbkName) return i;
    return std::nullopt;
}

std::optional<size_t> BookLinks::entryJump(size_t current, std::string_view targetGbk,
                                           std::string_view anchorGbk) const {
    if (auto named = entryNamed(targetGbk)) return named;
    // Navigation words apply only when the link's target is its own anchor text. At the ends of
    // the catalogue, previous from the first entry and next from the last give nothing.
    if (targetGbk != anchorGbk) return std::nullopt;
    const std::string anchor = trimGbk(anchorGbk);
    auto is = [&](const char* utf8) { return anchor == gbk(utf8); };
    if (is("前一页") || is("上一页") || startsWithNoCase(anchor, "--webbot-prev--")) {
        if (current > 0) return current - 1;
    } else if (is("后一页") || is("下一页") || startsWithNoCase(anchor, "--webbot-next--")) {
        if (current + 1 < m_tree.size()) return current + 1;
    } else if (is("首页")) {
        if (!m_tree.empty()) return size_t{0};
    }
    return std::nullopt;
}

std::optional<std::string> BookLinks::note(std::string_view titleGbk) const {
    // An empty title, or a note that is missing or has an empty body, gives nothing.
    if (titleGbk.empty()) return std::nullopt;
    auto body = findNote(m_notes, titleGbk);
    if (!body || body->empty()) return std::nullopt;
    return body;
}

std::string PageNotes::reference(std::string_view anchorXhtml, std::string_view bodyUtf8) {
    m_bodies.emplace_back(bodyUtf8);
    // Ids count from note-1 in call order, matching the numbering in asides().
    const std::string id = "note-" + std::to_string(m_bodies.size());
    return "<a epub:type=\"noteref\" class=\"noteref\" href=\"#" + id + "\">" + std::string(anchorXhtml) +
           "</a>";
}

std::string PageNotes::asides() const {
    std::string out;
    for (size_t i = 0; i < m_bodies.size(); ++i) {
        out += "<aside epub:type=\"footnote\" class=\"footnote\" id=\"note-" + std::to_string(i + 1) + "\">";
        std::string_view body = m_bodies[i];
        size_t start = 0;
        // Each line becomes one paragraph. An empty body gives one empty paragraph, and a trailing
        // newline gives an empty last one.
        while (start <= body.size()) {
            size_t end = body.find('\n', start);
            if (end == std::string_view::npos) end = body.size();
            out += "<p>" + xmlText(body.substr(start, end - start)) + "</p>";
            start = end + 1;
        }
        out += "</aside>\n";
    }
    return out;
}

}  // namespace tavlo
