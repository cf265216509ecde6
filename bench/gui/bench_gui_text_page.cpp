// Opening a 50 MB text page in the real main window (offscreen, editing
// installed): the time until the first screen is shown, and the longest
// stretch the event loop is kept busy until the whole page is in the editor.
// Targets: first screen within 0.5 s; no stall longer than 100 ms. The page
// is stored as plain text (a text file imported) or as RTF.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <algorithm>
#include <map>
#include <memory>

#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "rich_text_bridge.h"
#include "shell/window_harness.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "window_bench.h"

namespace tavlo {
namespace {

// TAVLO_BENCH_PAGE_MB overrides the page size (a quick run).
size_t pageBytes() {
    const int mb = qEnvironmentVariableIntValue("TAVLO_BENCH_PAGE_MB");
    return size_t(mb > 0 ? mb : 50) << 20;
}

std::string longText(size_t bytes) {
    const std::string line =
        utf8ToGbk("这是一段用于测试打开很长的文本页面的中文正文，包含标点和数字 12345。\r\n");
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes) text += line;
    return text;
}

// A window with a short page (entry 0) and the long page (entry 1).
struct Fixture {
    QTemporaryDir root;
    test::FakeDesktop desktop;
    std::unique_ptr<TForm1> window;

    explicit Fixture(bool plain) {
        test::DocumentSpec spec;
        test::EntrySpec first;
        first.name = "短页";
        const std::string shortRtf = test::richEditRtf(utf8ToGbk("短页"));
        first.page.assign(shortRtf.begin(), shortRtf.end());
        spec.entries.push_back(first);
        test::EntrySpec big;
        big.name = "长页";
        if (plain) {
            const std::string text = longText(pageBytes());
            big.plainText = true;
            big.page.assign(text.begin(), text.end());
        } else {
            // Each GBK byte is written \'xx: a quarter of the text makes the page's size.
            const std::string rtf = test::richEditRtf(longText(pageBytes() / 4));
            big.page.assign(rtf.begin(), rtf.end());
        }
        spec.entries.push_back(std::move(big));
        const QString path = root.filePath(QStringLiteral("bench.tdk"));
        writeFile(pathFromUtf8(path.toStdString()), test::buildDocument(spec));
        window =
            std::make_unique<TForm1>(PlatformPaths::under(pathFromUtf8(root.filePath("home").toStdString())),
                                     desktop.services());
        installEditing(*window, desktop.prompts, desktop.shell);
        window->resize(1000, 700);
        window->show();
        bool opened = false;
        QObject::connect(window.get(), &TForm1::documentOpened, [&] { opened = true; });
        window->openFile(path);
        test::waitUntil([&] { return opened; }, 120000);
    }
};

std::map<bool, std::unique_ptr<Fixture>>& fixtures() {
    static std::map<bool, std::unique_ptr<Fixture>> made;
    return made;
}

Fixture& fixture(bool plain) {
    auto& f = fixtures()[plain];
    if (!f) f = std::make_unique<Fixture>(plain);
    return *f;
}

// One iteration: the long page is selected (the time until the window
// paints it is the first screen), then the event loop runs until the page
// is whole; the longest single pass of the loop is the longest stall.
void BM_OpenLongTextPage(benchmark::State& state) {
    const bool plain = state.range(0) != 0;
    Fixture& f = fixture(plain);
    if (!f.window->document()) {
        state.SkipWithError("document did not open");
        return;
    }
    QTextEdit* edit = f.window->richEdit();
    double firstScreen = 0;
    double longestStall = 0;
    double whole = 0;
    for (auto _ : state) {
        f.window->selectEntry(0);
        while (textPageLoading(edit)) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        f.window->selectEntry(1);
        edit->viewport()->repaint();
        const double shown = clock.nsecsElapsed() / 1e9;
        firstScreen = std::max(firstScreen, shown);
        double stall = shown;
        while (textPageLoading(edit)) {
            QElapsedTimer pass;
            pass.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            stall = std::max(stall, pass.nsecsElapsed() / 1e9);
        }
        whole = std::max(whole, clock.nsecsElapsed() / 1e9);
        longestStall = std::max(longestStall, stall);
        if (!edit->toPlainText().endsWith(QStringLiteral("12345。\n")) &&
            !edit->toPlainText().endsWith(QStringLiteral("12345。")))
            state.SkipWithError("the page is not whole");
    }
    state.counters["first_screen_s"] = firstScreen;
    state.counters["longest_stall_s"] = longestStall;
    state.counters["whole_page_s"] = whole;
    state.SetLabel(plain ? "plain text" : "RTF");
}
BENCHMARK(BM_OpenLongTextPage)->Arg(1)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

void closeBenchWindows() {
    fixtures().clear();
}
}  // namespace tavlo

int main(int argc, char** argv) { return tavlo::runWindowBenchmarks(argc, argv, tavlo::closeBenchWindows); }
