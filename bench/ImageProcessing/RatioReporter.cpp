/*
 * Prints the usual console lines while collecting the Mpix/s counter of the runs into rows keyed
 * by family and size, then prints those rows as a table. ReportRuns fills rows_ as results arrive
 * and Finalize reads it at the end, so run order decides which variant is the base.
 */
#include "RatioReporter.h"

#include <algorithm>
#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        const std::string name = run.benchmark_name();
        // "bilinear/sse2/1080p_to_720p" splits into family, variant and size; names with fewer
        // than two slashes are left out of the table.
        const size_t first = name.find('/'), second = name.find('/', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        const std::string family = name.substr(0, first);
        const std::string variant = name.substr(first + 1, second - first - 1);
        std::string size = name.substr(second + 1);
        // Cuts off whatever the library appends after the size, which would otherwise split a row.
        size = size.substr(0, size.find('/'));
        const auto it = run.counters.find("Mpix/s");
        if (it == run.counters.end()) {
            continue;
        }
        auto row = std::find_if(rows_.begin(), rows_.end(),
                                [&](const Row& r) { return r.family == family && r.size == size; });
        if (row == rows_.end()) {
            rows_.push_back({family, size, {}});
            row = rows_.end() - 1;
        }
        row->rates.emplace_back(variant, it->second.value);
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::printf("\n%-26s %-10s %s\n", "family", "size", "Mpix/s per variant (ratio to the first)");
    for (const Row& row : rows_) {
        std::printf("%-26s %-10s", row.family.c_str(), row.size.c_str());
        // With a base of 400, a rate of 1000 prints as 2.50x; a base of zero prints 0.00x instead
        // of dividing by it.
        const double base = row.rates.empty() ? 0 : row.rates.front().second;
        for (const auto& [variant, rate] : row.rates) {
            std::printf("  %s %.0f (%.2fx)", variant.c_str(), rate, base > 0 ? rate / base : 0.0);
        }
        std::printf("\n");
    }
}
