// Block compression speed: our blocks against plain zlib on pages like the
// ones documents hold (GBK text in rich-edit RTF markup). Prints the ratios at
// the end of the run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "blocks/compressed_block.h"
#include "common/gbk.h"
#include "support/ratio_reporter.h"
#include "support/rich_edit_page.h"

namespace tavlo {
namespace {

// Forty-eight pages from a fixed seed, so every run times the same bytes; blocks holds each page's
// compressItem output in the same order, and rawBytes is the sum of the page sizes.
struct Corpus {
    std::vector<Bytes> pages;
    std::vector<Bytes> blocks;
    size_t rawBytes = 0;
    Corpus() {
        std::mt19937 rng(42);
        for (int i = 0; i < 48; ++i) {
            // The size argument falls between 1000 and 12999, since rng() % 12000 gives 0 to
            // 11999.
            const std::string page = bench::richEditPage(rng, 1000 + rng() % 12000);
            pages.emplace_back(page.begin(), page.end());
            blocks.push_back(compressItem(pages.back()));
            rawBytes += page.size();
        }
    }
};

// The function-local static builds the corpus once, on the first call, which comes before any
// timed loop, so building it is never timed.
const Corpus& corpus() {
    static const Corpus c;
    return c;
}

void BM_ExpandItem(benchmark::State& state) {
    const auto& c = corpus();
    for (auto _ : state)
        for (const auto& b : c.blocks) benchmark::DoNotOptimize(expandItem(b));
    // Every row counts the uncompressed page bytes, so the MB/s figures of decoding and
    // compressing rows compare on the same amount.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.rawBytes));
}
BENCHMARK(BM_ExpandItem)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
    const auto& c = corpus();
    for (auto _ : state) {
        for (const auto& b : c.blocks) {
            // Each block is read as a four-byte decoded length followed by a zlib stream, which is
            // what uncompress is given.
            Bytes out(static_cast<size_t>(readI32(b.data())));
            uLongf n = out.size();
            if (uncompress(out.data(), &n, b.data() + 4, b.size() - 4) != Z_OK) state.SkipWithError("inflate");
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.rawBytes));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

void BM_CompressItem(benchmark::State& state) {
    const auto& c = corpus();
    for (auto _ : state)
        for (const auto& p : c.pages) benchmark::DoNotOptimize(compressItem(p, 9));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.rawBytes));
}
BENCHMARK(BM_CompressItem)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress9(benchmark::State& state) {
    const auto& c = corpus();
    for (auto _ : state) {
        for (const auto& p : c.pages) {
            uLongf n = compressBound(p.size());
            // Four bytes are kept in front of the output, as a block's length field, so both rows
            // allocate alike.
            Bytes out(4 + n);
            compress2(out.data() + 4, &n, p.data(), p.size(), 9);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.rawBytes));
}
BENCHMARK(BM_ZlibCompress9)->Unit(benchmark::kMillisecond);

void BM_CompressParallel(benchmark::State& state) {
    const auto& c = corpus();
    const std::vector<ByteView> views(c.pages.begin(), c.pages.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(compressItemsParallel(views, 9, static_cast<unsigned>(state.range(0))));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.rawBytes));
}
// Real time, because CPU time would add up over both threads and hide any speed-up.
BENCHMARK(BM_CompressParallel)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavlo

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tavlo::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (time of the first / time of the second; CPU time, wall time for threads):\n");
    tavlo::bench::printRatio(reporter.cpuTimes, "decode: zlib uncompress / expandItem", "BM_ZlibUncompress",
                             "BM_ExpandItem", 2.5);
    tavlo::bench::printRatio(reporter.cpuTimes, "compress level 9: zlib / compressItem", "BM_ZlibCompress9",
                             "BM_CompressItem");
    // The rows are named with their argument, as in BM_CompressParallel/1, and are read from wall
    // times.
    tavlo::bench::printRatio(reporter.realTimes, "parallel compress: 1 thread / 2 threads", "BM_CompressParallel/1",
                             "BM_CompressParallel/2");
    benchmark::Shutdown();
    return 0;
}
