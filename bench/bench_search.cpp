// Searching documents.
//
// 1. The first full-text search of a document of Chinese rich-text pages
//    (about 100 MB of RTF; TAVLO_BENCH_SEARCH_MB changes it) for a word that
//    occurs once, against decoding the same pages alone through the item
//    reader on one thread. Target: at least 0.7 times the throughput, by the
//    clock (the search reads pages on every core; the texts it keeps are
//    packed after it, while no search runs).
// 2. A second search of the same document, the texts now in the text cache,
//    against the first. Target: at least 10 times faster. The cache's memory
//    against the pages' RTF size: at most 0.4 times.
// 3. A catalogue search with pinyin initials over 10002 names. Target: under
//    5 ms.
//
// The document is written once into the temporary folder and removed at the
// end. Ratios are printed after the run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "blocks/compressed_block.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "richtext/page_text.h"
#include "search/document_search.h"
#include "store/document_reader.h"
#include "store/item_reader.h"
#include "support/document_builder.h"
#include "support/compressed_pages_document.h"
#include "support/ratio_reporter.h"
#include "support/rich_edit_page.h"

namespace tavlo {
namespace {

const fs::path& workDir() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("tavlo-bench-search-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A word the generated pages never hold otherwise.
const std::string kRareWord = "麒麟";

std::string escapedGbk(const std::string& utf8) {
    std::string out;
    char esc[8];
    for (const char c : gbk(utf8)) {
        std::snprintf(esc, sizeof esc, "\\'%02x", static_cast<uint8_t>(c));
        out += esc;
    }
    return out;
}

struct LargeDocument {
    fs::path path;
    size_t rtfBytes = 0;
    size_t pages = 0;
    size_t rarePage = 0;  // the one page with the rare word
    LargeDocument() {
        path = workDir() / "pages.tdk";
        size_t targetBytes = 100u << 20;
        if (const char* mb = std::getenv("TAVLO_BENCH_SEARCH_MB"))
            targetBytes = std::strtoul(mb, nullptr, 10) << 20;
        std::mt19937 rng(42);
        std::vector<Bytes> raw;
        while (rtfBytes < targetBytes) {
            std::string page = bench::richEditPage(rng, 2000 + rng() % 30000);
            if (rarePage == 0 && rtfBytes >= targetBytes / 2) {
                rarePage = raw.size();
                page.insert(page.size() - 9, escapedGbk(kRareWord));  // before the last \\par
            }
            raw.emplace_back(page.begin(), page.end());
            rtfBytes += page.size();
        }
        pages = raw.size();
        const std::vector<ByteView> views(raw.begin(), raw.end());
        const std::vector<Bytes> blocks = compressItemsParallel(views, 6);
        raw.clear();
        writeFile(path, bench::compressedPagesDocument(blocks));
    }
};

const LargeDocument& largeDocument() {
    static const LargeDocument d;
    return d;
}

struct Opened {
    Document doc;
    search::SearchSnapshot snapshot;
    Opened() : doc(openDocument(largeDocument().path)) {
        snapshot = search::makeSnapshot(doc, std::make_shared<search::ReaderPageSource>(doc));
    }
};

const Opened& opened() {
    static const Opened o;
    return o;
}

const search::SearchRequest& rareWordRequest() {
    static const search::SearchRequest r{search::SearchMode::FullText, kRareWord, false, {}, {}};
    return r;
}

void checkOneHit(benchmark::State& state, const search::SearchOutcome& outcome) {
    if (outcome.hits.size() != 1 || outcome.hits[0] != largeDocument().rarePage)
        state.SkipWithError("rare word not found once");
}

// ---- 1. First search against decoding ----

void BM_DecodePages(benchmark::State& state) {
    const Opened& o = opened();
    const ItemReader reader(o.doc);
    for (auto _ : state) {
        size_t total = 0;
        for (size_t i = 0; i < o.doc.entryCount(); ++i) total += reader.readPage(i).size();
        if (total != largeDocument().rtfBytes) state.SkipWithError("wrong decoded size");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largeDocument().rtfBytes));
}
BENCHMARK(BM_DecodePages)->Unit(benchmark::kMillisecond);

// Where the time of a first search goes: decoding and taking the text.
void BM_DecodePagesToText(benchmark::State& state) {
    const Opened& o = opened();
    const ItemReader reader(o.doc);
    for (auto _ : state) {
        for (size_t i = 0; i < o.doc.entryCount(); ++i) {
            const Bytes page = reader.readPage(i);
            benchmark::DoNotOptimize(pageTextUtf8(
                std::string_view(reinterpret_cast<const char*>(page.data()), page.size()), false));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largeDocument().rtfBytes));
}
BENCHMARK(BM_DecodePagesToText)->Unit(benchmark::kMillisecond);

void BM_FirstFullTextSearch(benchmark::State& state) {
    const Opened& o = opened();
    search::PageTextCache cache;
    for (auto _ : state) {
        checkOneHit(state, search::runSearch(o.snapshot, rareWordRequest(), {}, &cache));
        state.PauseTiming();
        cache.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largeDocument().rtfBytes));
}
// The search reads pages on every core: measured by the clock, as a reader
// waits for it.
BENCHMARK(BM_FirstFullTextSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the time goes: the same search keeping no texts.
void BM_FullTextSearchWithoutCache(benchmark::State& state) {
    const Opened& o = opened();
    for (auto _ : state) checkOneHit(state, search::runSearch(o.snapshot, rareWordRequest()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largeDocument().rtfBytes));
}
BENCHMARK(BM_FullTextSearchWithoutCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- 2. Second search from the cache ----

search::PageTextCache& filledCache() {
    static search::PageTextCache cache;
    if (cache.entryCount() == 0) {
        search::runSearch(opened().snapshot, rareWordRequest(), {}, &cache);
        cache.waitUntilPacked();  // as it is when the reader searches again
    }
    return cache;
}

void BM_SecondFullTextSearch(benchmark::State& state) {
    const Opened& o = opened();
    search::PageTextCache& cache = filledCache();
    for (auto _ : state) checkOneHit(state, search::runSearch(o.snapshot, rareWordRequest(), {}, &cache));
    state.counters["cache_MB"] = static_cast<double>(cache.memoryUsed()) / (1 << 20);
    state.counters["text_MB"] = static_cast<double>(cache.textBytes()) / (1 << 20);
    state.counters["rtf_MB"] = static_cast<double>(largeDocument().rtfBytes) / (1 << 20);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largeDocument().rtfBytes));
}
BENCHMARK(BM_SecondFullTextSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// Not a target: a word on every page, so every text is expanded from the
// cache and searched.
void BM_SecondSearchCommonWord(benchmark::State& state) {
    const Opened& o = opened();
    search::PageTextCache& cache = filledCache();
    const search::SearchRequest common{search::SearchMode::FullText, "文", false, {}, {}};
    for (auto _ : state)
        if (search::runSearch(o.snapshot, common, {}, &cache).hits.size() != largeDocument().pages)
            state.SkipWithError("common word not on every page");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largeDocument().rtfBytes));
}
BENCHMARK(BM_SecondSearchCommonWord)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- 3. Catalogue search with pinyin ----

struct Names {
    search::SearchSnapshot snapshot;
    Names() {
        static const std::string syllables =
            gbk("中华文书目录页面内容编辑阅读搜索书签注释附件音乐图片网页压缩数据保存打开");
        std::mt19937 rng(3);
        std::vector<CatalogueNode> nodes;
        for (size_t i = 0; i < kMaxEntries; ++i) {
            std::string name = gbk("第") + std::to_string(i + 1) + gbk("章 ");
            for (size_t k = 0, n = 4 + rng() % 8; k < n; ++k)
                name += syllables.substr((rng() % (syllables.size() / 2)) * 2, 2);
            nodes.push_back({i % 10 == 0 ? 0 : 1, name});
        }
        snapshot.catalogue = CatalogueTree(std::move(nodes));
        snapshot.entries.resize(kMaxEntries);
    }
};

void BM_TitleSearchPinyin10002(benchmark::State& state) {
    static const Names names;
    const search::SearchRequest request{search::SearchMode::Titles, "sszs", true, {}, {}};  // 搜索注释
    size_t hits = 0;
    for (auto _ : state) hits = search::runSearch(names.snapshot, request).hits.size();
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_TitleSearchPinyin10002)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavlo

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tavlo::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The search reads pages on every core and the reader waits for the clock:
    // the searches are compared by clock time (decoding runs on one thread).
    std::printf("\nRatios (clock time):\n");
    const auto& r = reporter.realTimes;
    const auto& t = reporter.cpuTimes;
    tavlo::bench::printRatio(r, "first full-text search throughput / decoding the pages", "BM_DecodePages",
                      "BM_FirstFullTextSearch", 0.7, false);
    if (r.count("BM_DecodePagesToText") && r.count("BM_FirstFullTextSearch"))
        std::printf("%-62s %6.2fx\n", "  (not a target) first search / decoding the pages to text",
                    r.at("BM_FirstFullTextSearch") / r.at("BM_DecodePagesToText"));
    std::printf("%-62s %6u\n", "  threads reading pages", std::max(1u, std::thread::hardware_concurrency()));
    tavlo::bench::printRatio(r, "second search (text cache) speed-up over the first", "BM_FirstFullTextSearch",
                      "BM_SecondFullTextSearch", 10.0, false);
    if (r.count("BM_SecondSearchCommonWord") && r.count("BM_FirstFullTextSearch"))
        std::printf("%-62s %6.2fx\n", "  (not a target) same, a word on every page",
                    r.at("BM_FirstFullTextSearch") / r.at("BM_SecondSearchCommonWord"));
    if (t.count("BM_SecondFullTextSearch")) {
        const double ratio = static_cast<double>(tavlo::filledCache().memoryUsed()) /
                             static_cast<double>(tavlo::largeDocument().rtfBytes);
        std::printf("%-62s %6.2fx  (target <= 0.4x: %s)\n", "text cache memory / the pages' RTF size", ratio,
                    ratio <= 0.4 ? "met" : "NOT met");
    }
    if (t.count("BM_TitleSearchPinyin10002")) {
        const double ms = t.at("BM_TitleSearchPinyin10002");
        std::printf("%-62s %6.2f ms (target < 5 ms: %s)\n", "catalogue search with pinyin, 10002 names", ms,
                    ms < 5 ? "met" : "NOT met");
    }
    std::error_code ec;
    std::filesystem::remove_all(tavlo::workDir(), ec);
    benchmark::Shutdown();
    return 0;
}
