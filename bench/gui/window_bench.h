#pragma once
// What the window benchmarks share: main() runs them offscreen and closes
// their windows before the application ends (a window outliving
// QApplication crashes on exit).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <functional>

namespace tavlo {

inline int runWindowBenchmarks(int argc, char** argv, const std::function<void()>& closeWindows) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closeWindows();
    return 0;
}

}  // namespace tavlo
