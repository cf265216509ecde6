// Starting an e-book up to its first page: the program reads its own slot
// table, opens the appended document as the running program's and decodes
// the first entry's page. Two e-books that differ only in the size of one
// stored page further on (2 MB against 200 MB) must start in the same time:
// nothing may walk the appended document.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "common/file_io.h"
#include "store/document_session.h"
#include "support/document_builder.h"

namespace tavlo {
namespace {

namespace fs = std::filesystem;

struct Ebook {
    fs::path dir, program;
    explicit Ebook(size_t bulkBytes) {
        dir = fs::temp_directory_path() / ("bench_ebook_start_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        program = dir / "book";
        test::DocumentSpec spec;
        test::EntrySpec first;
        first.name = "第一页";
        const std::string rtf = test::richEditRtf(test::gbkText("封面文字") + std::string(20000, 'a'));
        first.page = Bytes(rtf.begin(), rtf.end());
        spec.entries.push_back(first);
        // The bulk: one stored page of incompressible bytes.
        test::EntrySpec bulk;
        bulk.name = "附件";
        bulk.storage = 0;
        bulk.page.resize(bulkBytes);
        std::mt19937 rng(7);
        for (size_t i = 0; i + 4 <= bulk.page.size(); i += 4) {
            const uint32_t v = rng();
            for (size_t k = 0; k < 4; ++k) bulk.page[i + k] = static_cast<uint8_t>(v >> (8 * k));
        }
        spec.entries.push_back(std::move(bulk));
        writeFile(program, test::buildExecutable(test::fakeElfProgram(), test::buildDocument(spec)));
    }
    ~Ebook() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void startEbook(benchmark::State& state, const Ebook& book) {
    const fs::path run = book.dir / "run";
    fs::create_directories(run);
    const ScratchFiles scratch{run / "r.tmp", run / "lkr.tmp", run / "mur.tmp", run / "fjr.tmp"};
    for (auto _ : state) {
        OpenOptions options = detectDocument(book.program);
        options.runningProgram = true;
        DocumentSession session = DocumentSession::open(book.program, scratch, options);
        benchmark::DoNotOptimize(session.readPage(0));
    }
}

void BM_StartSmallEbook(benchmark::State& state) {
    static const Ebook book(2u << 20);
    startEbook(state, book);
}
BENCHMARK(BM_StartSmallEbook)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_StartLargeEbook(benchmark::State& state) {
    static const Ebook book(200u << 20);
    startEbook(state, book);
}
BENCHMARK(BM_StartLargeEbook)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace tavlo
