/*
 * Keeps the recent-documents list as a fixed array of nine path slots and converts it to and from
 * menu captions and a line file. put removes every slot equal to the path and, when adding, shifts
 * the rest down and puts the path in front. menuItems numbers only the existing files, and
 * pathOfCaption undoes that caption format. load and save go through LineFile with one slot per
 * line.
 */
#include "settings/recent_files.h"

#include <algorithm>

#include "common/file_io.h"
#include "settings/line_file.h"

namespace tavlo {

std::string trimText(std::string_view text) {
    // Every byte up to 0x20 counts as blank, control characters included.
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(b, e - b));
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

namespace {

bool isFolder(const std::string& path) {
    std::error_code ec;
    // The error_code overload turns a failed check into false instead of an exception.
    return fs::is_directory(pathFromUtf8(path), ec);
}

std::string doubledAmpersands(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

std::string singleAmpersands(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // A doubled "&" is read back as one: "R&&D" gives "R&D", while a lone "&" is kept as is.
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') ++i;
    }
    return out;
}

}  // namespace

void RecentFiles::put(std::string_view path, bool add) {
    const std::string clean = trimText(path);
    if (clean.empty()) return;
    // The check matches anywhere and in any case, so "A.EXE" and "a.exe.bak" are both refused.
    if (add && asciiLower(clean).find(".exe") != std::string::npos) return;
    // The list is kept one path per line: a path with a line break cannot be kept.
    if (add && clean.find_first_of("\r\n") != std::string::npos) return;
    if (add && isFolder(clean)) return;

    // Every slot of the path goes (a damaged file may list it twice); the rest move up.
    const auto kept = std::remove_if(m_slots.begin(), m_slots.end(),
                                     [&](const std::string& s) { return !s.empty() && s == clean; });
    // remove_if packs the kept slots to the front; the freed tail is blanked. Removing A from
    // [A,B,A,C,…] gives [B,C,"",…].
    std::fill(kept, m_slots.end(), std::string());
    if (add) {
        // Shifts every slot back by one, so the ninth slot of a full list is dropped.
        std::move_backward(m_slots.begin(), m_slots.end() - 1, m_slots.end());
        m_slots.front() = clean;
    }
}

std::vector<RecentFiles::MenuItem> RecentFiles::menuItems(
    const std::function<bool(const std::string&)>& exists) const {
    std::vector<MenuItem> items;
    for (const auto& path : m_slots) {
        if (path.empty() || !exists(path)) continue;
        // Numbers count only the items shown, so a missing file leaves no gap: slots [A, missing,
        // C] give "&1 A" and "&2 C". A path "R&D" gets the caption "&1 R&&D".
        items.push_back({"&" + std::to_string(items.size() + 1) + " " + doubledAmpersands(path), path});
    }
    return items;
}

std::string RecentFiles::pathOfCaption(std::string_view caption) {
    // The first three characters are "&", one digit and a blank; with nine slots the number never
    // takes two digits. A caption of three characters or fewer gives an empty path.
    return caption.size() > 3 ? singleAmpersands(caption.substr(3)) : std::string();
}

RecentFiles RecentFiles::load(const fs::path& file) {
    RecentFiles recent;
    try {
        const auto lines = LineFile::read(file);
        // Lines past the ninth are ignored, and a shorter file leaves the remaining slots empty.
        for (size_t i = 0; i < kSlots && i < lines.size(); ++i) recent.m_slots[i] = trimText(lines[i]);
    } catch (const std::exception&) {
        // Slots filled before the failure are dropped too, so an unreadable file gives an empty
        // list.
        recent.clear();
    }
    return recent;
}

void RecentFiles::save(const fs::path& file) const {
    std::error_code ec;
    // A failure to create the folder is ignored here; the write that follows then throws.
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    LineFile::write(file, std::vector<std::string>(m_slots.begin(), m_slots.end()));
}

}  // namespace tavlo
