#pragma once
// The searchable text of every page a search has read, kept compressed in
// memory, so the next search of the same document reads no page again.
//
// A text is kept under its entry index together with where the page lay when
// it was read (source, offset, lengths, kind, storage); a text whose entry
// record no longer says the same is read again, so a page stored anew is
// never searched in its old form even if nobody said so. Whoever changes a
// page still calls invalidate(entry) to free the old text at once, and
// clear() when entries are inserted, removed or moved, or another document
// is opened. All calls are safe from several threads at once.
//
// With each text the set of its characters is kept (ASCII letters in lower
// case), so a search for a character a page does not hold passes that page
// without expanding its text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/catalogue_entry.h"

namespace tavlo::search {

enum class CacheLookup : uint8_t {
    Absent,    // nothing kept for this record: read the page
    Excluded,  // kept, and it lacks one of the required characters
    Found,     // kept: the text is in `text`
};

class PageTextCache {
public:
    // The cached text of the entry into `text`, unless the page lacks one of
    // the `required` character keys (sorted, as characterKeys gives them).
    CacheLookup lookup(size_t entry, const CatalogueEntry& record, std::string& text,
                       std::span<const uint16_t> required = {}) const;
    // Keeps the text read for the entry as it is recorded now.
    void store(size_t entry, const CatalogueEntry& record, std::string_view text);

    void invalidate(size_t entry);
    void clear();

    size_t entryCount() const;
    // Bytes held for the texts (compressed data and bookkeeping).
    size_t memoryUsed() const;
    // Bytes of the texts as read.
    size_t textBytes() const;

private:
    struct Where {
        int32_t pageOffset = 0;
        int32_t pageLength = 0;
        int32_t searchTextLength = 0;
        uint8_t source = 0;
        uint8_t storage = 0;
        uint8_t pageKind = 0;
        bool plainText = false;
        bool operator==(const Where&) const = default;
    };
    struct Text {
        Where where;
        size_t size = 0;  // uncompressed
        std::string compressed;
        std::vector<uint16_t> characters;  // characterKeys of the text
    };
    static Where whereOf(const CatalogueEntry& record);
    static size_t footprint(const Text& text);

    mutable std::mutex m_mutex;
    std::unordered_map<size_t, std::shared_ptr<const Text>> m_texts;
    size_t m_memory = 0;
    size_t m_textBytes = 0;
};

}  // namespace tavlo::search
