#include "BenchRun.h"

#include "support/peers/ServiceStandIn.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(const std::function<void(BenchTimes&)>& summary) : m_summary(summary) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // A repeated name overwrites the earlier time, so the last repetition counts.
        for (const Run& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");
        m_summary(m_times);
    }

private:
    // Only a reference: the caller's function must outlive the reporter.
    const std::function<void(BenchTimes&)>& m_summary;
    BenchTimes m_times;
};

} // namespace

int runBenchmarks(int argc, char** argv, const std::function<void(BenchTimes&)>& summary) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter(summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

ServiceStandIn* benchStandIn() {
    // A failed start is kept as null and not tried again.
    static std::unique_ptr<ServiceStandIn> service = [] {
        auto s = std::make_unique<ServiceStandIn>();
        if (!s->start()) {
            std::fprintf(stderr, "service stand-in: %s\n", s->error().c_str());
            return std::unique_ptr<ServiceStandIn>();
        }
        return s;
    }();
    return service.get();
}
