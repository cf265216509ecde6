// Loading a 1 MB rich-text page into a QTextDocument through the rich-text
// engine, against QTextDocument::setHtml on the same content as HTML.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>
#include <random>
#include <string>

#include "text_document_conversion.h"

namespace {

// Returns the RTF escape of one byte as lowercase hex, so 0xB4 gives \'b4; v must be below 256.
std::string hex(unsigned v) {
    static const char digits[] = "0123456789abcdef";
    return std::string{'\\', '\'', digits[v >> 4], digits[v & 15]};
}

// A long Chinese page in rich-edit style with format changes every few words.
std::string megabytePage() {
    // Code page 936 and charset-134 fonts make the escaped byte pairs below read as GBK text.
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
        "{\\f1\\fnil\\fcharset134 \\'ba\\'da\\'cc\\'e5;}{\\f2\\fswiss\\fcharset0 Arial;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red3\\green3\\blue253;}\\viewkind4\\uc1\\pard\\f0\\fs21 ";
    std::mt19937 rng(11);
    size_t chars = 0;
    while (rtf.size() < 1024 * 1024) {
        // Each character is one lead and one trail byte: 0xB0 + 0..0x26 gives leads 0xB0..0xD6,
        // 0xA1 + 0..0x5D gives trails 0xA1..0xFE, eight RTF bytes per character.
        rtf += hex(0xB0 + rng() % 0x27) + hex(0xA1 + rng() % 0x5E);
        ++chars;
        // When a count divides by several periods, such as 97 and 211, every matching change is
        // appended in order.
        if (chars % 97 == 0) rtf += "\\b " + hex(0xB4) + hex(0xD6) + "\\b0 ";
        if (chars % 211 == 0) rtf += "\\cf2\\ul " + hex(0xB5) + hex(0xDA) + "\\cf0\\ulnone  ";
        if (chars % 150 == 0) rtf += "\\f2\\fs24 Tavlo\\f0\\fs21  ";
        if (chars % 400 == 0) rtf += "\\par\r\n\\pard\\fi420\\sa60 ";
    }
    return rtf + "\\par}";
}

// Built on first call and shared by both benchmarks.
const std::string& page() {
    static const std::string p = megabytePage();
    return p;
}

void BM_LoadRtfIntoTextDocument(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh document each pass, so each load starts empty and its teardown is timed too.
        QTextDocument doc;
        tavlo::loadRtf(&doc, page());
        benchmark::DoNotOptimize(doc.characterCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_LoadRtfIntoTextDocument)->Unit(benchmark::kMillisecond);

void BM_SetHtmlOfTheSamePage(benchmark::State& state) {
    // The equivalent HTML is what Qt itself writes for the loaded page.
    QTextDocument source;
    tavlo::loadRtf(&source, page());
    // The HTML is produced once, outside the timed loop.
    const QString html = source.toHtml();
    for (auto _ : state) {
        QTextDocument doc;
        doc.setHtml(html);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    // Throughput is measured against the RTF size so both rows compare; html_bytes reports the
    // HTML's own size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
    state.counters["html_bytes"] = static_cast<double>(html.toUtf8().size());
}
BENCHMARK(BM_SetHtmlOfTheSamePage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is used only when no platform is set.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
