// Saving a 200 MB document whose items already lie in the scratch files,
// against a plain copy of a file of the same size. The writer should reach
// at least 0.7 of the copy's throughput: both move bytes file to file, the
// writer only adds the small sections and the checksum.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "catalogue/catalogue.h"
#include "common/file_io.h"
#include "store/document_session.h"

namespace {

using namespace tavlo;
namespace fs = std::filesystem;

constexpr size_t kEntries = 200;
constexpr size_t kPageSize = 1 << 20;  // 200 entries of 1 MiB: 200 MiB of pages

struct Fixture {
    fs::path dir;
    ScratchFiles scratch;
    std::optional<DocumentSession> session;
    uint64_t documentSize = 0;

    Fixture() {
        dir = fs::temp_directory_path() / ("bench_save_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        scratch = {dir / "1.tmp", dir / "lk1.tmp", dir / "mu1.tmp", dir / "fj1.tmp"};
        session.emplace(DocumentSession::createNew(scratch));
        // Pages as a picture page stores them: zero prefix, plain bytes.
        std::mt19937 random(7);
        Bytes page(kPageSize);
        {
            std::ofstream out(scratch.page, std::ios::binary);
            for (size_t i = 0; i < kEntries; ++i) {
                for (auto& b : page) b = static_cast<uint8_t>(random());
                const uint32_t zero = 0;
                out.write(reinterpret_cast<const char*>(&zero), 4);
                out.write(reinterpret_cast<const char*>(page.data()),
                          static_cast<std::streamsize>(page.size()));
            }
        }
        Catalogue& c = session->catalogue();
        for (size_t i = 0; i < kEntries; ++i) {
            CatalogueEntry e;
            e.pageKind = 11;
            e.storage = 0;
            e.source = 1;
            e.pageOffset = static_cast<int32_t>(i * (kPageSize + 4) + 1);
            e.pageLength = static_cast<int32_t>(kPageSize);
            c.myaddml(i == 0 ? std::nullopt : std::optional<size_t>(i - 1), AddMode::Sibling,
                      "entry " + std::to_string(i), e);
        }
        SaveOptions options;
        options.mode = SaveMode::SaveAs;
        session->save(dir / "first.tdk", options);
        documentSize = fileSize(dir / "first.tdk");
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_SaveGathered(benchmark::State& state) {
    Fixture& f = fixture();
    SaveOptions options;
    options.mode = SaveMode::SaveAs;
    const fs::path target = f.dir / "saved.tdk";
    for (auto _ : state) {
        f.session->save(target, options);
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.documentSize));
}
BENCHMARK(BM_SaveGathered)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same bytes copied as a whole file (what cp does).
void BM_PlainCopy(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path target = f.dir / "copied.tdk";
    for (auto _ : state) {
        fs::copy_file(f.dir / "first.tdk", target, fs::copy_options::overwrite_existing);
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.documentSize));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

namespace {
// The copy made durable as a save must be (flushed to disk before it may
// replace a document): the fair baseline for the writer, which fsyncs.
void BM_PlainCopySynced(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path target = f.dir / "copied.tdk";
    for (auto _ : state) {
        fs::copy_file(f.dir / "first.tdk", target, fs::copy_options::overwrite_existing);
        const int fd = ::open(target.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.documentSize));
}
BENCHMARK(BM_PlainCopySynced)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}  // namespace
