// EPUB export of a document of about 100 MB of Chinese rich-text pages
// (TAVLO_BENCH_EPUB_MB changes it) against `zip -r` of the same pages written
// out as files. Both are given the pages' RTF size as their bytes, so the
// time ratio is the throughput ratio. Target: the export has at least half
// of zip's throughput. The ratio is printed after the run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "blocks/compressed_block.h"
#include "common/file_io.h"
#include "export/epub_writer.h"
#include "store/document_reader.h"
#include "store/item_reader.h"
#include "support/compressed_pages_document.h"
#include "support/ratio_reporter.h"
#include "support/rich_edit_page.h"

namespace tavlo {
namespace {

struct LargeDocument {
    fs::path dir;
    fs::path document;
    fs::path pages;  // the pages as .rtf files, what zip packs
    size_t rtfBytes = 0;

    LargeDocument() {
        dir = fs::temp_directory_path() / ("tavlo-bench-epub-" + std::to_string(::getpid()));
        document = dir / "pages.tdk";
        pages = dir / "pages";
        fs::create_directories(pages);
        size_t targetBytes = 100u << 20;
        if (const char* mb = std::getenv("TAVLO_BENCH_EPUB_MB"))
            targetBytes = std::strtoul(mb, nullptr, 10) << 20;
        std::mt19937 rng(11);
        std::vector<Bytes> raw;
        while (rtfBytes < targetBytes) {
            const std::string page = bench::richEditPage(rng, 2000 + rng() % 30000);
            raw.emplace_back(page.begin(), page.end());
            rtfBytes += page.size();
            writeFile(pages / ("page" + std::to_string(raw.size()) + ".rtf"), raw.back());
        }
        const std::vector<ByteView> views(raw.begin(), raw.end());
        const std::vector<Bytes> blocks = compressItemsParallel(views, 6);
        raw.clear();
        writeFile(document, bench::compressedPagesDocument(blocks));
    }
    ~LargeDocument() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

LargeDocument& largeDocument() {
    static LargeDocument d;
    return d;
}

void BM_EpubExport(benchmark::State& state) {
    LargeDocument& d = largeDocument();
    const fs::path book = d.dir / "book.epub";
    for (auto _ : state) {
        const Document doc = openDocument(d.document);
        const ItemReader reader(doc);
        const EpubExportSummary summary = exportEpub(doc, reader, book);
        benchmark::DoNotOptimize(summary.pages);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.rtfBytes));
    state.counters["book_MB"] = static_cast<double>(fileSize(book)) / (1 << 20);
}
BENCHMARK(BM_EpubExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ZipPages(benchmark::State& state) {
    LargeDocument& d = largeDocument();
    const fs::path archive = d.dir / "pages.zip";
    const std::string command = "cd '" + d.dir.string() + "' && zip -r -q pages.zip pages";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(archive);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.rtfBytes));
    state.counters["zip_MB"] = static_cast<double>(fileSize(archive)) / (1 << 20);
}
BENCHMARK(BM_ZipPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace tavlo

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tavlo::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Same bytes on both sides: zip's time over the export's is the export's
    // throughput as a share of zip's.
    tavlo::bench::printRatio(reporter.realTimes, "EPUB export throughput / zip -r throughput",
                             "BM_ZipPages/iterations:3", "BM_EpubExport/iterations:3", 0.5);
    benchmark::Shutdown();
    return 0;
}
