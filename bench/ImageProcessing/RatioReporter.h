#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Console output as usual, then one table per benchmark family and size: megapixels per second
// of every variant and its ratio to the first (plain) variant and to the yardsticks.
// Benchmark names are "<family>/<variant>/<size>".
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Row {
        std::string family, size;
        std::vector<std::pair<std::string, double>> rates; // variant, Mpix/s, in run order
    };
    std::vector<Row> rows_;
};
