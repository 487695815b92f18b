// A preferences save on a single level against its floor: SaveControls (every control written, the
// settings files saved, the encoders asked and the stages told through a tree of the root's size)
// against one pugixml save_file of each of the same settings documents (aim: at most 2.5 times).
// Two saves: one where the user changed nothing, and one after the user changed the bitrate and a
// check box, which writes the level's file and the global file.
#include "gui/preferences/SettingsCommander.h"
#include "gui/preferences/SettingsWindow.h"

#include "gui/widgets/CheckBox.h"
#include "gui/widgets/ToolkitFonts.h"

#include "Control/SinkCommander.h"
#include "support/root/RecordingRoot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

// About as many commanders as the program's root holds.
constexpr int kTreeSize = 80;

struct Bench {
    Bench() {
        root.addCommandTarget(&commander);
        for (int i = 0; i < kTreeSize; ++i) {
            sinks.push_back(std::make_unique<SinkCommander>(&root, "Sink"));
            root.addCommandTarget(sinks.back().get());
        }
        commander.setMonitorCounter([] { return 1; });
        commander.initialize();
        const QDir folder(QString::fromStdString(root.folder()));
        for (const QString& name : folder.entryList({QStringLiteral("*.xml")}, QDir::Files))
            paths.push_back(folder.filePath(name).toStdString());
    }
    ~Bench() {
        for (auto& sink : sinks)
            root.removeCommandTarget(sink.get());
        root.removeCommandTarget(&commander);
    }

    RecordingRoot root;
    SettingsCommander commander{&root, "SettingsCommander"};
    std::vector<std::unique_ptr<SinkCommander>> sinks;
    std::vector<std::string> paths;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    installToolkitFonts();
    auto bench = std::make_unique<Bench>();

    std::vector<pugi::xml_document> documents(bench->paths.size());
    for (size_t i = 0; i < documents.size(); ++i)
        documents[i].load_file(bench->paths[i].c_str());
    benchmark::RegisterBenchmark("save/pugixml_save_file_each", [&](benchmark::State& state) {
        for (auto _ : state) {
            for (size_t i = 0; i < documents.size(); ++i)
                benchmark::DoNotOptimize(documents[i].save_file(bench->paths[i].c_str()));
        }
    })->Unit(benchmark::kMillisecond)->MinTime(0.3);
    benchmark::RegisterBenchmark("save/SaveControls_single_level_unchanged", [&](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(bench->commander.SaveControls());
    })->Unit(benchmark::kMillisecond)->MinTime(0.3);
    benchmark::RegisterBenchmark("save/SaveControls_single_level_one_edit", [&](benchmark::State& state) {
        SettingsWindow& window = *bench->commander.settingsWindow;
        bool odd = false;
        for (auto _ : state) {
            state.PauseTiming();
            odd = !odd;
            window.editVideoTargetBitrate->setText(odd ? QStringLiteral("1300") : QStringLiteral("1200"));
            window.checkGoLiveAutomatically->setChecked(odd);
            state.ResumeTiming();
            benchmark::DoNotOptimize(bench->commander.SaveControls());
        }
    })->Unit(benchmark::kMillisecond)->MinTime(0.3);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench.reset();
    return 0;
}
