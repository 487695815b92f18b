// Going live from the main window with the whole tree: the real root over the simulated camera and
// the tone source, the main window offscreen, GO LIVE clicked, the broadcast published to nginx.

#include "Control/ChannelInfo.h"
#include "Control/CommandCatalogue.h"
#include "RTMP/BroadcastCommander.h"
#include "RTMP/CommandOutput.h"
#include "RTMP/MuxBroadcastCommander.h"
#include "RTMP/RTMPWriterCommander.h"
#include "application/BroadcastState.h"
#include "application/GlobalCommander.h"
#include "audio/StoredAudioSourceList.h"
#include "capture/CaptureManager.h"
#include "capture/ToneAudioDeviceBackend.h"
#include "capture/VideoCaptureBackends.h"
#include "gui/main/BroadcastStatistics.h"
#include "gui/main/DebugStatsWindow.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainDialogCommander.h"
#include "gui/main/MainWindow.h"
#include "gui/main/UICommander.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/WaitingWindow.h"
#include "settings/QuorvinSettings.h"
#include "support/app/RecordingMainWindow.h"
#include "support/app/RootTestBench.h"
#include "support/peers/NginxRtmpServer.h"

#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iostream>

namespace {

// The level chosen in the window, scaled down as the whole-program runs scale it, so two cores
// keep real time under the sanitizers.
constexpr int kChosenLevel = settings::LEVEL_MOBILE;
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// Debug window rows of the output's figures.
constexpr size_t kFpsRow = 28;
constexpr size_t kFramesRow = 29;
constexpr size_t kSizeRow = 30;

// Stops or resumes the server process, as a network that stalls and comes back.
void holdServer(const NginxRtmpServer& nginx, bool hold) {
    std::ifstream in(nginx.folder() + "/nginx.pid");
    pid_t pid = 0;
    if (in >> pid && pid > 0)
        ::kill(pid, hold ? SIGSTOP : SIGCONT);
}

bool trayShowsIdle(MainWindow& window) {
    const QImage shown = window.trayIcon->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage idle =
        QImage(QStringLiteral(":/res/transp/vry.png")).scaled(32, 32).convertToFormat(QImage::Format_ARGB32);
    return !shown.isNull() && shown == idle;
}

// The root's last child: it sees the drain's progress after the main dialog showed it, and notes
// what the waiting window shows at that moment.
class DrainSpy : public CommandTarget {
public:
    explicit DrainSpy(CommandTarget* parent) : CommandTarget(parent, "DrainSpy") {}
    void execCommand(Command* command) override {
        if (command->type() != ShowBackGroundProgressCmd::kTypeId || !waiting)
            return;
        const Label& detail = *waiting->detailLabel;
        if (waiting->isVisible() && detail.isVisible() && detail.text().startsWith(QStringLiteral("Processing ")))
            shown.push_back(detail.text().toStdString());
    }
    WaitingWindow* waiting = nullptr;
    std::vector<std::string> shown;
};

class MainGoLiveNginx : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(nginx.start()) << nginx.error();
        GlobalCommander& root = bench.root();
        // A machine with a camera of its own still runs this on the simulated one.
        if (!root.m_videoBackends->usesSimulatedCamera()) {
            root.m_videoBackends.reset();
            root.m_videoBackends = std::make_unique<VideoCaptureBackends>(true, &root);
        }
        auto global = root.m_settings.GetGlobal();
        global->SetItemContent("rtmp_server_url", "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live?");
        global->User_name("studio");
        global->SetItemContent("rtmp_preview_only", "false");
        global->SetItemContent("savetofile", "false");
        global->SetItemContent("prodE", "");
        global->SetItemContent("device_rate", "false");
        global->SetItemContent("NoAudioWarning", "true");
        // A first broadcast shows the camera alone (offscreen there is no screen to grab): the
        // shipped default, which the whole test then stands on.
        ASSERT_EQ(global->GetItemContent("effect_mode"), "2");
        // Without an audio server the tone source is the mix's one input.
        StoredAudioSource tone;
        tone.key = std::string(ToneAudioDeviceBackend::kSourceName) + "|" + ToneAudioDeviceBackend::kDisplayName;
        global->SetItemContent("audio_devices", StoredAudioSourceList::toSetting({tone}));
        std::vector<CaptureDeviceInfo> devices;
        root.m_captureManager->GetDeviceList(devices);
        ASSERT_FALSE(devices.empty());
        global->SetItemContent("capture_device", devices[0].devicePath);
        auto general = root.m_settings.GetGeneralLevel(kChosenLevel);
        general->SetItemContent("widget_width", std::to_string(kWidth));
        general->SetItemContent("widget_height", std::to_string(kHeight));
        root.m_settings.SetCurrentSettingsLevel(settings::LEVEL_NORMAL);
        root.initialize();
        // The writers wait 8 s after a stop before they publish again; the second broadcast here
        // need not.
        for (const MuxBroadcastProfile& profile : root.m_muxBroadcastCommander->profiles()) {
            RTMPWriterCommander::Environment environment;
            environment.publishDelayMs = 0;
            profile.broadcaster->rtmpWriter().setEnvironment(environment);
        }
        dialog = root.m_uiCommander->mainDialogCommander();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->mainWindow(), nullptr);
        // The figures' 50 ms throttle reads a clock that moves 50 ms at each reading (on the GUI
        // thread only), so every display notice refreshes: the drain of this small level lasts a
        // tenth of a second, which the throttle would otherwise mostly let pass unseen.
        auto readings = std::make_shared<double>(0.0);
        dialog->statistics().setClock([readings] { return *readings += 50.0; });
        spy = std::make_unique<DrainSpy>(&root);
        spy->waiting = dialog->waitingWindow();
        root.addCommandTarget(spy.get());

        std::vector<ChannelInfo> channels(1);
        channels[0].shortName = "a";
        channels[0].valid = true;
        ChannelsInfoCmd info;
        info.channels = &channels;
        root.execCommand(&info);
        ShowTrayIconCmd tray;
        tray.show = true;
        root.execCommand(&tray);
        ShowWindowsCmd show;
        show.windows = MAIN_WINDOW;
        root.execCommand(&show);
        bench.processEvents();
        ASSERT_TRUE(window().isVisible());
        ASSERT_EQ(window().comboChannel->currentText(), QStringLiteral("a"));

        QComboBox& quality = *window().comboQuality;
        const int row = quality.findData(kChosenLevel);
        ASSERT_GE(row, 0);
        quality.setCurrentIndex(row);
        emit quality.activated(row);
        ASSERT_EQ(root.m_settings.GetCurrentSettingsLevel(), kChosenLevel);
    }

    // A failed case may leave the broadcast running; the tree is taken down idle.
    void TearDown() override {
        holdServer(nginx, false);
        if (spy) {
            bench.root().removeCommandTarget(spy.get());
            spy.reset();
        }
        if (state() == BROADCAST_IDLE)
            return;
        bench.root().execCommandInQtThread(std::make_unique<StopBroadcastRequestCmd>());
        bench.waitUntil([&] { return state() == BROADCAST_IDLE; }, 60000);
    }

    MainWindow& window() { return *dialog->mainWindow(); }
    int state() { return bench.root().m_broadcastState.load(); }
    int logged(const std::string& text) {
        int count = 0;
        for (const std::string& message : bench.logMessages())
            count += message.find(text) != std::string::npos;
        return count;
    }
    void clickGoLive() { QTest::mouseClick(window().btnBroadcast, Qt::LeftButton); }
    // Goes live with two clicks, the second while the start runs.
    void goLiveClickingTwice() {
        const int pressed = logged("MainDialogCommander:: Button broadcast pressed");
        clickGoLive();
        ASSERT_TRUE(bench.waitUntil([&] { return state() == BROADCAST_STARTING; }));
        clickGoLive();
        ASSERT_TRUE(bench.waitUntil([&] { return state() == BROADCAST_BROADCASTING; }, 60000));
        EXPECT_EQ(logged("MainDialogCommander:: Button broadcast pressed"), pressed + 2);
    }
    // Stops as the tray's Stop does; answers the drain's texts the waiting window showed. With
    // `backlog`, the server stalls until the queues hold that many units and comes back once the
    // sources are cut, so the stop drains queued units.
    std::vector<std::string> stopAndWaitForTheMainWindow(int backlog = 0) {
        spy->shown.clear();
        if (backlog > 0) {
            holdServer(nginx, true);
            EXPECT_TRUE(bench.waitUntil([&] { return dialog->statistics().totalQueueSize() >= backlog; }, 30000))
                << "queued " << dialog->statistics().totalQueueSize();
        }
        bench.root().execCommandInQtThread(std::make_unique<StopBroadcastRequestCmd>());
        if (backlog > 0) {
            EXPECT_TRUE(bench.waitUntil([&] { return dialog->backgroundProgressBase() > 0; }, 30000));
            std::cout << "the drain starts from " << dialog->backgroundProgressBase() << " queued units\n";
            holdServer(nginx, false);
        }
        const bool back = bench.waitUntil(
            [&] {
                return state() == BROADCAST_IDLE && window().isVisible() && !dialog->waitingWindow()->isVisible();
            },
            60000);
        EXPECT_TRUE(back) << "state " << state();
        for (const std::string& text : spy->shown)
            std::cout << "waiting window: " << text << "\n";
        return spy->shown;
    }
    // The streams nginx saw published, in order.
    std::vector<std::string> publishedNames() {
        std::ifstream in(nginx.folder() + "/error.log");
        std::string line;
        std::vector<std::string> names;
        while (std::getline(in, line)) {
            const size_t at = line.find("publish: name='");
            if (at == std::string::npos)
                continue;
            const size_t begin = at + 15;
            names.push_back(line.substr(begin, line.find('\'', begin) - begin));
        }
        return names;
    }
    // The streams nginx recorded: video at the chosen level's size, and audio.
    void expectRecordedStreams(int count) {
        const std::vector<std::string> names = publishedNames();
        ASSERT_EQ(int(names.size()), count);
        for (const std::string& name : names) {
            std::string streams;
            runCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                           nginx.recordingPath(name) + "'",
                       streams);
            std::cout << name << ": " << streams;
            EXPECT_NE(streams.find("h264," + std::to_string(kWidth) + "," + std::to_string(kHeight)),
                      std::string::npos)
                << streams;
            EXPECT_NE(streams.find("aac"), std::string::npos) << streams;
        }
    }

    NginxRtmpServer nginx;
    RootTestBench bench;
    MainDialogCommander* dialog = nullptr;
    std::unique_ptr<DrainSpy> spy;
};

} // namespace

TEST_F(MainGoLiveNginx, GoLiveFromTheWindowPublishesShowsTheFiguresStopsAndGoesLiveAgain) {
    goLiveClickingTwice();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(bench.waitUntil([&] { return publishedNames().size() >= 1; }, 30000));

    // The window while live.
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Ostrivane Main Panel"));
    for (QWidget* control : {static_cast<QWidget*>(window().btnSettings), static_cast<QWidget*>(window().btnSignout),
                             static_cast<QWidget*>(window().comboChannel), static_cast<QWidget*>(window().btnClose),
                             static_cast<QWidget*>(window().btnTabBroadcast)})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(window().currentPage, MainWindow::PageChat);

    // The debug window with the output's running figures.
    DisplayDebugStatsCmd debug;
    debug.show = true;
    bench.root().execCommand(&debug);
    DebugStatsWindow& stats = *dialog->debugStatsWindow();
    const auto figure = [&](size_t row) { return stats.label(row)->text(); };
    // A number, perhaps with a unit ("5120KB").
    const auto positive = [](QString text) {
        while (!text.isEmpty() && !text.back().isDigit())
            text.chop(1);
        return text.toDouble() > 0;
    };
    ASSERT_TRUE(bench.waitUntil(
        [&] { return positive(figure(kFpsRow)) && positive(figure(kFramesRow)) && positive(figure(kSizeRow)); },
        30000))
        << "FpsB " << figure(kFpsRow).toStdString() << ", Frame " << figure(kFramesRow).toStdString() << ", Size "
        << figure(kSizeRow).toStdString();
    EXPECT_TRUE(stats.isVisible());
    const std::string shot = std::string(OSTRIVANE_BINARY_DIR) + "/golive_offscreen_debug_stats.png";
    EXPECT_TRUE(stats.grab().save(QString::fromStdString(shot)));
    std::cout << "FpsB " << figure(kFpsRow).toStdString() << ", Frame " << figure(kFramesRow).toStdString()
              << ", Size " << figure(kSizeRow).toStdString() << "; shot " << shot << "\n";

    // The seven lines of the figures in the log.
    const size_t before = bench.logMessages().size();
    WriteStatsToLogCmd write;
    bench.root().execCommand(&write);
    // In order; the pipeline's threads may log between them.
    const std::vector<std::string> lines = bench.logMessages();
    const char* const starts[] = {"  Fps: ", "  CamDrop: ", "  3dAsync: ", "  VEncoderQsize: ", "  VsyncQsize: ",
                                  "  Time:  ", "  NetworkDrop: "};
    size_t at = before;
    for (const char* start : starts) {
        while (at < lines.size() && lines[at].rfind(start, 0) != 0)
            ++at;
        ASSERT_LT(at, lines.size()) << "no line \"" << start << "\" after the request";
        std::cout << lines[at] << "\n";
        if (std::string(start) == "  Time:  ") {
            EXPECT_EQ(lines[at].find("Frame: 0;"), std::string::npos) << lines[at];
        }
        ++at;
    }

    // The stop as the tray's Stop asks for it.
    EXPECT_FALSE(stopAndWaitForTheMainWindow(3).empty()) << "no \"Processing\" in the waiting window during the drain";
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Marendowle Ostrivane"));
    EXPECT_TRUE(trayShowsIdle(window()));
    EXPECT_EQ(dialog->blinkTimer(), nullptr);
    EXPECT_FALSE(stats.isVisible());
    EXPECT_EQ(window().currentPage, MainWindow::PageBroadcast);
    EXPECT_TRUE(window().btnSettings->isEnabled());
    EXPECT_EQ(bench.window().count(StartBroadcastCmd::kTypeId), 1);
    EXPECT_EQ(publishedNames().size(), 1u);

    // A second broadcast of the same run.
    goLiveClickingTwice();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(bench.waitUntil([&] { return publishedNames().size() >= 2; }, 30000));
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Ostrivane Main Panel"));
    // A second or so of it, so the recording holds both streams' headers and frames.
    const std::string second = nginx.recordingPath(publishedNames().back());
    ASSERT_TRUE(bench.waitUntil([&] { return QFileInfo(QString::fromStdString(second)).size() > 30000; }, 30000));
    stopAndWaitForTheMainWindow();
    EXPECT_EQ(bench.window().count(StartBroadcastCmd::kTypeId), 2);
    nginx.stop();
    expectRecordedStreams(2);
}
