// A batch import of 500 mixed files (text, RTF, web pages, pictures, PDF)
// from the real main window's menu (offscreen), then the exports of the
// 501-entry document from the menu (text and EPUB). The files are read,
// stored and written off the GUI thread; what stays on it (preparing, adding
// the 500 entries, showing the last page) must never hold the event loop
// long: target, no stall over 100 ms. Reported as the counter max_stall_ms,
// the longest gap between two turns of a 1 ms timer while the command runs.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "common/file_io.h"
#include "common/gbk.h"
#include "shell/gui_fakes.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "transfer_setup.h"
#include "window_bench.h"

namespace tavlo {
namespace {

constexpr int kFiles = 500;

class FolderPrompts : public test::FakePrompts {
public:
    QString folder;
    QString existingFolder(const QString&, const QString&) override { return folder; }
};

void write(const fs::path& file, const std::string& bytes) {
    writeFile(file, Bytes(bytes.begin(), bytes.end()));
}

std::string text(int i) {
    std::string t = utf8ToGbk("第" + std::to_string(i) + "篇\r\n");
    while (t.size() < 8000) t += utf8ToGbk("这是一段用于测试导入的中文正文，包含标点和数字 12345。\r\n");
    return t;
}

// 500 files of five kinds, about 8 KB each.
void makeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d", i);
        const fs::path base = folder / name;
        switch (i % 5) {
            case 0:
                write(base.string() + ".txt", text(i));
                break;
            case 1:
                write(base.string() + ".rtf", test::richEditRtf(text(i)));
                break;
            case 2:
                write(base.string() + ".htm",
                      "<html><head><meta charset=\"gbk\"></head><body><p>" + text(i) + "</p></body></html>");
                break;
            case 3:
                write(base.string() + ".jpg", "\xff\xd8\xff\xe0" + std::string(8000, static_cast<char>(i)));
                break;
            case 4:
                write(base.string() + ".pdf", "%PDF-1.4\n" + std::string(8000, 'x'));
                break;
        }
    }
}

struct Fixture {
    QTemporaryDir root;
    FolderPrompts prompts;
    test::FakeShell shell;
    test::FakeOffice office;
    test::FakeMedia media;
    std::unique_ptr<TForm1> window;

    Fixture() {
        const fs::path dir = pathFromUtf8(root.path().toStdString());
        makeFolder(dir / "files");
        prompts.folder = QString::fromStdString(pathToUtf8(dir / "files"));
        test::DocumentSpec spec;
        test::EntrySpec e;
        e.name = "开始";
        const std::string rtf = test::richEditRtf(utf8ToGbk("开始"));
        e.page.assign(rtf.begin(), rtf.end());
        spec.entries.push_back(e);
        writeFile(dir / "bench.tdk", test::buildDocument(spec));
        window = std::make_unique<TForm1>(PlatformPaths::under(dir / "home"),
                                          TForm1::Services{&prompts, &shell, &office, &media});
        installTransfer(*window, prompts);
        window->settings().setImportedWordWithoutSearch(true);
        window->resize(1000, 700);
        window->show();
        bool opened = false;
        QObject::connect(window.get(), &TForm1::documentOpened, [&] { opened = true; });
        window->openFile(QString::fromStdString(pathToUtf8(dir / "bench.tdk")));
        test::waitUntil([&] { return opened; }, 60000);
    }
};

std::unique_ptr<Fixture>& fixture() {
    static std::unique_ptr<Fixture> made;
    if (!made) made = std::make_unique<Fixture>();
    return made;
}

// The longest gap in ms between two turns of a 1 ms timer while the command
// runs (it is started from the event loop, as a menu click is).
qint64 longestStall(QAction* command) {
    bool done = false;
    qint64 longest = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    QTimer::singleShot(5, [&] {
        command->trigger();
        done = true;
    });
    test::waitUntil([&] { return done; }, 600000);
    // The last turns after the command returned count too.
    test::waitUntil([] { return false; }, 20);
    ticker.stop();
    return longest;
}

void BM_ImportFolderFromMenu(benchmark::State& state) {
    Fixture& f = *fixture();
    if (!f.window->document()) {
        state.SkipWithError("document did not open");
        return;
    }
    QAction* import = f.window->actions().action(act::FileImportFolder);
    double worst = 0;
    for (auto _ : state) {
        worst = std::max(worst, static_cast<double>(longestStall(import)));
        state.PauseTiming();
        if (f.window->controller().entryCount() != kFiles + 1)
            state.SkipWithError("not every file was imported");
        f.window->controller().undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["max_stall_ms"] = worst;
}
BENCHMARK(BM_ImportFolderFromMenu)->Iterations(3)->Unit(benchmark::kMillisecond);

// Exporting the 501-entry document: 0 as text ("导成文本文件"), 1 as an EPUB book.
void BM_ExportFromMenu(benchmark::State& state) {
    Fixture& f = *fixture();
    if (!f.window->document()) {
        state.SkipWithError("document did not open");
        return;
    }
    if (f.window->controller().entryCount() == 1) longestStall(f.window->actions().action(act::FileImportFolder));
    const bool epub = state.range(0) == 1;
    QAction* command = f.window->actions().action(epub ? act::FileExportEpub : act::FileExportText);
    const QDir out(f.root.path());
    double worst = 0;
    int n = 0;
    for (auto _ : state) {
        const QString target = out.filePath(QStringLiteral("export-%1.%2").arg(n++).arg(epub ? "epub" : "txt"));
        f.prompts.fileNames = {target};
        worst = std::max(worst, static_cast<double>(longestStall(command)));
        if (!QFileInfo(target).size()) state.SkipWithError("nothing was exported");
    }
    state.counters["max_stall_ms"] = worst;
    state.SetLabel(epub ? "EPUB" : "text");
}
BENCHMARK(BM_ExportFromMenu)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

void closeBenchWindows() {
    fixture().reset();
}
}  // namespace tavlo

int main(int argc, char** argv) { return tavlo::runWindowBenchmarks(argc, argv, tavlo::closeBenchWindows); }
