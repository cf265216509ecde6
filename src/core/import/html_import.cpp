/*
 * Reads an HTML page for import. htmlToUtf8 brings its bytes to UTF-8; htmlLocalReferences and
 * resolveLocalReference find the local files it uses; htmlBodyText gives its body as plain GBK
 * text for searching; packImportedWebPage writes the page and those files into one pack. Parsing
 * is a light scan of tags and attributes, not a full HTML parser. The pack holds the page first,
 * then the files beside it, then the files in folders behind directory records, and it closes with
 * an end record; each file is compressed at the given level and named in GBK.
 */
#include "import/html_import.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "blocks/compressed_block.h"
#include "common/ascii_text.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "import/import_refused.h"
#include "webfolder/packed_folder.h"

namespace tavlo {

namespace {

using ascii::findNoCase;
using ascii::isSpace;
using ascii::lower;
using ascii::lowerCopy;
using ascii::startsWithNoCase;

void appendCodePoint(std::string& out, uint32_t cp) {
    // Code point 0 and values above U+10FFFF are dropped, so a decoded entity never adds a NUL or
    // an out-of-range code point.
    if (cp == 0 || cp > 0x10FFFF) return;
    appendUtf8(out, cp);
}

// Decodes the entity at s[pos] == '&'; returns the bytes consumed (0 = not one).
size_t decodeEntity(std::string_view s, size_t pos, std::string& out) {
    const size_t end = s.find(';', pos);
    // The ';' must come within 10 bytes of the '&'. "&amp;" is decoded, but a far-off ';' does not
    // turn a long run of text into a name.
    if (end == std::string_view::npos || end - pos > 10) return 0;
    // Names are lowercased, so "&AMP;" and "&#X41;" decode like their lower-case forms.
    const std::string name = lowerCopy(s.substr(pos + 1, end - pos - 1));
    if (name.empty()) return 0;
    // For a numeric reference, "&#65;" and "&#x41;" both give 'A'. A non-digit, or a value that
    // passes U+10FFFF while reading, means it is not an entity.
    if (name[0] == '#') {
        uint32_t cp = 0;
        const bool hex = name.size() > 1 && name[1] == 'x';
        const std::string digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return 0;
        for (char c : digits) {
            const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (hex && c >= 'a' && c <= 'f')             ? c - 'a' + 10
                                                                      : -1;
            if (v < 0) return 0;
            cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
            // The check runs after each digit, so cp stays in range however many digits follow.
            if (cp > 0x10FFFF) return 0;
        }
        appendCodePoint(out, cp);
        // The count includes the '&' and the ';', for example 5 for "&amp;".
        return end - pos + 1;
    }
    // Only this small set of named entities is known, and nbsp becomes an ordinary space; any
    // other name is left as text.
    static const std::map<std::string, uint32_t> kNamed = {
        {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},      {"apos", '\''},
        {"nbsp", ' '},     {"copy", 0xA9},    {"reg", 0xAE},     {"middot", 0xB7},   {"mdash", 0x2014},
        {"ndash", 0x2013}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"hellip", 0x2026},
    };
    const auto it = kNamed.find(name);
    if (it == kNamed.end()) return 0;
    appendCodePoint(out, it->second);
    return end - pos + 1;
}

std::string decodeEntities(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An '&' that does not start a known entity is copied byte for byte, like any other
        // character.
        if (s[i] == '&') {
            const size_t n = decodeEntity(s, i, out);
            if (n > 0) {
                // The step is n - 1 because the loop's ++i adds the last byte.
                i += n - 1;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Attributes of the tag whose name ends at pos; stops at the tag's '>'.
struct Attribute {
    std::string name;
    std::string value;
};

// pos starts just after the tag name and ends on the tag's '>' or past the end of s. Spaces and
// slashes between attributes are skipped and names are lowercased. Values may be double-quoted,
// single-quoted or bare, and an attribute without '=' gets an empty value. An unclosed quote takes
// the rest of s.
std::vector<Attribute> readAttributes(std::string_view s, size_t& pos) {
    std::vector<Attribute> attrs;
    while (pos < s.size() && s[pos] != '>') {
        while (pos < s.size() && (isSpace(s[pos]) || s[pos] == '/')) ++pos;
        if (pos >= s.size() || s[pos] == '>') break;
        const size_t nameStart = pos;
        while (pos < s.size() && !isSpace(s[pos]) && s[pos] != '=' && s[pos] != '>') ++pos;
        Attribute a{lowerCopy(s.substr(nameStart, pos - nameStart)), {}};
        while (pos < s.size() && isSpace(s[pos])) ++pos;
        if (pos < s.size() && s[pos] == '=') {
            ++pos;
            while (pos < s.size() && isSpace(s[pos])) ++pos;
            if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) {
                const char q = s[pos++];
                const size_t end = std::min(s.find(q, pos), s.size());
                a.value = std::string(s.substr(pos, end - pos));
                pos = end + 1;
            } else {
                const size_t start = pos;
                while (pos < s.size() && !isSpace(s[pos]) && s[pos] != '>') ++pos;
                a.value = std::string(s.substr(start, pos - start));
            }
        }
        if (nameStart == pos) ++pos;  // a stray character: never loop on it
        attrs.push_back(std::move(a));
    }
    return attrs;
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Decodes %XX escapes; a '%' that is not followed by two hex digits is kept as it is.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The path relative to base when `path` (resolved) lies inside base; nothing otherwise.
std::optional<fs::path> insideFolder(const fs::path& base, const fs::path& path) {
    std::error_code ec;
    // weakly_canonical resolves ".", ".." and symbolic links in the part of the path that exists,
    // so the path is judged by where it actually leads.
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    const fs::path rel = real.lexically_relative(base);
    // An empty path, "." (the folder itself) or a path starting with ".." counts as outside base.
    if (rel.empty() || rel == "." || *rel.begin() == "..") return std::nullopt;
    return rel;
}

}  // namespace

std::string htmlToUtf8(std::string_view html) {
    // A UTF-8 byte order mark decides at once and is stripped. Otherwise the lowercased first 2048
    // bytes are searched for "charset". After skipping spaces, '=' and quotes, "utf-8" or "utf8"
    // keeps the text as it is, and any other declared value is read as GBK.
    if (html.size() >= 3 && html.substr(0, 3) == "\xEF\xBB\xBF") return std::string(html.substr(3));
    const std::string head = lowerCopy(html.substr(0, std::min<size_t>(html.size(), 2048)));
    const size_t cs = head.find("charset");
    if (cs != std::string::npos) {
        size_t p = cs + 7;
        while (p < head.size() && (isSpace(head[p]) || head[p] == '=' || head[p] == '"' || head[p] == '\''))
            ++p;
        if (head.compare(p, 5, "utf-8") == 0 || head.compare(p, 4, "utf8") == 0) return std::string(html);
        return gbkToUtf8(html);
    }
    // No declaration: plain ASCII or valid UTF-8 reads the same either way.
    return isValidUtf8(html) ? std::string(html) : gbkToUtf8(html);
}

std::vector<std::string> htmlLocalReferences(std::string_view s) {
    std::vector<std::string> refs;
    size_t pos = 0;
    while ((pos = s.find('<', pos)) != std::string_view::npos) {
        if (s.compare(pos, 4, "<!--") == 0) {
            const size_t end = s.find("-->", pos + 4);
            if (end == std::string_view::npos) break;
            pos = end + 3;
            continue;
        }
        ++pos;
        if (pos >= s.size() || !std::isalpha(static_cast<unsigned char>(s[pos]))) continue;
        while (pos < s.size() && !isSpace(s[pos]) && s[pos] != '>' && s[pos] != '/') ++pos;
        for (const auto& a : readAttributes(s, pos)) {
            const std::string value = decodeEntities(a.value);
            if (a.name == "src" ||
                (a.name == "href" && lowerCopy(value).find("file://") != std::string::npos))
                refs.push_back(value);
        }
    }
    return refs;
}

// Returns a path relative to the page's folder when the address names an existing regular file
// inside it, and an empty path otherwise; the add step in packImportedWebPage ignores the empty
// result.
fs::path resolveLocalReference(const fs::path& pageFolder, std::string_view address) {
    std::string a(address);
    while (!a.empty() && isSpace(a.back())) a.pop_back();
    a.erase(0, std::min(a.find_first_not_of(" \t\r\n"), a.size()));
    // Query and fragment are cut off: "img/a.png?v=2#x" becomes "img/a.png".
    a = a.substr(0, std::min(a.find_first_of("?#"), a.size()));
    if (a.empty()) return {};
    const std::string low = lowerCopy(a);
    fs::path candidate;
    if (const size_t triple = a.find("///"); low.rfind("file:", 0) == 0 && triple != std::string::npos) {
        // file:///C:/x or file:///home/x: a local address. Windows drive paths
        // cannot name a file here.
        const std::string rest = percentDecoded(a.substr(triple + 3));
        if (rest.size() >= 2 && rest[1] == ':') return {};
        candidate = pathFromUtf8("/" + rest);
    } else {
        // Any other scheme (http:, data:, javascript:, mailto:) is not a local file.
        const size_t colon = a.find(':');
        const size_t slash = a.find('/');
        // A ':' before the first '/' marks a scheme, while "a/b:c" is still a relative path.
        if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return {};
        std::string rel = percentDecoded(a);
        std::replace(rel.begin(), rel.end(), '\\', '/');
        // An address starting with '/' is root-relative and is not taken.
        if (!rel.empty() && rel[0] == '/') return {};
        candidate = pageFolder / pathFromUtf8(rel);
    }
    std::error_code ec;
    // The folder is made canonical so that insideFolder compares it with a candidate resolved the
    // same way.
    const fs::path base = fs::canonical(pageFolder, ec);
    if (ec) return {};
    const auto rel = insideFolder(base, candidate);
    // Only regular files count; a folder or a missing file gives an empty path.
    if (!rel || !fs::is_regular_file(base / *rel, ec)) return {};
    return *rel;
}

// Gives the search text. When a body tag exists, only what lies between "<body ...>" and "</body"
// is used; otherwise the whole string. Tags are dropped, block tags end a line, script and style
// content is skipped, runs of white space become one space, and entities are decoded. The result
// is GBK with "\r\n" line ends and no trailing breaks or spaces.
std::string htmlBodyText(std::string_view s) {
    size_t pos = 0;
    size_t end = s.size();
    if (const size_t body = findNoCase(s, "<body", 0); body != std::string_view::npos) {
        pos = s.find('>', body);
        pos = pos == std::string_view::npos ? s.size() : pos + 1;
        end = std::min(findNoCase(s, "</body", pos), s.size());
    }
    // Tags that end a line, opening or closing; "title" counts even though it sits outside the
    // body.
    static const char* const kBlocks[] = {"br", "p",   "div",        "tr", "li",    "h1",   "h2",
                                          "h3", "h4",  "h5",         "h6", "table", "ul",   "ol",
                                          "hr", "pre", "blockquote", "dd", "dt",    "title"};
    std::string text;
    bool space = false;
    // Trailing spaces go before a break, and a break is never written twice in a row or at the
    // start, so empty paragraphs leave no blank lines.
    auto lineBreak = [&] {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty() && text.back() != '\n') text += '\n';
        space = false;
    };
    while (pos < end) {
        const char c = s[pos];
        if (c == '<') {
            if (s.compare(pos, 4, "<!--") == 0) {
                const size_t e = s.find("-->", pos + 4);
                pos = e == std::string_view::npos ? end : e + 3;
                continue;
            }
            size_t p = pos + 1;
            if (p < end && s[p] == '/') ++p;
            const size_t nameStart = p;
            while (p < end && std::isalnum(static_cast<unsigned char>(s[p]))) ++p;
            const std::string name = lowerCopy(s.substr(nameStart, p - nameStart));
            const size_t close = s.find('>', p);
            pos = close == std::string_view::npos ? end : close + 1;
            // Skips to the matching closing tag. The check for a '/' before the name stops
            // "</script>" itself from starting a skip.
            if ((name == "script" || name == "style") && s[nameStart - 1] != '/') {
                const size_t e = findNoCase(s, "</" + name, pos);
                pos = e == std::string_view::npos ? end : e;
                continue;
            }
            for (const char* b : kBlocks)
                if (name == b) lineBreak();
            continue;
        }
        // White space only marks that a space is due; the space is written before the next visible
        // character, and never at the start of a line.
        if (isSpace(c)) {
            space = !text.empty() && text.back() != '\n';
            ++pos;
            continue;
        }
        if (space) text += ' ';
        space = false;
        if (c == '&') {
            std::string decoded;
            const size_t n = decodeEntity(s, pos, decoded);
            if (n > 0) {
                text += decoded;
                pos += n;
                continue;
            }
        }
        text += c;
        ++pos;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // Line ends become "\r\n" before the GBK conversion.
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return utf8ToGbk(crlf);
}

Bytes packImportedWebPage(const fs::path& page, int level) {
    // The page's folder is made canonical, and only the page's own ".files" folder and references
    // that resolve inside it are packed.
    const fs::path folder = page.parent_path().empty() ? fs::path(".") : page.parent_path();
    std::error_code ec;
    const fs::path base = fs::canonical(folder, ec);
    if (ec) throw IoError("cannot open the folder of " + pathToUtf8(page));
    const std::string html = htmlToUtf8(asChars(readFile(page)));

    // Relative path -> file; a std::map gives each directory's files together.
    std::map<fs::path, fs::path> files;
    // The page itself is never added as a resource, and a path met twice is stored once because
    // emplace keeps the first.
    auto add = [&](const fs::path& rel) {
        if (rel.empty() || rel == page.filename()) return;
        files.emplace(rel, base / rel);
    };
    // A folder named after the page's stem plus ".files" is packed whole, whether or not the page
    // refers to each file in it; entries that are symbolic links are left out.
    const fs::path own = page.stem().concat(".files");
    if (const auto rel = insideFolder(base, folder / own); rel && fs::is_directory(base / *rel, ec)) {
        for (fs::recursive_directory_iterator it(base / *rel, ec), e; !ec && it != e; it.increment(ec)) {
            const auto st = it->symlink_status(ec);
            if (!ec && fs::is_regular_file(st)) add(it->path().lexically_relative(base));
        }
    }
    for (const auto& ref : htmlLocalReferences(html)) add(resolveLocalReference(folder, ref));

    // Names in the pack are GBK; one that cannot be written in GBK refuses
    // the page rather than being stored with '?' (which would no longer
    // match the page's reference to it).
    auto shown = [](const fs::path& p) { return nameBytesShown(pathToUtf8(p)); };
    // The thrown message names the page for the page's own name, and the used file for any other
    // name.
    auto packName = [&](const std::string& nameBytes, const fs::path& rel) {
        try {
            return nameBytesToGbk(nameBytes);
        } catch (const GbkUnrepresentable& e) {
            const std::string subject =
                rel == page.filename() ? std::string("文件名") : "网页用到的文件“" + shown(rel) + "”的名称";
            throw ImportRefused("不能导入“" + shown(page.filename()) + "”：" + e.messageFor(subject));
        }
    };

    Bytes out;
    // Each record starts with a header of kPackRecordHeadSize bytes: the type byte, then zeros.
    auto head = [&](PackRecordType type) {
        out.push_back(static_cast<uint8_t>(type));
        out.insert(out.end(), kPackRecordHeadSize - 1, 0);
    };
    // A file record is the header, an int32 name length, the GBK name, an int32 compressed length
    // and the compressed bytes.
    auto fileRecord = [&](const std::string& nameGbk, const fs::path& file) {
        const Bytes packed = compressItem(readFile(file), level);
        head(PackRecordType::File);
        appendI32(out, static_cast<int32_t>(nameGbk.size()));
        appendBytes(out, nameGbk);
        appendI32(out, static_cast<int32_t>(packed.size()));
        appendBytes(out, packed);
    };
    // The page is always the first record, under the name packedPageName gives for it.
    fileRecord(packName(packedPageName(pathToUtf8(page.filename())), page.filename()), page);
    // Files beside the page first (no directory record needed), then each folder.
    std::optional<fs::path> current = fs::path();
    std::vector<std::pair<fs::path, fs::path>> ordered(files.begin(), files.end());
    // Top-level files move ahead of all others, and the stable sort otherwise keeps the map's path
    // order. A directory record is written whenever the folder changes from one file to the next.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.first.parent_path().empty() && !b.first.parent_path().empty();
    });
    for (const auto& [rel, file] : ordered) {
        const fs::path dir = rel.parent_path();
        // The folder parts are joined with a backslash in GBK: "img/small/x.png" gives
        // "img\small".
        if (dir != *current) {
            std::string dirGbk;
            for (const auto& part : dir)
                dirGbk += (dirGbk.empty() ? "" : "\\") + packName(pathToUtf8(part), dir);
            // current is left as it was, so the next file in the same folder builds and tests the
            // same name again.
            if (dirGbk.size() >= kPackMaxDirectoryName) continue;  // unpackable: leave the file out
            head(PackRecordType::Directory);
            appendI32(out, static_cast<int32_t>(dirGbk.size()));
            appendBytes(out, dirGbk);
            current = dir;
        }
        fileRecord(packName(pathToUtf8(rel.filename()), rel), file);
    }
    // An end record closes the pack.
    head(PackRecordType::End);
    return out;
}

}  // namespace tavlo
