// Batch import of 1000 Chinese text and RTF files of about 50 KB: our import
// (libdeflate, one and two threads) against storing every page with zlib at
// level 9 the way each page used to be stored. Each run writes the pages to a
// scratch file; sizes are compared on the bytes appended.
//
//   BM_ImportZlib9          reads, compresses with zlib 9, appends: the base line
//   BM_Import/T/L           importFiles with T threads at libdeflate level L
//
// The counter size_vs_zlib9 is the scratch size over the base line's. Ratios
// of the MB/s figures between the rows are what the targets are about.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/file_io.h"
#include "common/gbk.h"
#include "import/batch_import.h"

namespace tavlo {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFiles = 1000;
constexpr size_t kFileSize = 50 * 1024;

// Characters of GBK level 1 drawn with a Zipf distribution, as in prose, with
// punctuation and line breaks.
std::string chineseText(std::mt19937& rng, size_t bytes) {
    static const std::vector<double> weights = [] {
        std::vector<double> w;
        for (int i = 1; i <= 3755; ++i) w.push_back(1.0 / i);
        return w;
    }();
    static const std::string punctuation = utf8ToGbk("，。、；：！？");
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    std::string out;
    while (out.size() < bytes) {
        const int k = pick(rng);
        out += static_cast<char>(0xB0 + k / 94);
        out += static_cast<char>(0xA1 + k % 94);
        const auto r = rng() % 100;
        if (r < 8) out += punctuation.substr((rng() % 7) * 2, 2);
        if (r == 99) out += "\r\n";
    }
    return out;
}

std::string rtfOf(const std::string& gbkText) {
    std::string out =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
        "\\'cb\\'ce\\'cc\\'e5;}}\r\n\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs21 ";
    char esc[8];
    for (unsigned char c : gbkText) {
        if (c == '\r') continue;
        if (c == '\n') {
            out += "\\par\r\n";
        } else if (c >= 0x80) {
            std::snprintf(esc, sizeof esc, "\\'%02x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\\par\r\n}\r\n";
}

struct Corpus {
    fs::path dir;
    std::vector<fs::path> files;
    uint64_t bytes = 0;
    Corpus() {
        dir = fs::temp_directory_path() / ("tavlo_bench_import_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::mt19937 rng(2026);
        for (size_t i = 0; i < kFiles; ++i) {
            const bool rtf = i % 2 == 1;
            // RTF escapes take four bytes per GBK byte: less text for the same file size.
            std::string content = rtf ? rtfOf(chineseText(rng, kFileSize / 4)) : chineseText(rng, kFileSize);
            const fs::path f = dir / ((rtf ? "page" : "text") + std::to_string(i) + (rtf ? ".rtf" : ".txt"));
            writeFile(f, asBytes(content));
            files.push_back(f);
            bytes += content.size();
        }
    }
    ~Corpus() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path scratch(const std::string& name) const { return dir / name; }
};

const Corpus& corpus() {
    static const Corpus c;
    return c;
}

uint64_t zlibBaseline() {
    const Corpus& c = corpus();
    const fs::path out = c.scratch("zlib.tmp");
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    uint64_t total = 0;
    for (const auto& f : c.files) {
        const Bytes data = readFile(f);
        uLongf n = compressBound(data.size());
        Bytes block(8 + n, 0);
        if (compress2(block.data() + 8, &n, data.data(), data.size(), 9) != Z_OK) std::abort();
        writeI32(block.data() + 4, static_cast<int32_t>(data.size()));
        o.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(8 + n));
        total += 8 + n;
    }
    return total;
}

uint64_t& zlibSize() {
    static uint64_t size = 0;
    return size;
}

void BM_ImportZlib9(benchmark::State& state) {
    for (auto _ : state) zlibSize() = zlibBaseline();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().bytes));
    state.counters["size_vs_zlib9"] = 1.0;
}
// Single-threaded rows are timed by CPU time, so a busy machine does not skew
// the one-core ratio; the thread rows by wall time.
BENCHMARK(BM_ImportZlib9)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Import(benchmark::State& state) {
    const Corpus& c = corpus();
    ImportOptions options;
    options.threads = static_cast<unsigned>(state.range(0));
    options.level = static_cast<int>(state.range(1));
    const fs::path scratchPath = c.scratch("import.tmp");
    uint64_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove(scratchPath, ec);
        Catalogue cat;
        PageScratchFile scratch(scratchPath);
        state.ResumeTiming();
        importFiles(cat, std::nullopt, c.files, options, scratch);
        size = fileSize(scratchPath);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
    if (zlibSize() == 0) zlibSize() = zlibBaseline();
    state.counters["size_vs_zlib9"] = static_cast<double>(size) / static_cast<double>(zlibSize());
}
BENCHMARK(BM_Import)
    ->Args({1, kImportCompressionLevel})
    ->Args({1, 7})
    ->Args({1, 9})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_Import)
    ->Args({1, kImportCompressionLevel})
    ->Args({2, kImportCompressionLevel})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
}  // namespace tavlo
