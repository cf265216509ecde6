#pragma once
// The console report, remembering the CPU and clock time per iteration of
// every benchmark, so a program can print the ratios its targets are stated
// in after the run. Names are kept without the "/real_time" suffix.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavlo::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            std::string name = r.benchmark_name();
            if (const auto at = name.find("/real_time"); at != std::string::npos) name.erase(at);
            cpuTimes[name] = r.GetAdjustedCPUTime();
            realTimes[name] = r.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> cpuTimes;
    std::map<std::string, double> realTimes;
};

// first / second of `times`. Nothing is printed when either is missing.
inline std::optional<double> ratioOf(const std::map<std::string, double>& times, const std::string& first,
                                     const std::string& second) {
    const auto a = times.find(first), b = times.find(second);
    if (a == times.end() || b == times.end() || b->second <= 0) return std::nullopt;
    return a->second / b->second;
}

// "label   1.23x  (target >= 0.7x: met)"; a target of 0 prints the ratio alone.
inline void printRatio(const std::map<std::string, double>& times, const char* label, const std::string& first,
                       const std::string& second, double target = 0, bool atMost = false) {
    const auto ratio = ratioOf(times, first, second);
    if (!ratio) return;
    if (target <= 0) {
        std::printf("%-62s %6.2fx\n", label, *ratio);
        return;
    }
    const bool met = atMost ? *ratio <= target : *ratio >= target;
    std::printf("%-62s %6.2fx  (target %s %.1fx: %s)\n", label, *ratio, atMost ? "<=" : ">=", target,
                met ? "met" : "NOT met");
}

}  // namespace tavlo::bench
