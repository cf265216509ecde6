/*
 * Keeps the text of each read page, with its sorted character keys, so a page missing a required
 * character is excluded without touching its text. store keeps a text as read and queues it. A
 * jthread started by the first store deflates queued texts one at a time while no Busy guard
 * lives, and swaps the packed copy in only if the entry still holds the same text. lookup inflates
 * on demand and accepts an entry only while its record's page place matches. One mutex guards
 * everything, and m_changed wakes both the packer and waiters.
 */
#include "search/page_text_cache.h"

#include <libdeflate.h>

#include <algorithm>
#include <stdexcept>

#include "search/keywords.h"

namespace tavlo::search {
namespace {

// Fast compression: packing runs after each search, while the reader waits
// for the next.
constexpr int kLevel = 1;

// libdeflate objects must not be used by two threads at once, so each thread gets its own pair.
struct Codec {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kLevel);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    ~Codec() {
        libdeflate_free_compressor(compressor);
        libdeflate_free_decompressor(decompressor);
    }
};

Codec& codec() {
    thread_local Codec c;
    if (!c.compressor || !c.decompressor) throw std::bad_alloc();
    return c;
}

// Map node, key, shared block and the string's own bytes.
constexpr size_t kOverhead = 128;

}  // namespace

size_t PageTextCache::footprint(const Text& t) {
    // Capacities are used rather than sizes, so a 1000-byte text with 300 keys counts at least
    // 1000 + 600 + 128 = 1728.
    return t.bytes.capacity() + t.characters.capacity() * sizeof(uint16_t) + kOverhead;
}

PageTextCache::Where PageTextCache::whereOf(const CatalogueEntry& r) {
    // Any change in these record fields makes a stored text stale, and lookup then answers Absent.
    return {r.pageOffset, r.pageLength, r.searchTextLength,  r.source,
            r.storage,    r.pageKind,   r.hasPlainTextPage()};
}

PageTextCache::~PageTextCache() {
    // request_stop wakes the packer's stop-aware wait; join lets any compression in progress
    // finish before the map goes.
    if (m_packer.joinable()) {
        m_packer.request_stop();
        m_packer.join();
    }
}

// While a guard lives, the packer starts no new text. A null cache makes the guard do nothing.
PageTextCache::Busy::Busy(PageTextCache* cache) : m_cache(cache) {
    if (!m_cache) return;
    std::lock_guard lock(m_cache->m_mutex);
    ++m_cache->m_busy;
}

PageTextCache::Busy::~Busy() {
    if (!m_cache) return;
    {
        std::lock_guard lock(m_cache->m_mutex);
        --m_cache->m_busy;
    }
    m_cache->m_changed.notify_all();
}

CacheLookup PageTextCache::lookup(size_t entry, const CatalogueEntry& record, std::string& text,
                                  std::span<const uint16_t> required) const {
    // The shared_ptr keeps the text alive after unlocking, even if it is replaced or invalidated
    // meanwhile.
    std::shared_ptr<const Text> kept;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_texts.find(entry);
        if (it == m_texts.end() || !(it->second->where == whereOf(record))) return CacheLookup::Absent;
        kept = it->second;
    }
    // Both lists are sorted, so std::includes tells whether every required character is present.
    // An empty required list always passes.
    if (!std::includes(kept->characters.begin(), kept->characters.end(), required.begin(), required.end()))
        return CacheLookup::Excluded;
    if (!kept->packed) {
        text = kept->bytes;
        return CacheLookup::Found;
    }
    text.resize(kept->size);
    if (kept->size == 0) return CacheLookup::Found;
    size_t actual = 0;
    const auto result = libdeflate_deflate_decompress(codec().decompressor, kept->bytes.data(), kept->bytes.size(),
                                                      text.data(), text.size(), &actual);
    // A failed inflate answers Absent, so the caller reads the page again.
    if (result != LIBDEFLATE_SUCCESS || actual != kept->size) return CacheLookup::Absent;  // read it again
    return CacheLookup::Found;
}

void PageTextCache::replace(std::shared_ptr<const Text>& slot, std::shared_ptr<const Text> text) {
    if (slot) {
        m_memory -= footprint(*slot);
        m_textBytes -= slot->size;
    }
    m_memory += footprint(*text);
    m_textBytes += text->size;
    slot = std::move(text);
}

void PageTextCache::store(size_t entry, const CatalogueEntry& record, std::string_view text) {
    auto kept = std::make_shared<Text>();
    kept->where = whereOf(record);
    kept->size = text.size();
    kept->characters = characterKeys(text);
    kept->characters.shrink_to_fit();
    kept->bytes.assign(text);
    kept->packed = text.empty();
    {
        std::lock_guard lock(m_mutex);
        replace(m_texts[entry], std::move(kept));
        if (!text.empty()) m_unpacked.push_back(entry);
        // The packer starts with the first store and lives until the cache is destroyed.
        if (!m_packer.joinable()) m_packer = std::jthread([this](std::stop_token stop) { packWhileIdle(stop); });
    }
    m_changed.notify_all();
}

// Packs the texts kept as read, one at a time, whenever no search runs.
void PageTextCache::packWhileIdle(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, stop, [&] { return m_busy == 0 && !m_unpacked.empty(); });
        if (stop.stop_requested()) return;
        const size_t entry = m_unpacked.back();
        m_unpacked.pop_back();
        const auto it = m_texts.find(entry);
        // A queued entry may since have been invalidated, cleared or packed; a text stored twice
        // is queued twice.
        if (it == m_texts.end() || it->second->packed) continue;
        const std::shared_ptr<const Text> loose = it->second;
        m_packing = true;
        // Compression runs unlocked so lookups and stores go on meanwhile; m_packing lets
        // waitUntilPacked wait for this text.
        lock.unlock();
        auto packed = std::make_shared<Text>();
        packed->where = loose->where;
        packed->size = loose->size;
        packed->characters = loose->characters;
        packed->packed = true;
        Codec& c = codec();
        packed->bytes.resize(libdeflate_deflate_compress_bound(c.compressor, loose->size));
        const size_t n = libdeflate_deflate_compress(c.compressor, loose->bytes.data(), loose->size,
                                                     packed->bytes.data(), packed->bytes.size());
        packed->bytes.resize(n);
        packed->bytes.shrink_to_fit();
        lock.lock();
        m_packing = false;
        // Kept as read when it cannot be packed (the bound makes that impossible),
        // or when the entry was read again meanwhile.
        const auto now = m_texts.find(entry);
        // A pointer compare detects a store, invalidate or clear made during compression; the
        // packed copy is then dropped.
        if (n != 0 && now != m_texts.end() && now->second == loose) replace(now->second, std::move(packed));
        m_changed.notify_all();
    }
}

void PageTextCache::waitUntilPacked() const {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_unpacked.empty() && !m_packing; });
}

void PageTextCache::invalidate(size_t entry) {
    std::lock_guard lock(m_mutex);
    const auto it = m_texts.find(entry);
    if (it == m_texts.end()) return;
    m_memory -= footprint(*it->second);
    m_textBytes -= it->second->size;
    m_texts.erase(it);
}

void PageTextCache::clear() {
    std::lock_guard lock(m_mutex);
    m_texts.clear();
    m_unpacked.clear();
    m_memory = 0;
    m_textBytes = 0;
}

size_t PageTextCache::entryCount() const {
    std::lock_guard lock(m_mutex);
    return m_texts.size();
}

size_t PageTextCache::memoryUsed() const {
    std::lock_guard lock(m_mutex);
    return m_memory;
}

size_t PageTextCache::textBytes() const {
    std::lock_guard lock(m_mutex);
    return m_textBytes;
}

}  // namespace tavlo::search
