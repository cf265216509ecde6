// Selecting entries in the real main window (offscreen). Showing a page must
// not cost work proportional to the document: the 10002-entry document
// should select as fast as the 100-entry one (target: 2 ms of CPU up to the
// page shown). Switching between two 100 KB rich-text pages is compared with
// loading them into the editor directly. One tree edit and its undo in the
// 10002-entry document update the tree without rebuilding it (target: 1 ms
// each, the controller, the model and the view together).

#include <QApplication>
#include <QTemporaryDir>
#include <QTextEdit>
#include <map>
#include <memory>

#include "common/file_io.h"
#include "common/gbk.h"
#include "rich_text_bridge.h"
#include "shell/window_harness.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "window_bench.h"

namespace tavlo {
namespace {

std::string pageText(size_t i, size_t bytes) {
    std::string text = utf8ToGbk("第" + std::to_string(i) + "页 中文正文。");
    while (text.size() < bytes) text += utf8ToGbk("这是一段用于测试的中文正文，包含标点和数字 12345。\n");
    return text;
}

// A window with an open document of `count` rich-text entries, some nested.
struct Fixture {
    QTemporaryDir root;
    test::FakeDesktop desktop;
    std::unique_ptr<TForm1> window;

    Fixture(size_t count, size_t pageBytes) {
        test::DocumentSpec spec;
        for (size_t i = 0; i < count; ++i) {
            test::EntrySpec e;
            e.name = "目录 " + std::to_string(i);
            e.depth = (i % 10 == 0) ? 0 : 1;
            e.page = Bytes(0);
            const std::string rtf = test::richEditRtf(pageText(i, pageBytes));
            e.page.assign(rtf.begin(), rtf.end());
            spec.entries.push_back(std::move(e));
        }
        const QString path = root.filePath(QStringLiteral("bench.tdk"));
        writeFile(pathFromUtf8(path.toStdString()), test::buildDocument(spec));
        window = std::make_unique<TForm1>(PlatformPaths::under(pathFromUtf8(root.filePath("home").toStdString())),
                                          desktop.services());
        window->resize(1000, 700);
        window->show();
        bool opened = false;
        QObject::connect(window.get(), &TForm1::documentOpened, [&] { opened = true; });
        window->openFile(path);
        test::waitUntil([&] { return opened; }, 120000);
    }
};

// Windows made once per size and closed before the application ends (a window
// outliving QApplication crashes on exit).
std::map<std::pair<size_t, size_t>, std::unique_ptr<Fixture>>& fixtures() {
    static std::map<std::pair<size_t, size_t>, std::unique_ptr<Fixture>> made;
    return made;
}

Fixture& fixture(size_t count, size_t pageBytes) {
    auto& f = fixtures()[{count, pageBytes}];
    if (!f) f = std::make_unique<Fixture>(count, pageBytes);
    return *f;
}

void BM_SelectEntry(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    Fixture& f = fixture(count, 2000);
    if (!f.window->document()) {
        state.SkipWithError("document did not open");
        return;
    }
    // Entries far apart, so nothing near the current one is favoured.
    const int a = static_cast<int>(count / 3), b = static_cast<int>(count - 1);
    int i = 0;
    for (auto _ : state) {
        f.window->selectEntry((i++ & 1) ? a : b);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SelectEntry)->Arg(100)->Arg(10002)->Unit(benchmark::kMicrosecond);

// One edit and its undo through the controller, the catalogue model and the
// expanded tree view of the window, events processed (the time is two tree
// updates).
void BM_TreeEditAndUndo(benchmark::State& state) {
    // One below the limit, so an entry can still be added.
    Fixture& f = fixture(10001, 2000);
    if (!f.window->document()) {
        state.SkipWithError("document did not open");
        return;
    }
    DocumentController& d = f.window->controller();
    // The tree as opened (the top level open), or every entry open.
    if (state.range(1))
        f.window->tree()->expandAll();
    else
        f.window->tree()->collapseAll();
    const size_t middle = 5001;
    const CatalogueEntry record = newEntryRecord({});
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0:
                // The entry shown stays current: the tree alone changes.
                d.edit("bench", {}, [&](DocumentSession& s) { s.catalogue().myaddml(middle, AddMode::Before, "bench", record); });
                break;
            case 1:
                d.deleteEntry(middle);
                break;
            case 2:
                // A drag that keeps the current entry (the moved one would
                // become current and show its page).
                d.edit("bench", {}, [&](DocumentSession& s) { s.catalogue().Treemove(middle, 10, AttachMode::Before); });
                break;
        }
        QCoreApplication::processEvents();
        d.undo();
        QCoreApplication::processEvents();
    }
    state.SetLabel(std::string(state.range(0) == 0 ? "insert+undo" : state.range(0) == 1 ? "delete+undo" : "move+undo") +
                   (state.range(1) ? ", all open" : ", as opened"));
}
BENCHMARK(BM_TreeEditAndUndo)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

constexpr size_t kLargePage = 100 * 1024;

void BM_SwitchLargeRichTextPages(benchmark::State& state) {
    Fixture& f = fixture(2, kLargePage);
    if (!f.window->document()) {
        state.SkipWithError("document did not open");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        f.window->selectEntry(i++ & 1);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SwitchLargeRichTextPages)->Unit(benchmark::kMillisecond);

// The engine alone: the same two pages loaded straight into an editor.
void BM_EngineLoadLargeRichTextPages(benchmark::State& state) {
    QByteArray pages[2];
    for (size_t i = 0; i < 2; ++i)
        pages[i] = QByteArray::fromStdString(test::richEditRtf(pageText(i, kLargePage)));
    QTextEdit edit;
    edit.resize(800, 600);
    edit.show();
    int i = 0;
    for (auto _ : state) {
        loadRichTextPage(&edit, pages[i++ & 1]);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EngineLoadLargeRichTextPages)->Unit(benchmark::kMillisecond);

}  // namespace

void closeBenchWindows() { fixtures().clear(); }
}  // namespace tavlo

int main(int argc, char** argv) { return tavlo::runWindowBenchmarks(argc, argv, tavlo::closeBenchWindows); }
