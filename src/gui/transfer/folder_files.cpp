/*
 * Builds the recursive file list for a folder import. collect reads one folder and sorts its
 * entries by native file name. It then walks them in that order, descending into each sub-folder
 * in place so that the sub-folder's files appear where its name sorts.
 */
#include "folder_files.h"

#include <algorithm>
#include <system_error>

namespace tavlo {

namespace fs = std::filesystem;

namespace {

void collect(const fs::path& folder, std::vector<fs::path>& out) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // An error stops the listing of this folder without any report, so an unreadable folder adds
    // no files.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().native() < b.path().filename().native();
    });
    for (const fs::directory_entry& e : entries) {
        if (e.path().filename().native().starts_with('.')) continue;
        std::error_code kindError;
        // is_directory follows links, so a link to a folder counts as both a folder and a link and
        // is skipped. A link to a file, or an entry whose kind cannot be read, is listed as a
        // file.
        if (e.is_directory(kindError)) {
            if (!e.is_symlink(kindError)) collect(e.path(), out);
            continue;
        }
        out.push_back(e.path());
    }
}

}  // namespace

std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> out;
    collect(folder, out);
    return out;
}

}  // namespace tavlo
