/*
 * Searches a snapshot of the catalogue and its pages, either on entry names or on page text.
 * runSearch checks the request and snapshot, resolves the scope, then hands off to searchTitles,
 * which matches upper-cased GBK names and optionally pinyin initials, or to TextSearch, which
 * reads each page's searchable text through an optional cache and matches it with a
 * KeywordMatcher. Page reading may be spread over worker threads, but hits, progress calls and the
 * outcome are all produced on the calling thread in scope order. Both paths check the stop token
 * and end as Cancelled when it fires.
 */
#include "search/document_search.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/gbk.h"
#include "search/keywords.h"
#include "search/pinyin_initials.h"
#include "search/searchable_text.h"

namespace tavlo::search {
namespace {

// Any byte of 0x81 or above is taken as a lead byte.
bool isLead(char c) {
    return static_cast<uint8_t>(c) >= 0x81;
}

// ASCII letters upper-cased, the bytes of double-byte characters kept (their
// trail bytes may look like letters).
std::string gbkAsciiUpper(std::string_view gbk) {
    // E.g. "abc" becomes "ABC"; a lead byte and the byte after it are stepped over unchanged.
    std::string out(gbk);
    for (size_t i = 0; i < out.size(); ++i) {
        if (isLead(out[i]) && i + 1 < out.size()) {
            ++i;
        } else if (out[i] >= 'a' && out[i] <= 'z') {
            out[i] = static_cast<char>(out[i] - 32);
        }
    }
    return out;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// The upper-cased name holds key starting on a character boundary; the name
// is upper-cased on the fly (single-byte characters only).
bool nameContains(std::string_view name, std::string_view key) {
    // An empty key matches every name.
    if (key.empty()) return true;
    const size_t n = name.size();
    // Start positions step over whole characters, two bytes after a lead byte, else one, so a
    // match never starts on a trail byte.
    for (size_t i = 0; i + key.size() <= n; i += isLead(name[i]) && i + 1 < n ? 2 : 1) {
        size_t k = 0;
        bool trail = false;  // a trail byte is compared as it is
        for (size_t j = i; k < key.size(); ++k, ++j) {
            const char c = trail ? name[j] : upper(name[j]);
            if (c != key[k]) break;
            // Turns on after a lead byte so the next byte is compared without upper-casing, then
            // off again.
            trail = !trail && isLead(name[j]);
        }
        if (k == key.size()) return true;
    }
    return false;
}

// Calls progress every hundredth of the work, and at the end.
class Progress {
public:
    // The step is a hundredth of the total, at least 1: 250 entries report at 2, 4, … 250, 50
    // entries at each one. m_report refers into callbacks, which must outlive this object.
    Progress(const SearchCallbacks& callbacks, size_t total)
        : m_report(callbacks.progress), m_total(total), m_step(std::max<size_t>(1, total / 100)) {}
    void advance() {
        ++m_done;
        // The extra m_total test makes a report at the last item even off the step, e.g. 205
        // entries with step 2 report at 205.
        if (m_report && (m_done % m_step == 0 || m_done == m_total)) m_report(m_done, m_total);
    }

private:
    const std::function<void(size_t, size_t)>& m_report;
    size_t m_total;
    size_t m_step;
    size_t m_done = 0;
};

// The name converted from GBK to UTF-8, and the path from the root.
SearchHit makeHit(const CatalogueTree& catalogue, size_t entry, std::string snippet) {
    return {entry, gbkToUtf8(catalogue.name(entry)), entryPath(catalogue, entry), std::move(snippet)};
}

// Records the entry in the outcome, then passes the hit to the hit callback when one is set.
void report(const SearchCallbacks& callbacks, SearchOutcome& outcome, SearchHit hit) {
    outcome.hits.push_back(hit.entry);
    if (callbacks.hit) callbacks.hit(hit);
}

SearchOutcome finish(SearchOutcome outcome, bool cancelled) {
    // Cancellation wins over hits already found; otherwise the status follows whether any hit was
    // recorded.
    if (cancelled)
        outcome.status = SearchStatus::Cancelled;
    else
        outcome.status = outcome.hits.empty() ? SearchStatus::NotFound : SearchStatus::Found;
    return outcome;
}

SearchOutcome searchTitles(const SearchSnapshot& snap, const SearchRequest& request,
                           const std::vector<size_t>& scope, const SearchCallbacks& callbacks) {
    SearchOutcome outcome;
    // Names are GBK: a key GBK cannot hold names nothing.
    std::optional<std::string> key;
    // If the trimmed text has no GBK form, key stays empty: the loop still walks the scope and
    // advances progress but matches nothing.
    try {
        key = gbkAsciiUpper(utf8ToGbkChecked(trimmedText(request.text)));
    } catch (const GbkUnrepresentable&) {
    }
    Progress progress(callbacks, scope.size());
    for (const size_t entry : scope) {
        if (callbacks.stop.stop_requested()) return finish(std::move(outcome), true);
        if (key && titleMatches(snap.catalogue.name(entry), *key, request.pinyin)) {
            SearchHit hit = makeHit(snap.catalogue, entry, {});
            // A title hit's snippet is the name itself.
            hit.snippet = hit.name;
            report(callbacks, outcome, std::move(hit));
        }
        progress.advance();
    }
    return finish(std::move(outcome), false);
}

// What examining one page gave.
struct PageResult {
    enum class Kind : uint8_t { NoHit, Hit, Unreadable };
    Kind kind = Kind::NoHit;
    std::string snippet;
};

// How many threads read pages at once: every core, but no more than there
// are pages to share out (a thread costs far less than a page; a few pages
// are read on the calling thread alone).
size_t readerThreads(size_t pages) {
    // hardware_concurrency may return 0, hence the floor of 1.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // At most 8 threads and one per four pages: 30 pages on 16 cores give 7; fewer than 8 pages
    // give 0 or 1, which examineAll handles on the calling thread.
    return std::min({cores, size_t{8}, pages / 4});
}

// Built for one search: holds the snapshot and callbacks by reference, so they must outlive run,
// and run moves m_outcome out.
class TextSearch {
public:
    TextSearch(const SearchSnapshot& snap, const SearchRequest& request, const SearchCallbacks& callbacks,
               PageTextCache* cache)
        : m_snap(snap),
          m_callbacks(callbacks),
          m_cache(cache),
          m_anyCase(request.text, true),
          m_exactCase(request.text, false) {}

    SearchOutcome run(const std::vector<size_t>& scope) {
        // Held until run returns, early cancelled returns included.
        const PageTextCache::Busy busy(m_cache);
        // The web pages without a search text come last, as they did when a
        // browser had to load each of them after the others were examined.
        std::vector<size_t> first;
        std::vector<size_t> webPages;
        for (const size_t entry : scope) {
            // Entries whose text comes from a web body go to the second set; all others, even
            // those without text, go first and are passed over in examine.
            const TextOrigin origin = textOrigin(record(entry));
            if (origin == TextOrigin::WebBody)
                webPages.push_back(entry);
            else
                first.push_back(entry);
        }
        Progress progress(m_callbacks, scope.size());
        // The first set is matched with m_anyCase, the web pages with m_exactCase; one Progress
        // spans both, so its total is the whole scope.
        for (const auto& [entries, matcher] :
             {std::pair{&first, &m_anyCase}, std::pair{&webPages, &m_exactCase}}) {
            if (!examineAll(*entries, *matcher, progress)) return finish(std::move(m_outcome), true);
        }
        return finish(std::move(m_outcome), false);
    }

private:
    const CatalogueEntry& record(size_t entry) const { return m_snap.entries.at(entry); }

    // Examines the entries in order, reporting on this thread; false when stopped.
    bool examineAll(const std::vector<size_t>& entries, const KeywordMatcher& matcher, Progress& progress) {
        const size_t threads = readerThreads(entries.size());
        if (threads <= 1) {
            // Buffers reused from page to page.
            std::string text, scratch;
            for (const size_t entry : entries) {
                if (m_callbacks.stop.stop_requested()) return false;
                take(entry, examine(entry, matcher, text, scratch));
                progress.advance();
            }
            return true;
        }
        return examineInParallel(entries, matcher, progress, threads);
    }

    // Pages are read, expanded and matched on several threads; results are
    // taken in order as they come in, so hits are reported as a single
    // thread would report them.
    bool examineInParallel(const std::vector<size_t>& entries, const KeywordMatcher& matcher, Progress& progress,
                           size_t threads) {
        const size_t n = entries.size();
        // Slots indexed like entries; done marks a filled slot, and both are only touched under
        // mutex.
        std::vector<PageResult> results(n);
        std::vector<char> done(n, 0);
        std::mutex mutex;
        std::condition_variable_any arrived;
        // Each worker claims the next index with fetch_add, so no two workers examine the same
        // page.
        std::atomic<size_t> next{0};
        std::atomic<bool> halt{false};
        auto work = [&] {
            std::string text, scratch;
            for (;;) {
                // A worker leaves when halt is set on the way out of this function or the search
                // is stopped; a page already being examined is finished first.
                if (halt.load(std::memory_order_relaxed) || m_callbacks.stop.stop_requested()) return;
                const size_t i = next.fetch_add(1);
                if (i >= n) return;
                PageResult result = examine(entries[i], matcher, text, scratch);
                {
                    std::lock_guard lock(mutex);
                    results[i] = std::move(result);
                    done[i] = 1;
                }
                // notify_all because the calling thread waits for one particular index, not for
                // any result.
                arrived.notify_all();
            }
        };
        std::vector<std::jthread> pool;
        // Declared after the pool, so it is set before the pool is joined,
        // however this function is left.
        struct Halt {
            std::atomic<bool>& flag;
            ~Halt() { flag = true; }
        } haltOnExit{halt};
        pool.reserve(threads);
        for (size_t t = 0; t < threads; ++t) pool.emplace_back(work);
        // Results are consumed strictly in index order, waiting for slot i even when later ones
        // are ready, so hits and progress come as in the single-thread path.
        for (size_t i = 0; i < n; ++i) {
            if (m_callbacks.stop.stop_requested()) return false;
            PageResult result;
            {
                std::unique_lock lock(mutex);
                // wait returns false when the stop token fires before slot i is filled; the return
                // then runs Halt's destructor, stopping the workers before the pool joins them.
                if (!arrived.wait(lock, m_callbacks.stop, [&] { return done[i] != 0; })) return false;
                result = std::move(results[i]);
            }
            take(entries[i], std::move(result));
            progress.advance();
        }
        return true;
    }

    // Turns one page's result into outcome entries: nothing, an unreadable entry or a reported
    // hit.
    void take(size_t entry, PageResult result) {
        switch (result.kind) {
            case PageResult::Kind::NoHit:
                return;
            case PageResult::Kind::Unreadable:
                m_outcome.unreadable.push_back(entry);
                return;
            case PageResult::Kind::Hit:
                report(m_callbacks, m_outcome, makeHit(m_snap.catalogue, entry, std::move(result.snippet)));
                return;
        }
    }

    // Safe from several threads at once: reads only the snapshot, the page
    // source and the cache.
    PageResult examine(size_t entry, const KeywordMatcher& matcher, std::string& text, std::string& scratch) const {
        const CatalogueEntry& r = record(entry);
        // A page with no text origin is no hit without being read.
        if (textOrigin(r) == TextOrigin::None) return {};
        if (m_cache) {
            // The cache may supply the text, or rule the page out using the matcher's required
            // characters, before any page is read.
            switch (m_cache->lookup(entry, r, text, matcher.requiredCharacters())) {
                case CacheLookup::Found:
                    return match(text, matcher, scratch);
                case CacheLookup::Excluded:
                    return {};
                case CacheLookup::Absent:
                    break;
            }
        }
        // Any std::exception from reading marks the page Unreadable; such a page is neither cached
        // nor matched.
        try {
            text = readSearchableText(*m_snap.pages, entry, r);
        } catch (const std::exception&) {
            return {PageResult::Kind::Unreadable, {}};
        }
        // Stored before matching, so the cache holds the text whether or not it hits.
        if (m_cache) m_cache->store(entry, r, text);
        return match(text, matcher, scratch);
    }

    static PageResult match(const std::string& text, const KeywordMatcher& matcher, std::string& scratch) {
        if (!matcher.matches(text, scratch)) return {};
        PageResult result{PageResult::Kind::Hit, {}};
        // The snippet is filled only when firstHit gives a position and length; otherwise the hit
        // has an empty snippet.
        if (const auto at = matcher.firstHit(text)) result.snippet = snippetAround(text, at->first, at->second);
        return result;
    }

    const SearchSnapshot& m_snap;
    const SearchCallbacks& m_callbacks;
    PageTextCache* m_cache;
    KeywordMatcher m_anyCase;
    KeywordMatcher m_exactCase;
    SearchOutcome m_outcome;
};

}  // namespace

// A plain match on the name comes first; with pinyin, a second runs on a string of one byte per
// character: ASCII upper-cased, each double-byte character replaced by GetPYIndexChar of its two
// bytes, a lone trailing lead byte by a space.
bool titleMatches(std::string_view nameGbk, std::string_view keyGbkUpper, bool pinyin) {
    if (nameContains(nameGbk, keyGbkUpper)) return true;
    if (!pinyin) return false;
    // The cConvert form, upper-cased: single bytes only, so any match lies
    // on a boundary.
    thread_local std::string initials;
    initials.clear();
    for (size_t i = 0; i < nameGbk.size(); ++i) {
        const auto b = static_cast<uint8_t>(nameGbk[i]);
        if (b < 0x80)
            initials += upper(nameGbk[i]);
        else if (i + 1 < nameGbk.size())
            initials += GetPYIndexChar(b, static_cast<uint8_t>(nameGbk[++i]));
        else
            initials += ' ';
    }
    return containsBytes(initials, keyGbkUpper);
}

SearchSnapshot makeSnapshot(const Document& document, std::shared_ptr<const PageSource> pages) {
    return {document.catalogue, document.entries, std::move(pages)};
}

SearchSnapshot makeSnapshot(const CatalogueTree& catalogue, const std::vector<CatalogueEntry>& entries,
                            std::shared_ptr<const PageSource> pages) {
    return {catalogue, entries, std::move(pages)};
}

std::string entryPath(const CatalogueTree& catalogue, size_t index) {
    // The chain grows from the entry up through its parents until parent gives none, then is read
    // back from the root, e.g. root A with child B gives "A ->B".
    std::vector<size_t> chain{index};
    while (const auto parent = catalogue.parent(chain.back())) chain.push_back(*parent);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += " ->";
        path += gbkToUtf8(catalogue.name(*it));
    }
    return path;
}

std::optional<std::string> outcomeMessage(const SearchOutcome& outcome, SearchMode mode) {
    switch (outcome.status) {
        case SearchStatus::NotFound:
            // Only NotFound and EmptyKeyword have messages; NotFound's depends on the mode.
            return mode == SearchMode::Titles ? kNoTitleHitMessage : kNoTextHitMessage;
        case SearchStatus::EmptyKeyword:
            return kEmptyKeywordMessage;
        default:
            return std::nullopt;
    }
}

SearchOutcome runSearch(const SearchSnapshot& snapshot, const SearchRequest& request,
                        const SearchCallbacks& callbacks, PageTextCache* cache) {
    // Blank text is rejected before the snapshot is even checked.
    if (trimmedText(request.text).empty()) return {SearchStatus::EmptyKeyword, {}, {}};
    // Checked up front because record looks pages up with at(), which would throw in the middle of
    // a search.
    if (snapshot.entries.size() < snapshot.catalogue.size())
        throw std::invalid_argument("search snapshot: fewer records than catalogue entries");
    const auto scope = scopeEntries(snapshot.catalogue, request.scope, request.previousResults);
    // No scope gives NothingToSearch; an empty but present scope still runs and ends NotFound.
    if (!scope) return {SearchStatus::NothingToSearch, {}, {}};
    if (request.mode == SearchMode::Titles) return searchTitles(snapshot, request, *scope, callbacks);
    // Only the text search reads pages, so only it needs a page source.
    if (!snapshot.pages)
        throw std::invalid_argument("search snapshot: no page source for a full-text search");
    return TextSearch(snapshot, request, callbacks, cache).run(*scope);
}

}  // namespace tavlo::search
