// Packaging speed: writing an e-book from a 200 MB document against copying
// the program and the document with the system's file copy (what `cp` does).
// The target is a throughput of at least half of the copy; the ratio is
// printed at the end of the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include "support/ratio_reporter.h"
#include "common/file_io.h"
#include "package/executable_package.h"

namespace tavlo {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kDocumentSize = 200ull << 20;
constexpr uint64_t kProgramSize = 12ull << 20;

struct Files {
    fs::path dir, program, document;
    uint64_t bytes = 0;
    Files() {
        dir = fs::temp_directory_path() / ("bench_pack_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        program = dir / "tavlo";
        document = dir / "book.tdk";
        writeFile(program, Bytes(kProgramSize, 0x90));
        // The document marker in front of incompressible filler: packaging
        // never looks past the marker.
        Bytes doc(kDocumentSize, 0);
        doc[238] = 14;
        std::memcpy(&doc[239], "!!!tdkchina!!!", 14);
        std::mt19937 rng(7);
        const size_t head = 256;
        for (size_t i = head; i < doc.size(); i += 4) {
            const uint32_t v = rng();
            for (size_t k = 0; k < 4 && i + k < doc.size(); ++k) doc[i + k] = static_cast<uint8_t>(v >> (8 * k));
        }
        writeFile(document, doc);
        bytes = kProgramSize + kDocumentSize;
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Files& files() {
    static Files f;
    return f;
}

void BM_PackageEbook(benchmark::State& state) {
    Files& f = files();
    DocumentFilePayload payload(f.document);
    PackageRequest request;
    request.source = f.program;
    request.runningProgram = f.dir / "running";
    request.target = f.dir / "book";
    request.runDirectory = f.dir / "run";
    request.payload = &payload;
    for (auto _ : state) {
        const auto result = saveexefile(request);
        if (result.status != PackageStatus::Written) state.SkipWithError("packaging failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_PackageEbook)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_CopyProgramAndDocument(benchmark::State& state) {
    Files& f = files();
    for (auto _ : state) {
        fs::copy_file(f.program, f.dir / "copy-program", fs::copy_options::overwrite_existing);
        fs::copy_file(f.document, f.dir / "copy-document", fs::copy_options::overwrite_existing);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_CopyProgramAndDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);


}  // namespace
}  // namespace tavlo

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tavlo::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both move the same bytes, so the time ratio is the throughput ratio.
    double pack = 0, copy = 0;
    for (const auto& [name, time] : reporter.realTimes) {
        if (name.rfind("BM_PackageEbook", 0) == 0) pack = time;
        if (name.rfind("BM_CopyProgramAndDocument", 0) == 0) copy = time;
    }
    if (pack > 0 && copy > 0) {
        const double ratio = copy / pack;
        std::printf("\npackaging throughput / copy throughput (>=0.5): %.2f%s\n", ratio,
                    ratio >= 0.5 ? "  (target met)" : "  (below target)");
    }
    benchmark::Shutdown();
    return 0;
}
