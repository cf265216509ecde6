/*
 * Tests runSearch over catalogue snapshots: title search with optional pinyin initials, full-text
 * search over each page kind, '+'-joined keywords, scopes, pages stored in a session, the
 * PageTextCache, cancelling and progress. SearchFixture writes a document built from EntrySpecs,
 * opens it and snapshots it with a ReaderPageSource. MemoryPages serves generated RTF from memory,
 * counts reads per entry and can throw for one entry. That lets the tests observe cache reuse,
 * invalidation and unreadable pages. Hits are entry indices in catalogue order.
 */
#include "search/document_search.h"

#include <gtest/gtest.h>

#include <mutex>

#include <map>

#include "common/file_io.h"
#include "common/gbk.h"
#include "search/searchable_text.h"
#include "store/document_reader.h"
#include "store/document_session.h"
#include "support/document_builder.h"
#include "support/scratch_files.h"
#include "support/test_support.h"

namespace tavlo::search {
namespace {

using test::EntrySpec;
using Indices = std::vector<size_t>;

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The page is rich-edit RTF built from the GBK form of the text. depth places the entry in the
// tree.
EntrySpec richPage(const std::string& name, const std::string& utf8Text, int depth = 0) {
    return {.name = name, .depth = depth, .page = bytesOf(test::richEditRtf(gbk(utf8Text)))};
}

// A document on disk, opened, with a snapshot reading it.
class SearchFixture : public testing::Test {
protected:
    // Must run before search. It writes doc.tdk into the temporary directory, opens it, and builds
    // the snapshot over a page source that reads the same Document.
    void open(const std::vector<EntrySpec>& entries) {
        test::DocumentSpec spec;
        spec.entries = entries;
        const fs::path path = m_dir.path() / "doc.tdk";
        writeFile(path, test::buildDocument(spec));
        m_doc = openDocument(path);
        m_snapshot = makeSnapshot(m_doc, std::make_shared<ReaderPageSource>(m_doc));
    }

    // Clears m_hits first, so m_hits holds only the latest search's hits, in callback order. The
    // request's fields are mode, text, pinyin, scope and previous results, the last left empty
    // here.
    SearchOutcome search(SearchMode mode, const std::string& text, SearchScope scope = {},
                         bool pinyin = false) {
        SearchRequest request{mode, text, pinyin, scope, {}};
        m_hits.clear();
        SearchCallbacks callbacks;
        callbacks.hit = [this](const SearchHit& hit) { m_hits.push_back(hit); };
        return runSearch(m_snapshot, request, callbacks);
    }

    // Declared first, so it is destroyed last, after the document and snapshot that read files
    // inside it.
    test::TempDir m_dir;
    Document m_doc;
    SearchSnapshot m_snapshot;
    std::vector<SearchHit> m_hits;
};

TEST_F(SearchFixture, TitleSearchByNameAndPinyinInitials) {
    // Entry 2 has depth 1, making it a child of entry 1 "Apple 苹果"; entries 0 and 2 share a name.
    open({richPage("中国", "x"), richPage("Apple 苹果", "x"), richPage("中国", "y", 1),
          richPage("中文", "z")});
    struct Case {
        const char* text;
        bool pinyin;
        Indices expected;
    };
    // With pinyin, "z" matches 中国 and 中文 through their initials ZG and ZW, but not "APPLE PG".
    const Case cases[] = {
        {"zg", true, {0, 2}},                         // two characters with the initials Z and G
        {"zg", false, {}},                            // without the option only names count
        {"中国", false, {0, 2}},                      // same-named entries are both listed, in tree order
        {"  apple ", false, {1}},                     // trimmed, ASCII letters compared in upper case
        {"PG", true, {1}},                            // the pinyin form keeps the ASCII letters: "APPLE PG"
        {"z", true, {0, 2, 3}},   {"한", false, {}},  // GBK cannot hold it: no name has it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SearchOutcome outcome = search(SearchMode::Titles, c.text, {}, c.pinyin);
        EXPECT_EQ(outcome.hits, c.expected);
        // Found exactly when some hit is expected; any empty hit list must be NotFound.
        EXPECT_EQ(outcome.status, c.expected.empty() ? SearchStatus::NotFound : SearchStatus::Found);
    }
    // Title mode's not-found message differs from the full-text one checked further down.
    EXPECT_EQ(outcomeMessage(search(SearchMode::Titles, "无此名"), SearchMode::Titles), "找不到记录");
    search(SearchMode::Titles, "中国");
    ASSERT_EQ(m_hits.size(), 2u);
    EXPECT_EQ(m_hits[1].name, "中国");
    // A hit's path joins the ancestors' names and its own name with " ->".
    EXPECT_EQ(m_hits[1].path, "Apple 苹果 ->中国");
}

TEST_F(SearchFixture, TitleKeysNeverMatchAcrossCharacters) {
    // "中国" is D6D0 B9FA in GBK; D0B9 is another character.
    const std::string straddling = gbkToUtf8("\xD0\xB9");
    open({richPage("中国", "x")});
    // The straddling pair occurs at byte offset 1 of D6D0 B9FA, so a plain byte search would hit.
    // The title must still not match, because matching stays on character boundaries.
    EXPECT_EQ(search(SearchMode::Titles, straddling).hits, Indices{});
    EXPECT_FALSE(titleMatches(gbk("中国"), "\xD0\xB9", false));
    // A trail byte that looks like a letter is not upper-cased: 8161 is not 8141.
    EXPECT_FALSE(titleMatches("\x81\x61", "\x81\x41", true));
    // The leading 'x' is upper-cased to match 'X', while the double-byte character after it is
    // compared unchanged.
    EXPECT_TRUE(titleMatches("x\x81\x61", "X\x81\x61", true));
}

// The pages cover a web archive, a web page and a word page each with a stored search text, a word
// page without one, a folder, a picture, plain text and an empty entry. Entries 4, 6 and 8 never
// appear in the hits.
TEST_F(SearchFixture, FullTextOfEveryKindOfPage) {
    const std::string mht =
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"B\"\r\n\r\n--B\r\n"
        "Content-Type: text/html; charset=\"gb2312\"\r\n\r\n" +
        gbk("<html><body><script>钥匙</script>网页 Key 钥匙</body></html>") + "\r\n--B--\r\n";
    EntrySpec web{.name = "网页", .pageKind = 1, .page = bytesOf(mht)};
    EntrySpec webWithText{.name = "带文本网页",
                          .pageKind = 1,
                          .page = bytesOf("<html></html>"),
                          .searchText = gbk("存储的钥匙 KEY")};
    EntrySpec word{.name = "文档", .pageKind = 2, .page = bytesOf("DOCDATA"), .searchText = gbk("Word 钥匙")};
    EntrySpec wordWithout{.name = "无文本文档", .pageKind = 2, .page = bytesOf("钥匙")};
    EntrySpec folder{
        .name = "网页文件夹", .pageKind = 10, .page = test::packRecords({}), .searchText = gbk("钥匙")};
    EntrySpec picture{.name = "图片", .pageKind = 11, .page = bytesOf("钥匙")};
    EntrySpec plain{.name = "纯文本", .page = bytesOf(gbk("纯文本钥匙\r\n")), .plainText = true};
    EntrySpec empty{.name = "空白"};
    open({web, richPage("富文本", "富文本钥匙 key"), webWithText, word, wordWithout, folder, picture, plain,
          empty});

    struct Case {
        const char* text;
        Indices expected;
    };
    // "key" finds the rich page and the stored "KEY" but not the web body's "Key", since that body
    // is compared as written. Only the exact "Key" adds entry 0, which comes last because it has
    // no search text.
    const Case cases[] = {
        // Web pages without a search text come after the others.
        {"钥匙", {1, 2, 3, 5, 7, 0}},
        {"key", {1, 2}},  // any ASCII case, but the web page compares as written
        {"Key", {1, 2, 0}},
        {"钥匙+key", {1, 2}},
        {"钥匙+富文本", {1}},
        {"DOCDATA", {}},  // a page with its own search text is searched through that only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(search(SearchMode::FullText, c.text).hits, c.expected);
    }
    search(SearchMode::FullText, "钥匙+富文本");
    ASSERT_EQ(m_hits.size(), 1u);
    // The snippet here is the whole page text, because the text is short.
    EXPECT_EQ(m_hits[0].snippet, "富文本钥匙 key");
    // Reports where an entry's searchable text comes from: the web archive gives its body, and a
    // word page without search text gives none.
    EXPECT_EQ(textOrigin(m_doc.entries[0]), TextOrigin::WebBody);
    EXPECT_EQ(textOrigin(m_doc.entries[4]), TextOrigin::None);
}

TEST_F(SearchFixture, FullTextFindsCharactersGbkCannotHold) {
    // 한 (U+D55C) as rich-edit writes it: \u-10916 with a '?' for readers without Unicode.
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
        "\\uc1\\pard\\f0\\'d6\\'d0\\u-10916?\\'ce\\'c4\\par}";
    open({{.name = "韩文", .page = bytesOf(rtf)}, richPage("其他", "中?文")});
    // The keyword is found in UTF-8 page text even though GBK cannot encode it.
    EXPECT_EQ(search(SearchMode::FullText, "한").hits, Indices{0});
    EXPECT_EQ(search(SearchMode::FullText, "中한文").hits, Indices{0});
    // "?" finds only page 1's literal '?', so page 0's skipped fallback '?' is not part of its
    // text.
    EXPECT_EQ(search(SearchMode::FullText, "?").hits, Indices{1});
}

TEST_F(SearchFixture, ElevenLettersJoinedByPlus) {
    open({richPage("分开", "abcdefghi j k"), richPage("相连", "abcdefghi j+k")});
    // Keywords past the ninth are kept together: the tenth is "j+k". Only the page with a literal
    // "j+k" matches.
    EXPECT_EQ(search(SearchMode::FullText, "a+b+c+d+e+f+g+h+i+j+k").hits, Indices{1});
}

TEST_F(SearchFixture, ScopesAndNothingToSearch) {
    // 0 甲 / 1 甲一 / 2 甲二 (last child) / 3 乙 ; every page holds "词"
    open({richPage("甲", "词"), richPage("甲一", "词", 1), richPage("甲二", "词", 1), richPage("乙", "词")});
    struct Case {
        SearchScope scope;
        Indices expected;
    };
    // Each range includes the selected entry. The subtree of entry 2, a last child, stops at its
    // own branch and does not reach entry 3.
    const Case cases[] = {
        {{ScopeKind::Subtree, 0}, {0, 1, 2}},
        {{ScopeKind::Subtree, 2}, {2}},  // a last child: its own branch only
        {{ScopeKind::After, 2}, {2, 3}},
        {{ScopeKind::Before, 1}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scope.kind));
        EXPECT_EQ(search(SearchMode::FullText, "词", c.scope).hits, c.expected);
    }
    // Within-results searches the given indices in their given order, so the hits come back as 3
    // then 1. An empty list gives NothingToSearch rather than NotFound.
    SearchRequest within{SearchMode::FullText, "词", false, {ScopeKind::WithinResults, 0}, {3, 1}};
    EXPECT_EQ(runSearch(m_snapshot, within).hits, (Indices{3, 1}));
    within.previousResults.clear();
    EXPECT_EQ(runSearch(m_snapshot, within).status, SearchStatus::NothingToSearch);
    // A keyword that is blank after trimming is rejected as EmptyKeyword before any page is read.
    const SearchOutcome blank = search(SearchMode::FullText, " \t ");
    EXPECT_EQ(blank.status, SearchStatus::EmptyKeyword);
    EXPECT_EQ(outcomeMessage(blank, SearchMode::FullText), "查找的关键词不能为空!");
}

TEST_F(SearchFixture, RangeOfOnlyPicturesAndProgramsFindsNothing) {
    open({richPage("文字", "图"),
          {.name = "图片", .pageKind = 11, .page = bytesOf("图")},
          {.name = "程序", .pageKind = 6, .page = bytesOf("图"), .nameBlock = "a"},
          {.name = "动画", .pageKind = 13, .page = bytesOf("图")}});
    // The range 1–3 holds only the picture, program and animation entries. The search reports
    // NotFound, even though entry 0, outside the range, holds the word.
    const SearchOutcome outcome = search(SearchMode::FullText, "图", {ScopeKind::After, 1});
    EXPECT_EQ(outcome.status, SearchStatus::NotFound);
    EXPECT_EQ(outcomeMessage(outcome, SearchMode::FullText), "没有找到记录!");
}

// A session: pages stored in this run lie in the scratch files, and the
// cache gives up the old text of a stored page.
TEST(SessionSearch, StoredPageIsSearchedInItsNewForm) {
    test::TempDir dir;
    test::DocumentSpec spec;
    spec.entries = {richPage("一", "旧的文字"), richPage("二", "旧的文字")};
    const fs::path path = dir.path() / "doc.tdk";
    writeFile(path, test::buildDocument(spec));
    // The session writes its scratch files under dir/run, which starts empty.
    DocumentSession session = DocumentSession::open(path, test::emptyScratchFiles(dir.path() / "run"));
    PageTextCache cache;
    // Builds a fresh snapshot on each call, so every search sees the session's current catalogue
    // and scratch data.
    auto snapshot = [&] {
        auto pages = std::make_shared<ReaderPageSource>(
            session.reader(), DataSources{session.scratch(), session.upgradeSources(), nullptr});
        return makeSnapshot(session.catalogue().tree(), session.catalogue().entries(), pages);
    };
    const SearchRequest old{SearchMode::FullText, "旧的", false, {}, {}};
    EXPECT_EQ(runSearch(snapshot(), old, {}, &cache).hits, (Indices{0, 1}));

    // Stores new RTF for entry 1 in the session. Without invalidate(1) the cache would still hold
    // the old text, and after it only entry 0's text remains cached.
    session.savedata(1, {.rtf = bytesOf(test::richEditRtf(gbk("新的文字")))});
    cache.invalidate(1);
    EXPECT_EQ(cache.entryCount(), 1u);
    EXPECT_EQ(runSearch(snapshot(), old, {}, &cache).hits, Indices{0});
    EXPECT_EQ(runSearch(snapshot(), {SearchMode::FullText, "新的", false, {}, {}}, {}, &cache).hits,
              Indices{1});
}

// ---- the text cache, cancelling and progress, on pages held in memory ----

// Pages may be read from several threads at once, as the search does.
class MemoryPages : public PageSource {
public:
    // Counts every call under the mutex, because the search reads pages on several threads. The
    // lock covers only the counter; the throw and the RTF building run outside it.
    Bytes readPage(size_t entry) const override {
        {
            std::lock_guard lock(m_readsMutex);
            ++reads[entry];
        }
        // Simulates an unreadable page for the one chosen entry.
        if (entry == broken) throw std::runtime_error("gone");
        return bytesOf(test::richEditRtf(gbk(texts.at(entry))));
    }
    // Returns no separate search text, so the page itself is what gets searched.
    Bytes readSearchText(size_t) const override { return {}; }
    // Sums the per-entry counts without taking the lock; it is called only between searches.
    size_t totalReads() const {
        size_t n = 0;
        for (const auto& [entry, count] : reads) n += count;
        return n;
    }

    std::vector<std::string> texts;
    // SIZE_MAX means no entry fails.
    size_t broken = SIZE_MAX;
    // mutable so that the const readPage can count reads.
    mutable std::map<size_t, size_t> reads;

private:
    mutable std::mutex m_readsMutex;
};

// Makes every page a top-level entry named 页 followed by its index. Each gets a distinct offset, 1
// + 100·i, so entry 2 lies at 201. The cache test later shifts one of these offsets to force a
// re-read.
SearchSnapshot memorySnapshot(std::shared_ptr<MemoryPages> pages) {
    SearchSnapshot snap;
    std::vector<CatalogueNode> nodes;
    for (size_t i = 0; i < pages->texts.size(); ++i) {
        nodes.push_back({0, gbk("页") + std::to_string(i)});
        CatalogueEntry e;
        e.pageKind = 0;
        e.pageOffset = static_cast<int32_t>(1 + 100 * i);
        e.pageLength = 50;
        e.storage = 1;
        snap.entries.push_back(e);
    }
    snap.catalogue = CatalogueTree(nodes);
    snap.pages = std::move(pages);
    return snap;
}

TEST(SearchCache, SecondSearchReadsNoPageAndAChangedPageIsReadAgain) {
    auto pages = std::make_shared<MemoryPages>();
    pages->texts = {"第一页 alpha", "第二页 beta", "第三页 alpha beta"};
    SearchSnapshot snap = memorySnapshot(pages);
    PageTextCache cache;
    const SearchRequest alpha{SearchMode::FullText, "ALPHA", false, {}, {}};

    // The first search reads all 3 pages and caches 3 texts. "ALPHA" matches "alpha" because ASCII
    // case is ignored.
    EXPECT_EQ(runSearch(snap, alpha, {}, &cache).hits, (Indices{0, 2}));
    EXPECT_EQ(pages->totalReads(), 3u);
    EXPECT_EQ(cache.entryCount(), 3u);
    EXPECT_GT(cache.textBytes(), 0u);

    const SearchRequest beta{SearchMode::FullText, "beta", false, {}, {}};
    EXPECT_EQ(runSearch(snap, beta, {}, &cache).hits, (Indices{1, 2}));
    EXPECT_EQ(pages->totalReads(), 3u);  // every text came from the cache

    // The page of entry 1 is stored anew and the owner says so.
    pages->texts[1] = "第二页 alpha";
    cache.invalidate(1);
    pages->reads.clear();
    // After invalidate(1), only entry 1 is read again, exactly once.
    EXPECT_EQ(runSearch(snap, alpha, {}, &cache).hits, (Indices{0, 1, 2}));
    EXPECT_EQ(pages->reads, (std::map<size_t, size_t>{{1, 1}}));

    // A record that points elsewhere is read again even unannounced.
    pages->texts[2] = "第三页 gamma";
    // Moves entry 2 from 201 to 208 without calling invalidate. The cache still notices, re-reads
    // the page, and "gamma" drops entry 2 from the hits.
    snap.entries[2].pageOffset += 7;
    pages->reads.clear();
    EXPECT_EQ(runSearch(snap, alpha, {}, &cache).hits, (Indices{0, 1}));
    EXPECT_EQ(pages->reads, (std::map<size_t, size_t>{{2, 1}}));
}

// Many pages are read on several threads: hits still come in catalogue order,
// each once, progress only grows, and the texts kept are packed afterwards
// and still give the same hits.
TEST(SearchCache, ManyPagesGiveHitsInOrderAndPackedTextsSearchTheSame) {
    auto pages = std::make_shared<MemoryPages>();
    Indices expected;
    // Pages with i % 7 == 3 hold 麒麟: 3, 10, 17 and so on up to 395, 57 pages in all. Broken entry
    // 11 is not among them.
    for (size_t i = 0; i < 400; ++i) {
        std::string text = "第" + std::to_string(i) + "页 " + std::string(2000, 'x');
        if (i % 7 == 3) {
            text += " 麒麟";
            expected.push_back(i);
        }
        pages->texts.push_back(text);
    }
    pages->broken = 11;
    const SearchSnapshot snap = memorySnapshot(pages);
    PageTextCache cache;
    Indices reported;
    size_t lastDone = 0;
    SearchCallbacks callbacks;
    callbacks.hit = [&](const SearchHit& hit) { reported.push_back(hit.entry); };
    callbacks.progress = [&](size_t done, size_t) {
        // Progress must strictly grow, and it reaches 400 because the unreadable page counts as
        // done.
        EXPECT_GT(done, lastDone);
        lastDone = done;
    };
    const SearchRequest request{SearchMode::FullText, "麒麟", false, {}, {}};
    const SearchOutcome first = runSearch(snap, request, callbacks, &cache);
    EXPECT_EQ(first.hits, expected);
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(first.unreadable, Indices{11});
    EXPECT_EQ(lastDone, 400u);

    // Packed, the texts take far less than as read (the packing may already
    // have begun when the search returned).
    cache.waitUntilPacked();
    // Pages of 2000 repeated 'x' must pack to under half of their text size.
    EXPECT_LT(cache.memoryUsed(), cache.textBytes() / 2);
    pages->reads.clear();
    EXPECT_EQ(runSearch(snap, request, {}, &cache).hits, expected);
    EXPECT_EQ(runSearch(snap, {SearchMode::FullText, "第5页", false, {}, {}}, {}, &cache).hits, Indices{5});
    // Both later searches read only entry 11, which is not cached because it cannot be read.
    EXPECT_EQ(pages->totalReads(), 2u);  // the unreadable page, tried again by each search
}

TEST(SearchCache, UnreadablePagesAreReportedAndSkipped) {
    auto pages = std::make_shared<MemoryPages>();
    pages->texts = {"词", "词", "词"};
    pages->broken = 1;
    const SearchOutcome outcome =
        runSearch(memorySnapshot(pages), {SearchMode::FullText, "词", false, {}, {}});
    // An unreadable page neither stops the search nor hides the other hits; it is listed in
    // unreadable.
    EXPECT_EQ(outcome.hits, (Indices{0, 2}));
    EXPECT_EQ(outcome.unreadable, Indices{1});
}

TEST(SearchControl, StopsWhenAskedAndReportsProgress) {
    auto pages = std::make_shared<MemoryPages>();
    pages->texts.assign(250, "词");
    const SearchSnapshot snap = memorySnapshot(pages);
    std::stop_source stop;
    SearchCallbacks callbacks;
    std::vector<std::pair<size_t, size_t>> progress;
    callbacks.progress = [&](size_t done, size_t total) { progress.emplace_back(done, total); };
    callbacks.hit = [&](const SearchHit& hit) {
        // Requests a stop from inside the hit callback for entry 4.
        if (hit.entry == 4) stop.request_stop();
    };
    callbacks.stop = stop.get_token();
    const SearchOutcome stopped = runSearch(snap, {SearchMode::FullText, "词", false, {}, {}}, callbacks);
    EXPECT_EQ(stopped.status, SearchStatus::Cancelled);
    // Hits found before the stop are kept, entry 4 included. A cancelled search gets no message.
    EXPECT_EQ(stopped.hits, (Indices{0, 1, 2, 3, 4}));
    EXPECT_EQ(outcomeMessage(stopped, SearchMode::FullText), std::nullopt);

    // A default token can never be stopped, so the title search runs to the end.
    callbacks.stop = {};
    progress.clear();
    EXPECT_EQ(runSearch(snap, {SearchMode::Titles, "页", false, {}, {}}, callbacks).hits.size(), 250u);
    ASSERT_FALSE(progress.empty());
    // All 250 names contain 页. The last report is (250, 250), and done strictly increases.
    EXPECT_EQ(progress.back(), std::make_pair(size_t{250}, size_t{250}));
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
}

}  // namespace
}  // namespace tavlo::search
