#pragma once
// The zip container of an EPUB book. Entries are kept in memory and written
// in the order they were added when the book is committed: the "mimetype"
// entry first and stored, as the format asks. The archive is written beside
// the target and moved over it only once complete, so a failure never leaves
// half a book under the target's name.

#include <deque>
#include <filesystem>
#include <string>

struct zip;

namespace tavlo {

namespace fs = std::filesystem;

class EpubContainer {
public:
    // Starts a book that commit() moves to `target`. Throws IoError when the
    // temporary file beside it cannot be created.
    explicit EpubContainer(const fs::path& target);
    ~EpubContainer();
    EpubContainer(const EpubContainer&) = delete;
    EpubContainer& operator=(const EpubContainer&) = delete;

    // Adds an entry; `compress` false stores it as is (pictures that are
    // compressed already, the mimetype entry).
    void add(const std::string& name, std::string bytes, bool compress = true);
    // Writes the archive, flushes it and moves it over the target.
    void commit();

private:
    void discard();

    fs::path m_target;
    fs::path m_temporary;
    ::zip* m_zip = nullptr;
    std::deque<std::string> m_contents;  // alive until the archive is written
    bool m_committed = false;
};

}  // namespace tavlo
