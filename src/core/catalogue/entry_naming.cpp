/*
 * Makes GBK entry names. normaliseEntryName trims bytes up to 0x20 from both ends and turns line
 * breaks into spaces. proposeEntryName picks a source (import file name, first text line, editor
 * text or web body) and shapes it to at most 80 bytes. Shaping stops at a line break and, when
 * asked, at ASCII or full-width sentence marks. Every scan steps over two-byte GBK characters
 * whole, so a trail byte is never read as ASCII and a character is never split. Normalising and
 * shaping fall back to unnamedEntryName when nothing is left.
 */
#include "catalogue/entry_naming.h"

#include <algorithm>
#include <cctype>

#include "common/gbk.h"

namespace tavlo {

namespace {

// The limit counts bytes. A two-byte character that would end past byte 80 is dropped whole.
constexpr size_t kMaxNameBytes = 80;

// Space and ASCII control bytes are trimmed, while bytes of 0x80 and up are kept.
bool isTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back())) s.remove_suffix(1);
    return s;
}

bool isLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

const std::string& fullWidthMarks() {
    // The GBK bytes of four full-width marks, built once and compared two bytes at a time.
    static const std::string marks = utf8ToGbk("。；？！");
    return marks;
}

bool isFullWidthMark(unsigned char lead, unsigned char trail) {
    const std::string& m = fullWidthMarks();
    for (size_t i = 0; i + 1 < m.size(); i += 2)
        if (static_cast<unsigned char>(m[i]) == lead && static_cast<unsigned char>(m[i + 1]) == trail)
            return true;
    return false;
}

std::string lowerExtension(std::string_view name) {
    // The extension runs from the last dot and includes it, lower-cased. For example, "A.TXT"
    // gives ".txt", and a name with no dot gives an empty string.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace

const std::string& unnamedEntryName() {
    static const std::string name = utf8ToGbk("未命名");
    return name;
}

std::string normaliseEntryName(std::string_view gbk) {
    std::string name(trim(gbk));
    // A lead byte in the last position has no trail byte to skip, so it is treated as a single
    // byte.
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (isLead(c) && i + 1 < name.size())
            ++i;  // a trail byte is never a line break
        else if (c == '\r' || c == '\n')
            name[i] = ' ';
    }
    return name.empty() ? unnamedEntryName() : name;
}

std::string firstNonBlankLine(std::string_view text) {
    size_t pos = 0;
    // Lines end at CR, LF or CR LF, and the line is returned untrimmed. For example, "\r\n
    // \r\nabc" skips the empty and blank lines and gives "abc".
    while (pos < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        if (!trim(line).empty()) return std::string(line);
        pos = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++pos;
    }
    return {};
}

std::string shapeEntryName(std::string_view gbk, bool cutAtMarks) {
    const std::string_view s = trim(gbk);
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (isLead(c)) {
            // A lead byte without its trail is half a character: drop it.
            if (i + 1 >= s.size() || i + 2 > kMaxNameBytes) break;
            if (cutAtMarks && isFullWidthMark(c, static_cast<unsigned char>(s[i + 1]))) break;
            i += 2;
            continue;
        }
        if (i + 1 > kMaxNameBytes || c == '\r' || c == '\n') break;
        if (cutAtMarks && (c == '.' || c == ';' || c == '?' || c == '!')) break;
        ++i;
    }
    // The text is trimmed again because a cut can leave spaces at the end.
    const std::string_view name = trim(s.substr(0, i));
    return name.empty() ? unnamedEntryName() : std::string(name);
}

std::string proposeEntryName(const NewEntryNaming& n) {
    // On a web surface the starting name is the unnamed name. An import file name replaces it
    // without cutting at marks, and a .txt import with titleFromFirstLine uses its first non-blank
    // line instead. Otherwise the editor's first line is used, unless this is a blank new entry.
    std::string name = n.webSurface ? unnamedEntryName() : std::string();
    bool cutAtMarks = true;
    if (n.importFileName) {
        name = *n.importFileName;
        cutAtMarks = false;
        if (n.titleFromFirstLine && lowerExtension(name) == ".txt") {
            name = firstNonBlankLine(n.importFileText);
            cutAtMarks = true;
        }
    } else if (!n.webSurface) {
        name = n.blankNewEntry ? std::string() : firstNonBlankLine(n.editorText);
    }
    // When the name so far equals the unnamed name while an htm page imports a file, the web body
    // text is used instead, cut at marks.
    if (name == unnamedEntryName() && n.currentPageIsHtm && n.importFileName) {
        name = n.webBodyText;
        cutAtMarks = true;
    }
    return shapeEntryName(name, cutAtMarks);
}

}  // namespace tavlo
