// The root's smaller services: translation, the recording folder, the start-up crash warnings,
// the settings questions and the application object's own operations.

#include "Control/CommandCatalogue.h"
#include "application/Application.h"
#include "application/BroadcastSettingsQueries.h"
#include "application/GlobalCommander.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/MessageWindow.h"
#include "settings/BroadcastFrameRate.h"
#include "support/app/FakeCaptureManager.h"
#include "support/app/RecordingMainWindow.h"
#include "support/app/RootTestBench.h"
#include "support/app/ScriptedMessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// Answers queued for the scripted message boxes. In the crash-warning test the first makes a flag
// go back to false, the second leaves it set.
constexpr int kRetry = 8;
constexpr int kCancel = 5;

// Answers the device frame-rate question as a camera stage would.
class FpsAnswerer : public CommandTarget {
public:
    explicit FpsAnswerer(CommandTarget* parent) : CommandTarget(parent, "FpsAnswerer") {}
    void execCommand(Command* command) override {
        if (command->type() == GetSettingDeviceFpsCmd::kTypeId) {
            auto* fps = static_cast<GetSettingDeviceFpsCmd*>(command);
            // 1001 units at 30000 units a second make a frame of about 33.37 ms, or 29.97 frames a
            // second. That differs from the 1000 over 30000 expected without a camera, so the
            // frame-rate test can tell which of the two was used.
            fps->frameDuration = 1001;
            fps->timeScale = 30000;
        }
        CommandTarget::execCommand(command);
    }
};

} // namespace

TEST(RootServices, TranslateTurnsDoubleBarsIntoLineBreaks) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Only two bars side by side count: the pair at the end of "a||b||" becomes a line break too,
    // while the bars of "|a|" stand apart and stay.
    for (const Case& c : {Case{"a||b||", "a\nb\n"}, Case{"plain", "plain"}, Case{"|a|", "|a|"}})
        EXPECT_EQ(GlobalCommander::tr(c.text), QString::fromUtf8(c.expected)) << c.text;
}

TEST(RootServices, RootIsBuiltOnceAndLogsItsCreationOnce) {
    RootTestBench bench;
    EXPECT_EQ(getGlobalCommander(), &bench.root());
    EXPECT_EQ(GetSettings(), &bench.root().m_settings);
    const std::vector<std::string> messages = bench.logMessages();
    // The count compares whole messages, so the line ending in "Done" is not included here and
    // gets its own check.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "GlobalCommanderAccessor: createGlobalCommander"),
              1);
    EXPECT_EQ(
        std::count(messages.begin(), messages.end(), "GlobalCommanderAccessor: createGlobalCommander Done"),
        1);
    EXPECT_NEAR(bench.root().m_maxAudioGain, 7.943282347242832, 1e-12);
}

TEST(RootServices, VideoFolderIsTheSettingOrTheMoviesFolder) {
    RootTestBench bench;
    QTemporaryDir home;
    // On Unix the standard folders are looked up from HOME, and test mode would lead elsewhere, so
    // both are set before the first lookup. The assertion on the prefix then ends the test before
    // GetVideoFolderPath could create a folder outside the temporary home.
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(false);
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    ASSERT_TRUE(movies.startsWith(home.path())) << movies.toStdString();
    EXPECT_EQ(bench.root().GetVideoFolderPath(), movies.toStdString());
    EXPECT_TRUE(QDir(movies).exists());

    // A folder from the settings is handed back even though it does not exist and, unlike the
    // movies folder, it is not created.
    bench.root().m_settings.GetGlobal()->VideoSaveFolder("/no/such/folder");
    EXPECT_EQ(bench.root().GetVideoFolderPath(), "/no/such/folder");
    EXPECT_FALSE(QDir(QStringLiteral("/no/such/folder")).exists());
}

TEST(RootServices, CrashWarningsClearTheirFlagOnRetryOnly) {
    RootTestBench bench;
    auto global = bench.root().m_settings.GetGlobal();
    global->SetItemContent("opengl_crash_fail", "true");
    global->SetItemContent("software_render_crash_fail", "true");
    global->SetItemContent("directx9_crash_fail", "true");
    global->SetCameraCrashList({"id1", "id2"}, {"Cam One", "Cam Two"});
    // The answers are used up in the order the boxes open, so they must follow the order in
    // ShowCrashWarning: the three renderer flags, then a single box for all the listed cameras.
    bench.boxes().answerNext(kRetry);  // OpenGL
    bench.boxes().answerNext(kRetry);  // software renderer
    bench.boxes().answerNext(kCancel); // DirectX 9
    bench.boxes().answerNext(kRetry);  // cameras
    bench.root().ShowCrashWarning(global);

    const auto& shown = bench.boxes().shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Ostrivane has detected an problem with OpenGL,\n")));
    EXPECT_EQ(shown[0].boxType, int(MessageBoxCmd::RetryCancel));
    EXPECT_TRUE(shown[1].text.contains(QStringLiteral("software 3D rendering")));
    EXPECT_EQ(shown[1].boxType, int(MessageBoxCmd::RetryCancel));
    EXPECT_TRUE(shown[3].text.endsWith(QStringLiteral("camera('s):\n -Cam One\n -Cam Two")));
    EXPECT_TRUE(shown[3].large);
    // The fallback passed in each of these three reads is the opposite of the value expected, so
    // an item missing from the settings fails the check instead of passing unnoticed.
    EXPECT_FALSE(global->GetItemValue<bool>("opengl_crash_fail", true));
    EXPECT_FALSE(global->GetItemValue<bool>("software_render_crash_fail", true));
    EXPECT_TRUE(global->GetItemValue<bool>("directx9_crash_fail", false));
    std::vector<std::string> ids;
    std::vector<std::string> names;
    global->GetCameraCrashList(ids, names);
    EXPECT_TRUE(names.empty());
}

// The notice of a reset level file is a box nothing waits for: it shows once the event loop runs,
// without a modal run, so the start goes on under it; Ok closes it.
TEST(RootServices, ALevelFileFoundDamagedComesBackShippedAndANoticeNothingWaitsForSaysSo) {
    // Searches the visible top-level windows anew on each call, because the box appears and goes
    // away between the checks. The pointers it returns must not be used once the box has been
    // closed and deleted.
    const auto notices = [] {
        std::vector<MessageWindow*> shown;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<MessageWindow*>(window); box && box->isVisible())
                shown.push_back(box);
        return shown;
    };
    RootTestBench bench;
    for (const char* name : {"level_normal.xml", "level_hd.xml"}) {
        QFile file(QString::fromStdString(bench.folder() + name));
        // Resizing to 400 bytes spoils the file but leaves it in place, so the reload meets a
        // damaged file and not a missing one.
        ASSERT_TRUE(file.resize(400));
    }
    bench.root().m_settings.ReLoad();
    bench.root().ShowSettingsResetNotice();
    EXPECT_TRUE(notices().empty()) << "it opens once the first window shows";
    bench.processEvents();

    // Two damaged files still give one box, whose text names both levels.
    ASSERT_EQ(notices().size(), 1u);
    MessageWindow* notice = notices()[0];
    EXPECT_EQ(notice->textLabel->text(),
              QStringLiteral("The settings of Normal Quality, HD Quality could not be "
                             "read\nand were reset to their defaults."));
    EXPECT_FALSE(notice->isModal());
    EXPECT_TRUE(bench.boxes().shown().empty()) << "no modal run holds the start";
    // One value from each level shows that its defaults are loaded, and the damaged file is kept
    // beside them under the added ending ".broken".
    EXPECT_EQ(bench.root().m_settings.GetGeneralLevel(settings::LEVEL_NORMAL)->Widget_width(), 640);
    EXPECT_EQ(bench.root().m_settings.GetGeneralLevel(settings::LEVEL_HD)->Widget_height(), 1080);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(bench.folder() + "level_normal.xml.broken")));
    notice->btnOk->click();
    bench.processEvents();
    // Qt does not dependably carry out deferred deletions in a plain processEvents call outside an
    // event loop, so they are delivered by hand before the box is searched for again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(notices().empty()) << "Ok closes it";
    bench.root().ShowSettingsResetNotice();
    bench.processEvents();
    EXPECT_TRUE(notices().empty()) << "told once";
}

TEST(RootServices, BroadcastFrameRateFromLevelOrDevice) {
    RootTestBench bench;
    settings::QuorvinSettings& root = bench.root().m_settings;
    auto general = root.GetGeneralLevel();
    struct Case {
        const char* name;
        const char* deviceRate;
        double fps;
        bool camera;
        long duration;
        long scale;
    };
    // Level rates are expressed over a scale of 90000: 90000 / 15 gives 6000, and 90000 / 29.97
    // gives 3003. Rates of 0 and 1.5 both end at 45000, which is two frames a second; 1.5 taken
    // literally would have given 60000. With the device rate on, the level's 25 is ignored: the
    // camera's answer counts, or 1000 over 30000 when there is none.
    const Case cases[] = {
        {"level at 15", "false", 15, false, 6000, 90000},
        {"level at 29.97", "false", 29.97, false, 3003, 90000},
        {"level at 0", "false", 0, false, 45000, 90000},
        {"level at 1.5", "false", 1.5, false, 45000, 90000},
        {"device, no camera", "true", 25, false, 1000, 30000},
        {"device, camera", "true", 25, true, 1001, 30000},
    };
    // Naming the root as parent does not make the root pass commands to it; only addCommandTarget
    // does, which is why the cases without a camera can run while this object exists.
    FpsAnswerer camera(&bench.root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.GetGlobal()->SetItemContent("device_rate", c.deviceRate);
        general->Frames_per_second(c.fps);
        if (c.camera)
            bench.root().addCommandTarget(&camera);
        long duration = 0;
        long scale = 0;
        GetSettingsBroadcastFrameRate(duration, scale, root.GetGlobal(), general, bench.root());
        EXPECT_EQ(duration, c.duration);
        EXPECT_EQ(scale, c.scale);
        // Taken out again so that it answers in its own case only; the check after the loop relies
        // on nobody answering and expects the fallback of 30.
        if (c.camera)
            bench.root().removeCommandTarget(&camera);
    }
    EXPECT_DOUBLE_EQ(GetSettingDeviceFps(), 30.0);
}

TEST(RootServices, MultiQualityRatesArePreparedAndRestored) {
    RootTestBench bench;
    settings::QuorvinSettings& root = bench.root().m_settings;
    const int level = 6; // high + medium + mobile
    const std::vector<settings::SettingsLevelType> profiles = root.GetMultiQualityProfiles(level);
    ASSERT_EQ(profiles.size(), 3u);
    // The highest profile gets 44100, the others lower rates.
    const settings::SettingsLevelType highest = root.GetHighestProfileForMultiQualityLevel(level);
    std::vector<int> rates;
    // Each profile gets a rate of its own, so a mixed-up restore would show: the highest has 44100
    // and the other two, in list order, 22050 and 11025, wherever the highest stands in the list.
    int lower = 22050;
    for (settings::SettingsLevelType profile : profiles) {
        rates.push_back(profile == highest ? 44100 : lower);
        lower = profile == highest ? lower : lower / 2;
    }
    for (size_t i = 0; i < profiles.size(); ++i)
        root.GetGeneralLevel(profiles[i])->Audio_samples_per_seconds(rates[i]);
    auto rateOf = [&](int type) { return root.GetGeneralLevel(type)->Audio_samples_per_seconds(); };

    struct Case {
        const char* name;
        int levelRate; // 0: the level's own rate is missing
        int expected;
    };
    // With a rate of its own, the level passes it to all three profiles. Without one, the level
    // itself must end up with 44100, the rate of its highest profile.
    for (const Case& c : {Case{"level has its rate", 44100, 44100}, Case{"level rate missing", 0, 44100}}) {
        SCOPED_TRACE(c.name);
        root.SetCurrentSettingsLevel(level);
        root.GetGeneralLevel(level)->SetItemContent("audio_samples_per_seconds",
                                                    c.levelRate ? std::to_string(c.levelRate) : "");
        MultiQualityPrepareForStart(&root);
        if (c.levelRate) {
            for (settings::SettingsLevelType profile : profiles)
                EXPECT_EQ(rateOf(profile), c.expected);
        }
        EXPECT_EQ(rateOf(level), c.expected);
        // Has to undo the preparation completely, also because the next case starts from the same
        // profile rates.
        MultiQualityRestoreAfterStop(&root);
        for (size_t i = 0; i < profiles.size(); ++i)
            EXPECT_EQ(rateOf(profiles[i]), rates[i]);
    }

    // A single level is left alone.
    root.SetCurrentSettingsLevel(1);
    const int before = rateOf(1);
    MultiQualityPrepareForStart(&root);
    EXPECT_EQ(rateOf(1), before);
}

TEST(RootServices, DeviceListComesFromTheCaptureManager) {
    RootTestBench bench;
    auto fake = std::make_shared<FakeCaptureManager>();
    CaptureDeviceInfo camera;
    camera.name = "Camera";
    camera.devicePath = "/dev/video7";
    fake->devices = {camera};
    bench.root().m_captureManager = fake;
    // Starts with three blank entries, so a size of 1 afterwards shows that the list is replaced
    // and not added to.
    std::vector<CaptureDeviceInfo> list(3);
    GetCaptureDeviceList(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], camera);

    // The 5s, like the name "stale" below, are there to be overwritten: they show that the
    // functions reset their output even when no camera answers.
    long width = 5;
    long height = 5;
    GetSettingDeviceResolution(width, height);
    EXPECT_EQ(width, 0); // nobody answers: the start values
    EXPECT_EQ(height, 0);
    CaptureDeviceInfo info;
    info.name = "stale";
    GetSettingDeviceInfo(info);
    EXPECT_EQ(info, CaptureDeviceInfo{});
    EXPECT_FALSE(SettingDeviceAudioPresent(info));
}

TEST(RootServices, ApplicationIdleTimerAndFolders) {
    RootTestBench bench;
    // The cast is unchecked, so the test program has to run on an Application and not on a plain
    // QApplication.
    auto* application = static_cast<Application*>(QCoreApplication::instance());
    application->disconnectProcessIdleTimer(); // none yet: nothing happens
    application->connectProcessIdleTimer();
    // Connecting a second time must not add a second timer, so one disconnect is enough to be rid
    // of it.
    application->connectProcessIdleTimer();
    EXPECT_EQ(application->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    application->disconnectProcessIdleTimer();
    EXPECT_FALSE(application->hasIdleTimer());

    EXPECT_EQ(Application::resourcesPath().toStdString(), bench.folder());
    EXPECT_EQ(Application::logsPath(), Application::resourcesPath());
    EXPECT_TRUE(QString::fromStdString(Application::librariesPath()).endsWith(QStringLiteral("/")));
}

TEST(RootServices, AssertionFromAWorkerShowsItsTextAndWaitsForTheAnswer) {
    RootTestBench bench;
    std::atomic<bool> released{false};
    // Starts as true, so the false expected at the end can only come from the call. It is a plain
    // bool because it is read after the join; released is atomic because it is polled while the
    // worker still runs.
    bool aborted = true;
    std::thread worker([&] {
        aborted = Application::showAssertion(QStringLiteral("frame pool exhausted"));
        released.store(true);
    });
    // The user answers Ignore: the worker goes on and is told so.
    QString shownText;
    QString shownInformative = QStringLiteral("unset");
    QTimer closer;
    // The modal box holds the GUI thread until it is answered, so the answer has to come from a
    // timer that fires within the box's own event loop. Until the box is up there is no active
    // modal widget, and the timer simply tries again 20 ms later.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shownText = box->text();
        shownInformative = box->informativeText();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_NE(box->button(QMessageBox::Abort), nullptr);
        box->button(QMessageBox::Ignore)->click();
    });
    closer.start(20);
    ASSERT_TRUE(bench.waitUntil([&] { return released.load(); }));
    worker.join();
    EXPECT_FALSE(aborted);
    EXPECT_EQ(shownText.toStdString(), "frame pool exhausted");
    EXPECT_TRUE(shownInformative.isEmpty()) << shownInformative.toStdString();
}

TEST(RootServices, CommandPostedAfterTheRootIsGoneIsDroppedNotRebuildingIt) {
    RootTestBench bench;
    std::atomic<int> destroyed{0};
    // Counts its own destruction, which makes the fate of the posted command visible. The counter
    // is held by reference and therefore has to outlive the command.
    struct Counted : TestCmd {
        explicit Counted(std::atomic<int>& count) : count(count) {}
        ~Counted() override { count.fetch_add(1); }
        std::atomic<int>& count;
    };
    bench.root().execCommandInQtThread(std::make_unique<Counted>(destroyed));
    // Leave keeps the posted command in the queue while the root goes away, so the next line
    // delivers it with no root to run it. A count of exactly 1 shows that it was neither leaked
    // nor deleted twice.
    bench.deleteRoot(RootTestBench::PendingEvents::Leave);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(existingGlobalCommander(), nullptr);
}
