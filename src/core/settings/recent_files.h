#pragma once
// The nine most recently opened documents, newest first, kept one per line in
// the recent-files file.
//
// Paths keep their letter case and are compared byte for byte: this file
// system tells "DocA.tdk" from "docA.tdk", so they are two documents, and a
// lower-cased path would no longer open. A folder is never listed.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

namespace fs = std::filesystem;

class RecentFiles {
public:
    static constexpr size_t kSlots = 9;

    struct MenuItem {
        std::string caption;  // "&" + ordinal + " " + path, its "&" doubled
        std::string path;
    };

    // putreopenf: drops path from the list and, when add is set, puts it in
    // front (the oldest falls off). Adding a program file (".exe" anywhere in
    // the path, any case) changes nothing; so does adding an existing folder
    // or a path with a line break, which the one-path-per-line file cannot
    // keep.
    void put(std::string_view path, bool add);
    void remove(std::string_view path) { put(path, false); }
    void clear() { m_slots = {}; }

    const std::array<std::string, kSlots>& slots() const { return m_slots; }

    // The menu: one item per non-empty slot whose file exists, numbered 1..
    // in slot order. The menu would take a lone "&" in a path for a mnemonic
    // mark, so the caption doubles it.
    std::vector<MenuItem> menuItems(const std::function<bool(const std::string&)>& exists) const;
    // The path a menu caption stands for: the caption from its fourth
    // character, "&&" read back as "&".
    static std::string pathOfCaption(std::string_view caption);

    // Readref: the first nine lines of the file; missing or unreadable files
    // give an empty list. Never throws.
    static RecentFiles load(const fs::path& file);
    // writeref: nine lines, one per slot; throws IoError.
    void save(const fs::path& file) const;

private:
    std::array<std::string, kSlots> m_slots;
};

// Trims bytes up to and including the blank from both ends.
std::string trimText(std::string_view text);
// ASCII letters lower-cased; other bytes unchanged (UTF-8 and GBK lead bytes
// are all above 0x7F, so multi-byte characters are never touched in UTF-8).
std::string asciiLower(std::string_view text);

}  // namespace tavlo
