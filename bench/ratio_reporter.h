#pragma once

// The console's report, then every case's time beside the baseline's from the
// same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints one case: its time in milliseconds and its ratio to the baseline (0 without one).
    using Row = std::function<void(const std::string& name, double ms, double ratio)>;

    RatioReporter(std::string baseline, std::string title, Row row)
        : _baseline(std::move(baseline)), _title(std::move(title)), _row(std::move(row)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            _ms[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double base = _ms.count(_baseline) ? _ms.at(_baseline) : 0;
        std::printf("\n%s\n", _title.c_str());
        for (const auto& [name, ms] : _ms)
            _row(name, ms, base > 0 ? ms / base : 0.0);
    }

private:
    std::string _baseline;
    std::string _title;
    Row _row;
    std::map<std::string, double> _ms;
};

} // namespace benchsupport
