// A quality choice in the main window (the settings saved, the encoder asked, the answered size
// written back, the settings applied), with the real encoder commander answering, against writing
// the same settings files' bytes once each with QSaveFile, in the same run: target at most 1.5x and
// under 20 ms. Beside it, rebuilding the video-source list of 32 devices.

#include "OffscreenBenchApplication.h"

#include "gui/main/MainDialogCommander.h"
#include "gui/main/MainWindow.h"
#include "gui/widgets/StyledComboBox.h"

#include "capture/CaptureManager.h"
#include "h264vsofts/H264vSoftsEncoderCommander.h"
#include "settings/QuorvinSettings.h"
#include "support/root/RecordingRoot.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Answers device queries from a vector filled beforehand, so no hardware is asked and the list has
// the same length on every run.
class Devices : public CaptureManager {
public:
    void GetDeviceList(std::vector<CaptureDeviceInfo>& list) override { list = devices; }
    std::vector<CaptureDeviceInfo> devices;
};

// The root is declared first, so it is built before the two commanders that take its address and
// destroyed after them.
struct Window {
    Window() {
        auto manager = std::make_shared<Devices>();
        for (int i = 0; i < 32; ++i) {
            CaptureDeviceInfo device;
            // Names run against the paths: i = 0 gives "Camera 31" on /dev/video0. Every fourth
            // device is certified (8 of 32) and four others (1, 9, 17, 25) are capture cards, so
            // no device is both.
            device.name = "Camera " + std::to_string(31 - i);
            device.devicePath = "/dev/video" + std::to_string(i);
            device.certified = i % 4 == 0;
            device.isCaptureCard = i % 8 == 1;
            manager->devices.push_back(device);
        }
        root.setCaptureManager(manager);
        root.addCommandTarget(&encoder);
        root.addCommandTarget(&dialog);
        dialog.initialize();
    }
    // The destructor's body runs while the members still exist, so the root lets go of both
    // commanders before they are destroyed.
    ~Window() {
        root.removeCommandTarget(&dialog);
        root.removeCommandTarget(&encoder);
    }
    RecordingRoot root;
    H264vSoftsEncoderCommander encoder{&root, "H264vSoftsEncoderCommander"};
    MainDialogCommander dialog{&root, "MainDialogCommander"};
};

// Benchmarks are registered as plain functions before main runs, so they reach the window through
// this pointer; it is set only while main's Window lives.
Window* g_window = nullptr;

void BM_QualityChoice(benchmark::State& state) {
    QComboBox& quality = *g_window->dialog.mainWindow()->comboQuality;
    const int rows[] = {quality.findData(int(settings::LEVEL_MEDIUM_MOBILE)),
                        quality.findData(int(settings::LEVEL_NORMAL))};
    int next = 0;
    for (auto _ : state) {
        // The handler is called directly with a row, and the row alternates so that each pass asks
        // for the other level than the pass before.
        g_window->dialog.oncomboQualityActivated(rows[next]);
        next ^= 1;
    }
}

// The yardstick: the settings files' bytes, each written once with QSaveFile.
void BM_QSaveFileSameBytes(benchmark::State& state) {
    // Saving first puts current files in the folder. They are read into memory before the timed
    // loop, so only the writing is measured.
    g_window->root.settings().Save();
    const QDir folder(QString::fromStdString(g_window->root.folder()));
    std::vector<std::pair<QString, QByteArray>> files;
    for (const QString& name : folder.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.emplace_back(name, file.readAll());
    }
    QTemporaryDir target;
    for (auto _ : state) {
        for (const auto& [name, bytes] : files) {
            QSaveFile out(target.filePath(name));
            // commit() moves the finished temporary file onto its name: the first pass creates the
            // files, later passes replace them.
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                state.SkipWithError("QSaveFile failed");
        }
    }
    state.counters["files"] = double(files.size());
}

void BM_UpdateVideoSourceCombo32(benchmark::State& state) {
    for (auto _ : state)
        g_window->dialog.UpdateVideoSourceCombo();
}

BENCHMARK(BM_QualityChoice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QSaveFileSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateVideoSourceCombo32)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The adjusted time comes in the benchmark's own unit and is stored as nanoseconds: 12.5
        // ms becomes 12,500,000 and 40 us becomes 40,000. Anything but milliseconds is taken as
        // microseconds, so a benchmark in another unit needs its own factor.
        for (const Run& run : runs)
            m_ns[run.benchmark_name()] =
                run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1e6 : 1e3);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // The keys must equal the reported names, to which options such as MinTime add a suffix. A
        // benchmark filtered out reads as 0, and the ratio is then guarded against division by
        // zero.
        const double ours = m_ns["BM_QualityChoice"];
        const double theirs = m_ns["BM_QSaveFileSameBytes"];
        std::printf("quality choice: %.2f ms against %.2f ms, ratio %.2fx (target <= 1.50x and < 20 ms)\n",
                    ours / 1e6, theirs / 1e6, theirs > 0 ? ours / theirs : 0.0);
        std::printf("video-source list of 32 devices: %.1f us\n", m_ns["BM_UpdateVideoSourceCombo32"] / 1e3);
    }

private:
    std::map<std::string, double> m_ns;
};

} // namespace

int main(int argc, char** argv) {
    // QApplication takes its own options out of argv first; what the benchmark library then leaves
    // over is reported as unrecognized.
    OffscreenBenchApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        // The inner scope destroys the window and its widgets while the application still exists.
        Window window;
        g_window = &window;
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        g_window = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
