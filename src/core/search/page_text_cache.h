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
//
// Texts are kept as read at first and packed by a thread of the cache's own
// while no search runs (a search holds a Busy mark), so packing never slows
// the search that reads the pages.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <span>
#include <thread>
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
    PageTextCache() = default;
    ~PageTextCache();
    PageTextCache(const PageTextCache&) = delete;
    PageTextCache& operator=(const PageTextCache&) = delete;

    // Held while a search runs: texts are not packed meanwhile.
    class Busy {
    public:
        explicit Busy(PageTextCache* cache);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        PageTextCache* m_cache;
    };

    // The cached text of the entry into `text`, unless the page lacks one of
    // the `required` character keys (sorted, as characterKeys gives them).
    CacheLookup lookup(size_t entry, const CatalogueEntry& record, std::string& text,
                       std::span<const uint16_t> required = {}) const;
    // Keeps the text read for the entry as it is recorded now.
    void store(size_t entry, const CatalogueEntry& record, std::string_view text);

    void invalidate(size_t entry);
    void clear();

    // Waits until every text kept is packed (for measurements and tests).
    void waitUntilPacked() const;

    size_t entryCount() const;
    // Bytes held for the texts (packed or as read, and bookkeeping).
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
        size_t size = 0;     // as read
        bool packed = false;  // bytes: deflated, or the text as read
        std::string bytes;
        std::vector<uint16_t> characters;  // characterKeys of the text
    };
    static Where whereOf(const CatalogueEntry& record);
    static size_t footprint(const Text& text);
    void replace(std::shared_ptr<const Text>& slot, std::shared_ptr<const Text> text);
    void packWhileIdle(std::stop_token stop);

    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    std::unordered_map<size_t, std::shared_ptr<const Text>> m_texts;
    std::vector<size_t> m_unpacked;  // entries whose text may still be as read
    size_t m_memory = 0;
    size_t m_textBytes = 0;
    int m_busy = 0;
    bool m_packing = false;
    std::jthread m_packer;  // last: stopped and joined before the rest goes
};

}  // namespace tavlo::search
