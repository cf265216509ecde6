// Opening and reading whole documents.
//
// 1. Opening a document of 10002 entries (three catalogue levels, a small page
//    each) up to a ready catalogue tree, against the floor every open pays:
//    reading and summing the checksum range, and reading the header, entry
//    records and catalogue block bytes. Target: at most 1.5 times.
// 2. Decoding every page of a document of Chinese rich-text pages (about
//    100 MB of pages; TAVLO_BENCH_PAGES_MB changes it) through the item reader,
//    against zlib's uncompress on the same blocks held in memory. Target: at
//    least 2.5 times the throughput.
//
// The documents are written once into the temporary folder and removed at the
// end. Ratios are printed after the run.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "blocks/compressed_block.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "document/checksum.h"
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
        const fs::path d = fs::temp_directory_path() / ("tavlo-bench-open-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// ---- 1. Opening a document of 10002 entries ----

struct LargeCatalogue {
    fs::path path;
    LargeCatalogue() {
        path = workDir() / "catalogue.tdk";
        std::mt19937 rng(7);
        test::DocumentSpec spec;
        spec.title = "大目录文书";
        const std::string page = bench::richEditPage(rng, 60);
        for (size_t i = 0; i < kMaxEntries; ++i) {
            test::EntrySpec e;
            const int depth = i % 100 == 0 ? 0 : (i % 10 == 1 ? 1 : 2);
            e.name = (depth == 0 ? "第" + std::to_string(i / 100 + 1) + "章 总论"
                                 : "第" + std::to_string(i) + "节 目录名称");
            e.depth = depth;
            e.page = toBytes(page);
            spec.entries.push_back(std::move(e));
        }
        writeFile(path, test::buildDocument(spec));
    }
};

const LargeCatalogue& largeCatalogue() {
    static const LargeCatalogue c;
    return c;
}

void BM_OpenToCatalogueTree(benchmark::State& state) {
    const auto& c = largeCatalogue();
    for (auto _ : state) {
        Document doc = openDocument(c.path);
        if (doc.entryCount() != kMaxEntries) state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_OpenToCatalogueTree)->Unit(benchmark::kMillisecond);

// The same without the opening checks (the checksum reads up to 2 MB), to
// show where the time goes.
void BM_LoadWithoutChecks(benchmark::State& state) {
    const auto& c = largeCatalogue();
    for (auto _ : state) benchmark::DoNotOptimize(loadDocument(c.path));
}
BENCHMARK(BM_LoadWithoutChecks)->Unit(benchmark::kMillisecond);

// Reads the header, then the entry records and the catalogue block bytes.
void readHeaderRecordsCatalogue(std::ifstream& in, benchmark::State& state) {
    uint8_t header[256];
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const auto records = static_cast<size_t>(readI32(header + 204));
    const auto catalogue = static_cast<size_t>(readI32(header + 196));
    in.seekg(256 + readI32(header + 208));
    Bytes bytes(records + catalogue);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<size_t>(in.gcount()) != bytes.size()) state.SkipWithError("short read");
    benchmark::DoNotOptimize(bytes);
}

// The bare minimum: the header, then the records and the catalogue block bytes.
void BM_ReadHeaderRecordsCatalogueBytes(benchmark::State& state) {
    const auto& c = largeCatalogue();
    for (auto _ : state) {
        std::ifstream in(c.path, std::ios::binary);
        readHeaderRecordsCatalogue(in, state);
    }
}
BENCHMARK(BM_ReadHeaderRecordsCatalogueBytes)->Unit(benchmark::kMillisecond);

// The floor the opening checks set: reading the checksum range (up to 2 MB,
// against the ~600 KB above) and summing it, with nothing parsed.
void BM_ReadAndSumChecksumRange(benchmark::State& state) {
    const auto& c = largeCatalogue();
    const uint64_t covered = checksumCoveredLength(fs::file_size(c.path));
    Bytes bytes(covered);
    for (auto _ : state) {
        std::ifstream in(c.path, std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (static_cast<size_t>(in.gcount()) != bytes.size()) state.SkipWithError("short read");
        benchmark::DoNotOptimize(checksumByteSum(bytes));
    }
}
BENCHMARK(BM_ReadAndSumChecksumRange)->Unit(benchmark::kMillisecond);

// The floor of opening: the checksum range read and summed, and the header,
// records and catalogue block bytes read, with nothing parsed.
void BM_OpenFloor(benchmark::State& state) {
    const auto& c = largeCatalogue();
    const uint64_t covered = checksumCoveredLength(fs::file_size(c.path));
    Bytes range(covered);
    for (auto _ : state) {
        std::ifstream in(c.path, std::ios::binary);
        in.read(reinterpret_cast<char*>(range.data()), static_cast<std::streamsize>(range.size()));
        if (static_cast<size_t>(in.gcount()) != range.size()) state.SkipWithError("short read");
        benchmark::DoNotOptimize(checksumByteSum(range));
        in.clear();
        in.seekg(0);
        readHeaderRecordsCatalogue(in, state);
    }
}
BENCHMARK(BM_OpenFloor)->Unit(benchmark::kMillisecond);

// ---- 2. Decoding every page of a large rich-text document ----

struct LargePages {
    fs::path path;
    std::vector<Bytes> blocks;
    size_t rawBytes = 0;
    LargePages() {
        path = workDir() / "pages.tdk";
        size_t targetBytes = 100u << 20;
        if (const char* mb = std::getenv("TAVLO_BENCH_PAGES_MB"))
            targetBytes = std::strtoul(mb, nullptr, 10) << 20;
        std::mt19937 rng(42);
        std::vector<Bytes> pages;
        while (rawBytes < targetBytes) {
            const std::string page = bench::richEditPage(rng, 2000 + rng() % 30000);
            pages.emplace_back(page.begin(), page.end());
            rawBytes += page.size();
        }
        const std::vector<ByteView> views(pages.begin(), pages.end());
        blocks = compressItemsParallel(views, 9);
        writeFile(path, bench::compressedPagesDocument(blocks));
    }
};

const LargePages& largePages() {
    static const LargePages p;
    return p;
}

void BM_DecodeAllPages(benchmark::State& state) {
    const auto& p = largePages();
    const Document doc = openDocument(p.path);
    const ItemReader reader(doc);
    for (auto _ : state) {
        size_t total = 0;
        for (size_t i = 0; i < doc.entryCount(); ++i) total += reader.readPage(i).size();
        if (total != p.rawBytes) state.SkipWithError("wrong decoded size");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.rawBytes));
}
BENCHMARK(BM_DecodeAllPages)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressAllPages(benchmark::State& state) {
    const auto& p = largePages();
    for (auto _ : state) {
        for (const auto& b : p.blocks) {
            Bytes out(static_cast<size_t>(readI32(b.data())));
            uLongf n = out.size();
            if (uncompress(out.data(), &n, b.data() + 4, b.size() - 4) != Z_OK)
                state.SkipWithError("inflate");
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.rawBytes));
}
BENCHMARK(BM_ZlibUncompressAllPages)->Unit(benchmark::kMillisecond);



}  // namespace
}  // namespace tavlo

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tavlo::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Single-threaded work: CPU time is steadier than wall time on a busy machine.
    std::printf("\nRatios (CPU time):\n");
    tavlo::bench::printRatio(reporter.cpuTimes, "open 10002 entries / floor (checksum range, records, tree)",
                      "BM_OpenToCatalogueTree", "BM_OpenFloor", 1.5, true);
    // Not targets: where the time goes.
    tavlo::bench::printRatio(reporter.cpuTimes, "load without the checks / read header+records+catalogue",
                             "BM_LoadWithoutChecks", "BM_ReadHeaderRecordsCatalogueBytes");
    tavlo::bench::printRatio(reporter.cpuTimes, "read and sum the checksum range / read the same bytes",
                             "BM_ReadAndSumChecksumRange", "BM_ReadHeaderRecordsCatalogueBytes");
    tavlo::bench::printRatio(reporter.cpuTimes, "decode all pages: zlib uncompress / item reader",
                             "BM_ZlibUncompressAllPages", "BM_DecodeAllPages", 2.5);
    std::error_code ec;
    std::filesystem::remove_all(tavlo::workDir(), ec);
    benchmark::Shutdown();
    return 0;
}
