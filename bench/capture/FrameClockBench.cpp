// The frame clock's pacing under a per-tick load of 30-60 % of the period, against two yardsticks:
// a loop that sleeps one period after its work, and a plain absolute-deadline loop that restarts its
// deadline every cycle without correcting lateness. Each run lasts OSTRIVANE_CLOCK_BENCH_SECONDS
// (60 by default). Counters: long-run rate error in percent, p50 and p99 of the tick period in ms.

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "Control/WaitableTimer.h"
#include "capture/FrameGrabberCommander.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

double nowMs() {
    return double(monotonicNanoseconds()) / 1e6;
}

// An unset variable gives 60 s. Text that atof cannot read gives 0, which the lower bound raises
// to 1 s, as it does any shorter or negative time.
double runSeconds() {
    const char* value = std::getenv("OSTRIVANE_CLOCK_BENCH_SECONDS");
    return value ? std::max(1.0, std::atof(value)) : 60.0;
}

// Busy work for the given time, as a source chain spends it.
void spin(double ms) {
    const double until = nowMs() + ms;
    // Polling the clock keeps the thread busy instead of giving up the processor as a sleep would.
    // The limit is elapsed time, so time spent preempted counts towards the load.
    while (nowMs() < until) {
    }
}

// Draws loads from 30 % up to 60 % of the period: at 25 fps, 12 to 24 ms of 40. The fixed seed
// makes a new instance repeat the same sequence, so the clock and both yardsticks face the same
// loads.
class LoadDraw {
public:
    explicit LoadDraw(double periodMs) : m_period(periodMs), m_share(0.3, 0.6) {}
    double next() { return m_period * m_share(m_random); }

private:
    double m_period;
    std::mt19937 m_random{12345};
    std::uniform_real_distribution<double> m_share;
};

void report(benchmark::State& state, std::vector<double> ticks, double fps) {
    if (ticks.size() < 3) {
        state.SkipWithError("too few ticks");
        return;
    }
    // n ticks enclose n - 1 periods: 1501 ticks spanning 60000 ms give 25 fps. Using only the
    // first and last tick measures long-run drift, which the percentiles of single periods do not
    // show.
    const double measured = double(ticks.size() - 1) * 1000.0 / (ticks.back() - ticks.front());
    std::vector<double> periods;
    for (size_t i = 1; i < ticks.size(); ++i)
        periods.push_back(ticks[i] - ticks[i - 1]);
    std::sort(periods.begin(), periods.end());
    state.counters["rate_error_pct"] = std::abs(measured - fps) * 100.0 / fps;
    state.counters["p50_ms"] = periods[periods.size() / 2];
    // The index stays below the size for any non-empty list; with 200 periods it is 198.
    state.counters["p99_ms"] = periods[periods.size() * 99 / 100];
    state.counters["ticks"] = double(ticks.size());
}

class BenchRoot : public CommandTarget, public RootServices {
public:
    BenchRoot() : CommandTarget(this, "GlobalCommander") {}
    // Runs the one accepted command at once on the calling thread. Other commands are dropped,
    // destroyed unexecuted with the pointer.
    void execCommandInQtThread(std::unique_ptr<Command> command) override {
        if (command->type() == StartBroadcastFinishedCmd::kTypeId)
            execCommand(command.get());
    }
    int globalIntSetting(const std::string&, int defaultValue) override { return defaultValue; }
    bool globalBoolSetting(const std::string&, bool) override { return false; }
    std::string levelName(int) override { return {}; }
};

// Stands at the clock's output, noting when a tick arrives and then spending the load inside the
// receiving call. It owns the packets it receives and deletes them, whatever their code.
class LoadedSink : public CommandTarget {
public:
    explicit LoadedSink(double periodMs) : CommandTarget(nullptr, "SourceCommander"), m_load(periodMs) {}
    void ReceiveCommandPacket(Packet* packet, int) override {
        if (static_cast<CommandPacket*>(packet)->code == CommandPacket::FrameTick) {
            {
                // The lock covers only the append, so a call to ticks() need not wait out the
                // load. The time is taken before the load, so periods run from arrival to arrival.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_ticks.push_back(nowMs());
            }
            spin(m_load.next());
        }
        delete packet;
    }
    std::vector<double> ticks() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ticks;
    }

private:
    LoadDraw m_load;
    std::mutex m_mutex;
    std::vector<double> m_ticks;
};

void FrameClock(benchmark::State& state) {
    // The argument is an integer, so 29970 stands for 29.97 fps.
    const double fps = double(state.range(0)) / 1000.0;
    for (auto _ : state) {
        // Locals are destroyed in reverse order, so the clock goes before the sink and root it is
        // connected to.
        BenchRoot root;
        LoadedSink sink(1000.0 / fps);
        FrameGrabberCommander clock(&root, "FrameGrabberCommander");
        clock.setStartSource([fps] {
            FrameClockStart start;
            start.fps = fps;
            start.deviceFps = fps;
            return start;
        });
        root.addCommandTarget(&clock);
        root.ConnectTo(clock, 0, 0);
        clock.ConnectTo(sink, 0, 9);
        clock.initialize();
        root.SendPacket(new CommandPacket(CommandPacket::Start), 0);
        std::this_thread::sleep_for(std::chrono::duration<double>(runSeconds()));
        root.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
        // The clock is stopped and its thread ended before the links are taken down and the ticks
        // are read.
        clock.TerminateThread(false);
        root.Disconnect(0);
        root.removeCommandTarget(&clock);
        report(state, sink.ticks(), fps);
    }
}

void SleepAfterWork(benchmark::State& state) {
    const double fps = double(state.range(0)) / 1000.0;
    const double period = 1000.0 / fps;
    for (auto _ : state) {
        LoadDraw load(period);
        std::vector<double> ticks;
        const double end = nowMs() + runSeconds() * 1000.0;
        while (nowMs() < end) {
            ticks.push_back(nowMs());
            spin(load.next());
            // The sleep comes on top of the work, so a cycle takes at least 1.3 to 1.6 periods: at
            // 25 fps, 52 to 64 ms instead of 40.
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(period));
        }
        report(state, ticks, fps);
    }
}

void PlainDeadline(benchmark::State& state) {
    const double fps = double(state.range(0)) / 1000.0;
    const double period = 1000.0 / fps;
    for (auto _ : state) {
        LoadDraw load(period);
        WaitableTimer timer;
        std::vector<double> ticks;
        const double end = nowMs() + runSeconds() * 1000.0;
        while (nowMs() < end) {
            // Started before the work, the timer lets the load run inside the period. A late
            // wake-up delays the next start, so lateness adds up over the run.
            timer.Start(period);
            ticks.push_back(nowMs());
            spin(load.next());
            timer.Wait();
        }
        report(state, ticks, fps);
    }
}

// Rates in thousandths of a frame per second.
void rates(benchmark::internal::Benchmark* bench) {
    for (int rate : {25000, 29970, 30000, 60000})
        bench->Arg(rate);
    // One iteration is a whole timed run, so four rates over three benchmarks take about 12
    // minutes by default.
    bench->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

} // namespace

BENCHMARK(FrameClock)->Apply(rates);
BENCHMARK(SleepAfterWork)->Apply(rates);
BENCHMARK(PlainDeadline)->Apply(rates);
BENCHMARK_MAIN();
