#include "search/page_text_cache.h"

#include <libdeflate.h>

#include <algorithm>
#include <stdexcept>

#include "search/keywords.h"

namespace tavlo::search {
namespace {

// Fast compression: the texts are compressed while the first search runs.
constexpr int kLevel = 1;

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
    return t.compressed.capacity() + t.characters.capacity() * sizeof(uint16_t) + kOverhead;
}

PageTextCache::Where PageTextCache::whereOf(const CatalogueEntry& r) {
    return {r.pageOffset, r.pageLength, r.searchTextLength,  r.source,
            r.storage,    r.pageKind,   r.hasPlainTextPage()};
}

CacheLookup PageTextCache::lookup(size_t entry, const CatalogueEntry& record, std::string& text,
                                  std::span<const uint16_t> required) const {
    std::shared_ptr<const Text> kept;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_texts.find(entry);
        if (it == m_texts.end() || !(it->second->where == whereOf(record))) return CacheLookup::Absent;
        kept = it->second;
    }
    if (!std::includes(kept->characters.begin(), kept->characters.end(), required.begin(), required.end()))
        return CacheLookup::Excluded;
    text.resize(kept->size);
    if (kept->size == 0) return CacheLookup::Found;
    size_t actual = 0;
    const auto result =
        libdeflate_deflate_decompress(codec().decompressor, kept->compressed.data(), kept->compressed.size(),
                                      text.data(), text.size(), &actual);
    if (result != LIBDEFLATE_SUCCESS || actual != kept->size) return CacheLookup::Absent;  // read it again
    return CacheLookup::Found;
}

void PageTextCache::store(size_t entry, const CatalogueEntry& record, std::string_view text) {
    auto kept = std::make_shared<Text>();
    kept->where = whereOf(record);
    kept->size = text.size();
    kept->characters = characterKeys(text);
    kept->characters.shrink_to_fit();
    if (!text.empty()) {
        Codec& c = codec();
        kept->compressed.resize(libdeflate_deflate_compress_bound(c.compressor, text.size()));
        const size_t n = libdeflate_deflate_compress(c.compressor, text.data(), text.size(),
                                                     kept->compressed.data(), kept->compressed.size());
        if (n == 0) return;  // cannot happen with the bound; keep nothing
        kept->compressed.resize(n);
        kept->compressed.shrink_to_fit();
    }
    std::lock_guard lock(m_mutex);
    auto& slot = m_texts[entry];
    if (slot) {
        m_memory -= footprint(*slot);
        m_textBytes -= slot->size;
    }
    m_memory += footprint(*kept);
    m_textBytes += kept->size;
    slot = std::move(kept);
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
