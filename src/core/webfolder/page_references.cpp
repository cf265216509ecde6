#include "webfolder/page_references.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "common/file_io.h"
#include "common/gbk.h"

namespace tavlo {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool matchesAt(std::string_view text, size_t pos, std::string_view word) {
    if (pos + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lower(text[pos + i]) != word[i]) return false;
    return true;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// The value starting at pos (after '=' or '('): quoted, or up to a space or
// the closing character. `last` becomes the last position the scan may skip:
// none of a quoted value (a style attribute holds url() references), all of
// an unquoted one, so that nested values never add up to more than the page.
std::string valueAt(std::string_view text, size_t pos, char close, size_t& last) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    last = pos;
    if (pos >= text.size()) return {};
    const char quote = text[pos];
    if (quote == '"' || quote == '\'') {
        const size_t end = text.find(quote, pos + 1);
        if (end == std::string_view::npos) return {};
        return std::string(text.substr(pos + 1, end - pos - 1));
    }
    size_t end = pos;
    while (end < text.size() && !isSpace(text[end]) && text[end] != '>' && text[end] != close) ++end;
    if (end > pos) last = end - 1;
    return std::string(text.substr(pos, end - pos));
}

std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The relative path a target names, or empty when it is not a local
// relative reference.
std::string relativeTarget(std::string target) {
    target = trim(std::move(target));
    const size_t cut = target.find_first_of("?#");
    if (cut != std::string::npos) target.resize(cut);
    if (target.empty()) return {};
    std::replace(target.begin(), target.end(), '\\', '/');
    if (target.front() == '/') return {};
    const size_t colon = target.find(':');
    if (colon != std::string::npos && colon < target.find('/')) return {};  // a scheme or a drive
    std::string decoded;
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size()) {
            const int hi = hexValue(target[i + 1]);
            const int lo = hexValue(target[i + 2]);
            if (hi >= 0 && lo >= 0) {
                decoded += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        decoded += target[i];
    }
    return decoded;
}

bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        if (c >= 0x80) {
            if ((c >> 5) == 6)
                n = 1;
            else if ((c >> 4) == 14)
                n = 2;
            else if ((c >> 3) == 30)
                n = 3;
            else
                return false;
        }
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n + 1;
    }
    return true;
}

bool inside(const fs::path& base, const fs::path& p) {
    const fs::path rel = p.lexically_relative(base);
    return !rel.empty() && rel != "." && *rel.begin() != "..";
}

}  // namespace

std::vector<std::string> pageReferenceTargets(std::string_view html) {
    static constexpr std::string_view kAttributes[] = {"src", "href", "background"};
    std::vector<std::string> targets;
    for (size_t pos = 0; pos < html.size(); ++pos) {
        if (matchesAt(html, pos, "url(")) {
            if (pos > 0 && isNameChar(html[pos - 1])) continue;
            size_t last = 0;
            const std::string v = valueAt(html, pos + 4, ')', last);
            if (!v.empty()) targets.push_back(v);
            pos = std::max(pos + 3, last);
            continue;
        }
        for (std::string_view attr : kAttributes) {
            if (!matchesAt(html, pos, attr)) continue;
            if (pos > 0 && isNameChar(html[pos - 1])) break;
            size_t p = pos + attr.size();
            while (p < html.size() && isSpace(html[p])) ++p;
            if (p >= html.size() || html[p] != '=') break;
            size_t last = 0;
            const std::string v = valueAt(html, p + 1, '>', last);
            if (!v.empty()) targets.push_back(v);
            pos = std::max(p, last);
            break;
        }
    }
    return targets;
}

PageFiles localPageFiles(const fs::path& page, size_t maxBytes) {
    PageFiles local;
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(page.parent_path().empty() ? fs::path(".") : page.parent_path(), ec);
    if (ec) return local;
    const fs::path self = fs::weakly_canonical(page, ec);
    std::string html;
    {
        std::ifstream in(page, std::ios::binary);
        // A buffer the size of the page, not of the limit (an unknown size reads as the limit).
        html.resize(static_cast<size_t>(std::min<uintmax_t>(maxBytes, fs::file_size(page, ec))));
        in.read(html.data(), static_cast<std::streamsize>(html.size()));
        html.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    auto addFolder = [&](const fs::path& folder) {
        if (std::find(local.folders.begin(), local.folders.end(), folder) == local.folders.end())
            local.folders.push_back(folder);
    };
    for (const std::string& target : pageReferenceTargets(html)) {
        const std::string rel = relativeTarget(target);
        if (rel.empty()) continue;
        // Names in a GBK page are GBK bytes, the file system's UTF-8; GBK
        // bytes can pass for UTF-8, so the name that exists wins.
        fs::path relPath = pathFromUtf8(validUtf8(rel) ? rel : gbkToUtf8(rel)).lexically_normal();
        std::error_code e2;
        if (!fs::exists(dir / relPath, e2)) relPath = pathFromUtf8(gbkToUtf8(rel)).lexically_normal();
        if (relPath.empty() || relPath == "." || *relPath.begin() == "..") continue;
        const fs::path full = fs::weakly_canonical(dir / relPath, e2);
        if (e2 || !inside(dir, full) || !fs::exists(full, e2)) continue;
        const fs::path first = dir / *relPath.begin();
        if (std::distance(relPath.begin(), relPath.end()) > 1) {
            // A link into a sub-folder brings the folder, if the link itself
            // does not leave the tree.
            if (fs::is_directory(fs::symlink_status(first, e2)) && inside(dir, fs::weakly_canonical(first, e2)))
                addFolder(first);
        } else if (fs::is_regular_file(fs::symlink_status(full, e2)) && full != self) {
            if (std::find(local.files.begin(), local.files.end(), full) == local.files.end())
                local.files.push_back(full);
        }
    }
    for (const char* suffix : {".files", "_files"}) {
        const fs::path folder = dir / pathFromUtf8(pathToUtf8(page.stem()) + suffix);
        if (fs::is_directory(fs::symlink_status(folder, ec))) addFolder(folder);
    }
    return local;
}

}  // namespace tavlo
