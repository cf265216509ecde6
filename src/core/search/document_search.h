#pragma once
// Searching a document: the catalogue by entry name (optionally by the pinyin
// initials of the names) and the full text of the pages, with up to ten
// keywords joined by "+", over a chosen scope.
//
// A search works on a snapshot taken on the caller's thread and may run on
// any thread: it reports each hit as it is found, reports progress, and stops
// early when asked. Several searches may share one PageTextCache.
//
//   SearchSnapshot snap = makeSnapshot(document, std::make_shared<ReaderPageSource>(document));
//   SearchCallbacks callbacks;
//   callbacks.hit = onHit;            // called on the searching thread
//   callbacks.stop = source.get_token();
//   SearchOutcome done = runSearch(snap, request, callbacks, &cache);
//   if (auto text = outcomeMessage(done, request.mode)) show(*text);

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "catalogue/catalogue_tree.h"
#include "document/catalogue_entry.h"
#include "search/page_source.h"
#include "search/page_text_cache.h"
#include "search/search_scope.h"

namespace tavlo::search {

// The system's notices (UTF-8), shown titled "提示".
inline constexpr const char* kEmptyKeywordMessage = "查找的关键词不能为空!";
inline constexpr const char* kNoTitleHitMessage = "找不到记录";
inline constexpr const char* kNoTextHitMessage = "没有找到记录!";

enum class SearchMode : uint8_t {
    Titles,    // "目录搜索"
    FullText,  // "全文搜索(用+表示查找几个关键词)"
};

struct SearchRequest {
    SearchMode mode = SearchMode::FullText;
    std::string text;     // UTF-8, as typed
    bool pinyin = false;  // titles: also match the pinyin initials of names
    SearchScope scope;
    std::vector<size_t> previousResults;  // the listed results, for ScopeKind::WithinResults
};

// What a search reads: the catalogue and records as they were when the search
// was asked for, and where to read pages (full text only).
struct SearchSnapshot {
    CatalogueTree catalogue;
    std::vector<CatalogueEntry> entries;
    std::shared_ptr<const PageSource> pages;
};

// The catalogue and records of an opened document.
SearchSnapshot makeSnapshot(const Document& document, std::shared_ptr<const PageSource> pages);
// The same from a session, whose catalogue holds the tree and records:
//   auto pages = std::make_shared<ReaderPageSource>(session.reader(),
//       DataSources{session.scratch(), session.upgradeSources(), nullptr});
//   makeSnapshot(session.catalogue().tree(), session.catalogue().entries(), pages);
SearchSnapshot makeSnapshot(const CatalogueTree& catalogue, const std::vector<CatalogueEntry>& entries,
                            std::shared_ptr<const PageSource> pages);

struct SearchHit {
    size_t entry = 0;
    std::string name;     // UTF-8
    std::string path;     // UTF-8: the names from the top level down, joined by " ->"
    std::string snippet;  // UTF-8: text around the first hit (the name for a title search)
};

struct SearchCallbacks {
    std::function<void(const SearchHit&)> hit;
    // Entries examined and entries in scope; called now and then and at the end.
    std::function<void(size_t done, size_t total)> progress;
    std::stop_token stop;
};

enum class SearchStatus : uint8_t {
    Found,
    NotFound,         // nothing matched: the no-hit notice
    EmptyKeyword,     // the typed text is blank: nothing searched
    NothingToSearch,  // empty catalogue, or within results that are empty: results stay
    Cancelled,        // stopped; the hits reported so far stand
};

struct SearchOutcome {
    SearchStatus status = SearchStatus::NotFound;
    std::vector<size_t> hits;  // entry indices in the order reported
    // Entries whose page could not be read (their file gone, damaged data);
    // the search went on without them.
    std::vector<size_t> unreadable;
};

// The notice for an outcome, if one is shown.
std::optional<std::string> outcomeMessage(const SearchOutcome& outcome, SearchMode mode);

// The path of an entry: the names from the top level down, joined by " ->" (UTF-8).
std::string entryPath(const CatalogueTree& catalogue, size_t index);

// Runs a search. The full-text search examines rich-text pages and pages with
// a stored search text first, in scope order, then the web pages without a
// search text; keywords match regardless of ASCII case except in that second
// pass, which compares them as written. cache may be null.
SearchOutcome runSearch(const SearchSnapshot& snapshot, const SearchRequest& request,
                        const SearchCallbacks& callbacks = {}, PageTextCache* cache = nullptr);

// One name against a title key (trimmed, upper-cased with ASCII letters only):
// the name in upper case contains it, or with pinyin its cConvert form does.
// Names are GBK and compared character by character.
bool titleMatches(std::string_view nameGbk, std::string_view keyGbkUpper, bool pinyin);

}  // namespace tavlo::search
