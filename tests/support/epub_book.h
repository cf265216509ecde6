#pragma once
// Reading an exported EPUB book back in tests: its entries in archive order
// with their compression, and the official checker's verdict.

#include <zip.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tavlo::test {

struct BookEntry {
    std::string name;
    bool stored = false;  // not compressed
    std::string bytes;
};

// Every entry of the archive in the order it holds them; nothing when the
// file is not a zip archive.
inline std::optional<std::vector<BookEntry>> readBook(const fs::path& path) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) return std::nullopt;
    std::vector<BookEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        BookEntry entry;
        entry.name = st.name;
        entry.stored = st.comp_method == ZIP_CM_STORE;
        entry.bytes.resize(st.size);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file) {
            if (st.size > 0) zip_fread(file, entry.bytes.data(), st.size);
            zip_fclose(file);
        }
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    return entries;
}

// The entries by name.
inline std::map<std::string, std::string> bookFiles(const std::vector<BookEntry>& entries) {
    std::map<std::string, std::string> files;
    for (const auto& e : entries) files[e.name] = e.bytes;
    return files;
}

inline const char* kEpubCheckJar = "/usr/share/java/epubcheck.jar";
inline const char* kJava = "/usr/bin/java";

inline bool epubCheckAvailable() {
    return fs::exists(kEpubCheckJar) && fs::exists(kJava);
}

// The checker's output; exitCode 0 when the book has no errors.
inline RunResult epubCheck(const fs::path& book) {
    return runProgram(kJava, {"-jar", kEpubCheckJar, book.string()});
}

}  // namespace tavlo::test
