// Plain-text extraction of a Chinese rich-edit page against inflating the
// same page: full-text search inflates every page and then extracts its text,
// so extraction should not be the slower half. Every figure is bytes of the
// RTF page per second, so the rows compare directly.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <string>

#include "richtext/rtf_plain_text.h"
#include "richtext/rtf_reader.h"

namespace {

// A page as a Windows rich-edit control writes Chinese text: every GBK byte
// escaped, some format changes, links in the reserved colours, a short table.
std::string chinesePage(size_t targetSize) {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
        "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fnil\\fcharset134 \\'ba\\'da\\'cc\\'e5;}{\\f2\\fswiss\\fcharset0 "
        "Arial;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red3\\green3\\blue253;\\red3\\green4\\blue252;}\r\n"
        "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs21 ";
    std::mt19937 rng(7);
    auto hex = [](unsigned v) {
        static const char digits[] = "0123456789abcdef";
        return std::string{'\\', '\'', digits[v >> 4], digits[v & 15]};
    };
    size_t chars = 0;
    while (rtf.size() < targetSize) {
        const unsigned lead = 0xB0 + rng() % 0x27, trail = 0xA1 + rng() % 0x5E;
        rtf += hex(lead) + hex(trail);
        ++chars;
        if (chars % 40 == 0) rtf += "\\'a3\\'ac";
        if (chars % 97 == 0) rtf += "\\b " + hex(0xB4) + hex(0xD6) + "\\b0 ";
        if (chars % 211 == 0) rtf += "\\cf2\\ul " + hex(0xB5) + hex(0xDA) + "\\cf0\\ulnone  ";
        if (chars % 150 == 0) rtf += "\\f2 Tavlo 5.5\\f0  ";
        if (chars % 300 == 0) rtf += "\\par\r\n\\pard\\fi420 ";
        if (chars % 2000 == 0)
            rtf += "\\par\r\n\\trowd\\cellx2000\\cellx4000\\pard\\intbl " + hex(0xD0) + hex(0xD5) +
                   "\\cell 25\\cell\\row\r\n\\pard ";
    }
    rtf += "\\par\r\n}\r\n";
    return rtf;
}

const std::string& page() {
    static const std::string p = chinesePage(100 * 1024);
    return p;
}

const std::string& compressedPage() {
    static const std::string c = [] {
        uLongf size = compressBound(page().size());
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(page().data()),
                  page().size(), 9);
        out.resize(size);
        return out;
    }();
    return c;
}

// The GBK text search and export use.
void BM_PlainTextExtraction(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tavlo::rtfPlainText(page()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_PlainTextExtraction);

// The exact UTF-8 text of `tdk cat --text` and the Qt layer.
void BM_PlainTextExtractionUtf8(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tavlo::rtfPlainTextUtf8(page()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_PlainTextExtractionUtf8);

void BM_ZlibInflate(benchmark::State& state) {
    std::string out(page().size(), '\0');
    for (auto _ : state) {
        uLongf size = out.size();
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(compressedPage().data()), compressedPage().size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_ZlibInflate);

void BM_LibdeflateInflate(benchmark::State& state) {
    std::string out(page().size(), '\0');
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t actual = 0;
        libdeflate_zlib_decompress(d, compressedPage().data(), compressedPage().size(), out.data(),
                                   out.size(), &actual);
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_LibdeflateInflate);

// The full model, for comparison: what the viewer pays per page.
void BM_ParseIntoModel(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tavlo::parseRtf(page()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_ParseIntoModel);

}  // namespace
