#include "search/document_search.h"

#include <algorithm>
#include <stdexcept>

#include "common/gbk.h"
#include "search/keywords.h"
#include "search/pinyin_initials.h"
#include "search/searchable_text.h"

namespace tavlo::search {
namespace {

bool isLead(char c) {
    return static_cast<uint8_t>(c) >= 0x81;
}

// ASCII letters upper-cased, the bytes of double-byte characters kept (their
// trail bytes may look like letters).
std::string gbkAsciiUpper(std::string_view gbk) {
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
    if (key.empty()) return true;
    const size_t n = name.size();
    for (size_t i = 0; i + key.size() <= n; i += isLead(name[i]) && i + 1 < n ? 2 : 1) {
        size_t k = 0;
        bool trail = false;  // a trail byte is compared as it is
        for (size_t j = i; k < key.size(); ++k, ++j) {
            const char c = trail ? name[j] : upper(name[j]);
            if (c != key[k]) break;
            trail = !trail && isLead(name[j]);
        }
        if (k == key.size()) return true;
    }
    return false;
}

// Calls progress every hundredth of the work, and at the end.
class Progress {
public:
    Progress(const SearchCallbacks& callbacks, size_t total)
        : m_report(callbacks.progress), m_total(total), m_step(std::max<size_t>(1, total / 100)) {}
    void advance() {
        ++m_done;
        if (m_report && (m_done % m_step == 0 || m_done == m_total)) m_report(m_done, m_total);
    }

private:
    const std::function<void(size_t, size_t)>& m_report;
    size_t m_total;
    size_t m_step;
    size_t m_done = 0;
};

SearchHit makeHit(const CatalogueTree& catalogue, size_t entry, std::string snippet) {
    return {entry, gbkToUtf8(catalogue.name(entry)), entryPath(catalogue, entry), std::move(snippet)};
}

void report(const SearchCallbacks& callbacks, SearchOutcome& outcome, SearchHit hit) {
    outcome.hits.push_back(hit.entry);
    if (callbacks.hit) callbacks.hit(hit);
}

SearchOutcome finish(SearchOutcome outcome, bool cancelled) {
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
    try {
        key = gbkAsciiUpper(utf8ToGbkChecked(trimmedText(request.text)));
    } catch (const GbkUnrepresentable&) {
    }
    Progress progress(callbacks, scope.size());
    for (const size_t entry : scope) {
        if (callbacks.stop.stop_requested()) return finish(std::move(outcome), true);
        if (key && titleMatches(snap.catalogue.name(entry), *key, request.pinyin)) {
            SearchHit hit = makeHit(snap.catalogue, entry, {});
            hit.snippet = hit.name;
            report(callbacks, outcome, std::move(hit));
        }
        progress.advance();
    }
    return finish(std::move(outcome), false);
}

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
        // The web pages without a search text come last, as they did when a
        // browser had to load each of them after the others were examined.
        std::vector<size_t> first;
        std::vector<size_t> webPages;
        for (const size_t entry : scope) {
            const TextOrigin origin = textOrigin(record(entry));
            if (origin == TextOrigin::WebBody)
                webPages.push_back(entry);
            else
                first.push_back(entry);
        }
        Progress progress(m_callbacks, scope.size());
        for (const auto& [entries, matcher] :
             {std::pair{&first, &m_anyCase}, std::pair{&webPages, &m_exactCase}}) {
            for (const size_t entry : *entries) {
                if (m_callbacks.stop.stop_requested()) return finish(std::move(m_outcome), true);
                examine(entry, *matcher);
                progress.advance();
            }
        }
        return finish(std::move(m_outcome), false);
    }

private:
    const CatalogueEntry& record(size_t entry) const { return m_snap.entries.at(entry); }

    void examine(size_t entry, const KeywordMatcher& matcher) {
        const CatalogueEntry& r = record(entry);
        if (textOrigin(r) == TextOrigin::None) return;
        if (!textOf(entry, r, matcher)) return;
        if (!matcher.matches(m_text, m_scratch)) return;
        std::string snippet;
        if (const auto at = matcher.firstHit(m_text)) snippet = snippetAround(m_text, at->first, at->second);
        report(m_callbacks, m_outcome, makeHit(m_snap.catalogue, entry, std::move(snippet)));
    }

    // The entry's text into m_text; false when it cannot match or cannot be read.
    bool textOf(size_t entry, const CatalogueEntry& r, const KeywordMatcher& matcher) {
        if (m_cache) {
            switch (m_cache->lookup(entry, r, m_text, matcher.requiredCharacters())) {
                case CacheLookup::Found:
                    return true;
                case CacheLookup::Excluded:
                    return false;
                case CacheLookup::Absent:
                    break;
            }
        }
        try {
            m_text = readSearchableText(*m_snap.pages, entry, r);
        } catch (const std::exception&) {
            m_outcome.unreadable.push_back(entry);
            return false;
        }
        if (m_cache) m_cache->store(entry, r, m_text);
        return true;
    }

    const SearchSnapshot& m_snap;
    const SearchCallbacks& m_callbacks;
    PageTextCache* m_cache;
    KeywordMatcher m_anyCase;
    KeywordMatcher m_exactCase;
    SearchOutcome m_outcome;
    std::string m_text;
    std::string m_scratch;
};

}  // namespace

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
            return mode == SearchMode::Titles ? kNoTitleHitMessage : kNoTextHitMessage;
        case SearchStatus::EmptyKeyword:
            return kEmptyKeywordMessage;
        default:
            return std::nullopt;
    }
}

SearchOutcome runSearch(const SearchSnapshot& snapshot, const SearchRequest& request,
                        const SearchCallbacks& callbacks, PageTextCache* cache) {
    if (trimmedText(request.text).empty()) return {SearchStatus::EmptyKeyword, {}, {}};
    if (snapshot.entries.size() < snapshot.catalogue.size())
        throw std::invalid_argument("search snapshot: fewer records than catalogue entries");
    const auto scope = scopeEntries(snapshot.catalogue, request.scope, request.previousResults);
    if (!scope) return {SearchStatus::NothingToSearch, {}, {}};
    if (request.mode == SearchMode::Titles) return searchTitles(snapshot, request, *scope, callbacks);
    if (!snapshot.pages)
        throw std::invalid_argument("search snapshot: no page source for a full-text search");
    return TextSearch(snapshot, request, callbacks, cache).run(*scope);
}

}  // namespace tavlo::search
