// The root's start and stop sequence and its reactions to errors, driven by hand on the GUI
// thread: the frame clock's finished notices are executed by the test, the start and stop packets
// end at a recording double in the clock's place.

#include "Control/CommandCatalogue.h"
#include "application/BroadcastState.h"
#include "application/GlobalCommander.h"
#include "settings/GlobalSettings.h"
#include "support/app/RecordingMainWindow.h"
#include "support/app/RootTestBench.h"
#include "support/app/ScriptedMessageBoxes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Answer codes scripted into the message box double. AudioQuestionCanAbandonTheStart uses them to
// steer the root past the question or back to idle.
constexpr int kYes = 3;
constexpr int kNo = 4;

// Holds one bench per test, so state, settings and recorded commands never carry over from one
// test to the next. Within a table-driven test they do carry over, which is why those loops clear
// the recordings and end each started broadcast before the next row.
class BroadcastSequence : public ::testing::Test {
protected:
    void SetUp() override {
        root().ConnectTo(bench.window(), 0, 0);
        // Attempts remain, so a posted ReconnectCmd only starts the countdown.
        global()->SetItemContent("reconnect_count", "5");
    }

    GlobalCommander& root() { return bench.root(); }
    RecordingMainWindow& window() { return bench.window(); }
    settings::SettingsHandler<settings::GlobalSettings> global() { return root().m_settings.GetGlobal(); }

    // Runs a default-constructed command directly on the root, without a queue. State changes can
    // therefore be checked on the next line, while anything the root posts still waits for
    // bench.processEvents().
    template <typename T> void exec() {
        T command;
        root().execCommand(&command);
    }
    // Does not process events itself, so a test can look at the recorded error before the posted
    // reactions have run.
    void reportError(int code) {
        BroadcastErrorNotifyCmd error;
        error.m_error_code = code;
        root().execCommand(&error);
    }
    // A start that goes through; the error, when given, is reported while starting.
    void startBroadcast(std::optional<int> errorWhileStarting = std::nullopt) {
        // Plays the clock's part: the request puts the root into the starting state, and the
        // finished notice moves it on. Events are processed last, so callers see the posted
        // follow-ups as well.
        exec<StartBroadcastRequestCmd>();
        if (errorWhileStarting)
            reportError(*errorWhileStarting);
        exec<StartBroadcastFinishedCmd>();
        bench.processEvents();
    }
    // Stands for the clock reporting that it has stopped. The root must already be stopping or
    // running the audio test, because in the idle state the notice changes nothing.
    void finishStop() {
        exec<StopBroadcastFinishedCmd>();
        bench.processEvents();
    }
    int state() { return root().m_broadcastState.load(); }

    RootTestBench bench;
};

} // namespace

TEST_F(BroadcastSequence, StartAndStopWalkTheStates) {
    exec<StartBroadcastRequestCmd>();
    // The state changes within the request itself; no events have been processed yet.
    EXPECT_EQ(state(), BROADCAST_STARTING);
    exec<StartBroadcastRequestCmd>(); // ignored while starting
    EXPECT_EQ(window().count(StartBroadcastCmd::kTypeId), 1);
    // Exact list: the ignored second request must not have added its own progress texts.
    EXPECT_EQ(window().progressTexts(),
              (std::vector<QString>{QStringLiteral("Starting....."), QStringLiteral("Get Audio Device List"),
                                    QStringLiteral("Starting Pin Graph")}));
    exec<StartBroadcastFinishedCmd>();
    EXPECT_EQ(state(), BROADCAST_BROADCASTING);
    EXPECT_EQ(window().count(ShowBroadcastingUiCmd::kTypeId), 1);
    exec<StopBroadcastRequestCmd>();
    EXPECT_EQ(state(), BROADCAST_STOPPING);
    finishStop();
    EXPECT_EQ(state(), BROADCAST_IDLE);
    EXPECT_EQ(window().count(StopBroadcastCmd::kTypeId), 1);
    // The main dialog comes back exactly once, with code 0, after a stop without an error.
    EXPECT_EQ(window().mainDialogCodes(), std::vector<int>{0});
    EXPECT_EQ(window().count(ResetReconnectCmd::kTypeId), 1);

    const std::vector<RecordingMainWindow::SeenPacket> packets = window().packets();
    // One accepted start and one stop give two packets, in that order. The assertion also guards
    // the indexing below.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].code, 2);
    // The start packet carries the settings level current at the start, so the expectation is read
    // from the settings and not written as a number.
    EXPECT_EQ(packets[0].profileId, int(root().m_settings.GetCurrentSettingsLevel()));
    EXPECT_TRUE(packets[0].unscaled);
    EXPECT_EQ(packets[1].code, 3);
    EXPECT_EQ(packets[1].profileId, 10);
    // Notices in the wrong state change nothing.
    exec<StartBroadcastFinishedCmd>();
    // With the root idle again, a late start notice must not bring it to broadcasting, nor a
    // second stop notice move it elsewhere.
    exec<StopBroadcastFinishedCmd>();
    EXPECT_EQ(state(), BROADCAST_IDLE);
}

// A stop cannot interrupt a start that is under way. The root remembers it in a flag and acts on
// it when the start's finished notice arrives.
TEST_F(BroadcastSequence, StopRequestedWhileStartingIsCarriedOutAfterTheStart) {
    exec<StartBroadcastRequestCmd>();
    exec<StopBroadcastRequestCmd>();
    EXPECT_EQ(state(), BROADCAST_STARTING);
    EXPECT_TRUE(root().stopPendingAfterStart());
    // This one notice takes the root from starting directly to stopping, so the broadcasting UI is
    // never shown and the stop packet follows the start packet at once.
    exec<StartBroadcastFinishedCmd>();
    EXPECT_EQ(state(), BROADCAST_STOPPING);
    EXPECT_FALSE(root().stopPendingAfterStart());
    EXPECT_EQ(window().count(ShowBroadcastingUiCmd::kTypeId), 0);
    ASSERT_EQ(window().packets().size(), 2u);
    EXPECT_EQ(window().packets()[1].code, 3);
    finishStop();
    EXPECT_EQ(state(), BROADCAST_IDLE);
    // The next start does not inherit it.
    startBroadcast();
    // Had the pending flag survived the first broadcast, this start would end in the stopping
    // state instead.
    EXPECT_EQ(state(), BROADCAST_BROADCASTING);
}

// Compared with the first row's 13, three profiles add 6, that is 3 for each of the two further
// profiles, and a CDN address adds 1 (14). Preview only without recording comes to 11.
TEST_F(BroadcastSequence, ProgressMaximumFollowsOutputsAndProfiles) {
    struct Case {
        const char* name;
        int level;
        const char* previewOnly;
        const char* saveToFile;
        const char* cdn;
        int expected;
    };
    const Case cases[] = {
        {"single level, recording", 1, "false", "true", "", 13},
        {"three profiles, recording", 6, "false", "true", "", 19},
        {"preview only, no recording", 1, "true", "false", "", 11},
        {"recording and CDN", 1, "false", "true", "rtmp://cdn", 14},
    };
    for (const Case& c : cases) {
        // Each row writes the level and all three settings, because the root and its settings live
        // on from row to row.
        SCOPED_TRACE(c.name);
        root().m_settings.SetCurrentSettingsLevel(c.level);
        global()->SetItemContent("rtmp_preview_only", c.previewOnly);
        global()->SetItemContent("savetofile", c.saveToFile);
        global()->SetItemContent("prodE", c.cdn);
        // Drops the previous row's recordings, so that front() below is the maximum set by this
        // start.
        window().clear();
        exec<StartBroadcastRequestCmd>();
        ASSERT_FALSE(window().progressMaxima().empty());
        EXPECT_EQ(window().progressMaxima().front(), c.expected);
        // Walks the broadcast through to idle; otherwise the next row's request would meet a root
        // that is still starting and be ignored.
        exec<StartBroadcastFinishedCmd>();
        exec<StopBroadcastRequestCmd>();
        finishStop();
    }
}

// The effect mode counts only with a camera: 2 gives 1, 3 gives 2 and 4 gives 4, while 1 and text
// that is no number give 0. Without a camera the result is 0 even for mode 3.
TEST_F(BroadcastSequence, BroadcastingModeFollowsCameraAndEffectMode) {
    struct Case {
        const char* name;
        bool camera;
        const char* effectMode;
        int expected;
    };
    const Case cases[] = {
        {"camera, mode 2", true, "2", 1},  {"camera, mode 3", true, "3", 2},
        {"camera, mode 4", true, "4", 4},  {"camera, mode 1", true, "1", 0},
        {"camera, garbage", true, "x", 0}, {"no camera, mode 3", false, "3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window().cameraMode = c.camera;
        global()->SetItemContent("effect_mode", c.effectMode);
        // Clears the recordings but must leave cameraMode as set above, since the start reads it.
        window().clear();
        startBroadcast();
        EXPECT_EQ(root().m_cameraEnabled.load(), c.camera);
        // The mode is reported twice in the course of one start, and both reports must agree.
        EXPECT_EQ(window().broadcastingModes(), (std::vector<int>{c.expected, c.expected}));
        exec<StopBroadcastRequestCmd>();
        finishStop();
    }
}

// The question appears only when there is no audio source and the NoAudioWarning setting is
// "false". Answering No returns the root to idle; Yes, or no question at all, lets the start go
// on.
TEST_F(BroadcastSequence, AudioQuestionCanAbandonTheStart) {
    struct Case {
        const char* name;
        int sources;
        const char* noAudioWarning;
        std::optional<int> answer; // the box is asked only with an answer scripted
        int stateAfter;
    };
    const Case cases[] = {
        {"no source, answered No", 0, "false", kNo, BROADCAST_IDLE},
        {"no source, answered Yes", 0, "false", kYes, BROADCAST_STARTING},
        {"no source, warning off", 0, "true", std::nullopt, BROADCAST_STARTING},
        {"one source", 1, "false", std::nullopt, BROADCAST_STARTING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window().audioDeviceCount = c.sources;
        global()->SetItemContent("NoAudioWarning", c.noAudioWarning);
        bench.boxes().clear();
        window().clear();
        // The answer has to be scripted before the request, because the box is answered while the
        // request is being executed.
        if (c.answer)
            bench.boxes().answerNext(*c.answer);
        exec<StartBroadcastRequestCmd>();
        EXPECT_EQ(state(), c.stateAfter);
        EXPECT_EQ(bench.boxes().shown().size(), c.answer ? 1u : 0u);
        // An abandoned start must leave no trace: neither a start command to the window nor a
        // packet to the clock.
        const bool started = c.stateAfter == BROADCAST_STARTING;
        EXPECT_EQ(window().count(StartBroadcastCmd::kTypeId), started ? 1 : 0);
        EXPECT_EQ(window().packets().size(), started ? 1u : 0u);
        // Only a started row needs ending; after No the root is already idle for the next row.
        if (started) {
            exec<StartBroadcastFinishedCmd>();
            exec<StopBroadcastRequestCmd>();
            finishStop();
        }
    }
}

// Game mode with no game running abandons the start and names the go-live hot key, or the button when
// that key is not set (the box shows each "||" as a line break).
TEST_F(BroadcastSequence, GameModeWithoutAGameNamesTheGoLiveKey) {
    const QString press =
        QStringLiteral("To begin game casting, please open a DirectX\nor OpenGL game and press ");
    // The setting stores the modifiers as a decimal number. Shift (0x02000000) and Ctrl
    // (0x04000000) combine to 0x06000000, so the first row stores "96 100663296 122 0".
    const int shiftCtrl = (Qt::ShiftModifier | Qt::ControlModifier).toInt();
    // Key code 96 is shown as F5 with its modifiers in front, and key code -1 counts as not set,
    // so the button is named. A gameReady of -1 selects the DirectX text, and the key then plays
    // no part.
    struct Case {
        std::string stored; // key code, modifiers, default key code, default modifiers
        int gameReady;
        QString text;
    } cases[] = {
        {"96 " + std::to_string(shiftCtrl) + " 122 0", 0, press + QStringLiteral("Shift+Ctrl+F5")},
        {"-1 0 122 0", 0, press + QStringLiteral("\"GO LIVE\"")},
        {"96 0 122 0", -1,
         QStringLiteral("Game mode can not start because\nDirectX testing returned an error")},
    };
    // Applies to all rows. None of them gets past the request, so no stop is needed between them.
    window().gameMode = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        global()->SetItemContent("SH_RECORD", c.stored);
        window().gameReady = c.gameReady;
        bench.boxes().clear();
        exec<StartBroadcastRequestCmd>();
        bench.processEvents();
        EXPECT_EQ(state(), BROADCAST_IDLE);
        // The window is not cleared between rows, so this zero covers the earlier rows too.
        EXPECT_EQ(window().count(StartBroadcastCmd::kTypeId), 0);
        ASSERT_EQ(bench.boxes().shown().size(), 1u);
        EXPECT_EQ(bench.boxes().shown()[0].text.toStdString(), c.text.toStdString());
    }
}

// A single source in either the camera or the screen list is enough; only two empty lists turn
// recording off.
TEST_F(BroadcastSequence, AudioRecordingNeedsASourceInEitherList) {
    struct Case {
        int camera;
        int screen;
        bool expected;
    };
    for (const Case& c : {Case{0, 0, false}, Case{0, 1, true}, Case{2, 0, true}}) {
        window().cameraAudioSources = c.camera;
        window().screenAudioSources = c.screen;
        // Called directly: the check reads the two counts and needs no broadcast.
        root().CheckAudioRecordEnable();
        EXPECT_EQ(root().m_audioRecordEnabled.load(), c.expected) << c.camera << " " << c.screen;
    }
}

// Each row runs a broadcast that fails and checks what follows its stop: a message box with the
// root idle, or a pending restart without a box. A plain TEST is used because every row builds its
// own bench.
TEST(BroadcastErrors, AfterTheStopShowAMessageOrRestart) {
    struct Case {
        const char* name;
        std::optional<int> earlierRestartCode; // a first broadcast that failed with this code
        std::vector<int> codes;                // reported while broadcasting; the first counts
        bool autoRestartSetting;
        bool errorWhileStarting;
        int stateAfter;
        const char* message; // null: no box
        bool large;
        bool mainWindowBack;
    };
    // Codes 14, 15 and 20 restart without any setting, and code 2 only with
    // automatic_restart_on_error. Code 1 shows a message on a first broadcast but restarts when an
    // earlier restart is under way. Code 23 ends idle despite the setting, and 33 brings neither
    // box nor restart. The main window stays away during a restart, except for code 2.
    const Case cases[] = {
        {"camera then audio",
         {},
         {2, 3},
         false,
         false,
         BROADCAST_IDLE,
         "Error opening camera (it can be busy)",
         false,
         true},
        {"stuck thread", {}, {14}, false, false, BROADCAST_RECONNECT_PENDING, nullptr, false, false},
        {"video encoder stuck", {}, {15}, false, false, BROADCAST_RECONNECT_PENDING, nullptr, false, false},
        {"automatic restart requested",
         {},
         {20},
         false,
         false,
         BROADCAST_RECONNECT_PENDING,
         nullptr,
         false,
         false},
        {"processor too slow",
         {},
         {5},
         false,
         false,
         BROADCAST_IDLE,
         "You computer CPU is not able to encode at the desired quality,\nbitrate",
         true,
         true},
        {"memory", {}, {17}, false, false, BROADCAST_IDLE, "Ostrivane ran out of memory.\n", false, true},
        {"camera with restart on error",
         {},
         {2},
         true,
         false,
         BROADCAST_RECONNECT_PENDING,
         nullptr,
         false,
         true},
        {"connection, first broadcast",
         {},
         {1},
         false,
         false,
         BROADCAST_IDLE,
         "Error connecting to server",
         false,
         true},
        {"connection during a restart",
         20,
         {1},
         false,
         true,
         BROADCAST_RECONNECT_PENDING,
         nullptr,
         false,
         false},
        {"stream refused, with restart on error",
         {},
         {23},
         true,
         false,
         BROADCAST_IDLE,
         "The server refused the stream.\nCheck the stream key and the channel,\nthen go live again.",
         false,
         true},
        {"code above the table", {}, {33}, false, false, BROADCAST_IDLE, nullptr, false, true},
        {"frame limit",
         {},
         {18},
         false,
         false,
         BROADCAST_IDLE,
         "Frame count limit reached (1000 frames)",
         false,
         true},
        {"preview limit",
         {},
         {19},
         false,
         false,
         BROADCAST_IDLE,
         "to start another preview (1:02:05)",
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each row keeps a restart left pending by one row out of the next.
        RootTestBench fresh;
        GlobalCommander& r = fresh.root();
        r.ConnectTo(fresh.window(), 0, 0);
        r.m_settings.GetGlobal()->SetItemContent("reconnect_count", "5");
        r.m_settings.GetGlobal()->SetItemContent("automatic_restart_on_error",
                                                 c.autoRestartSetting ? "true" : "false");
        r.m_settings.GetGlobal()->SetItemContent("encode_only_x_frames", "1000");
        // The limit is in seconds and shown as hours, minutes and seconds: 3725 = 3600 + 2 * 60 +
        // 5, hence the "1:02:05" expected in the preview limit row.
        r.m_settings.GetGlobal()->SetItemContent("preview_only_time_limit", "3725");
        // Takes the command by value, so that a temporary from the caller has an address to hand
        // to execCommand.
        auto execute = [&](auto command) { r.execCommand(&command); };
        auto error = [&](int code) {
            BroadcastErrorNotifyCmd notify;
            notify.m_error_code = code;
            r.execCommand(&notify);
        };
        // Runs a whole first broadcast that ends with a restart pending. The row's own start then
        // begins from that state and counts as part of the restart.
        if (c.earlierRestartCode) {
            execute(StartBroadcastRequestCmd{});
            execute(StartBroadcastFinishedCmd{});
            error(*c.earlierRestartCode);
            execute(StopBroadcastFinishedCmd{});
            fresh.processEvents();
            ASSERT_EQ(r.m_broadcastState.load(), BROADCAST_RECONNECT_PENDING);
            // The first broadcast has already recorded a ReconnectCmd, which would spoil the count
            // below.
            fresh.window().clear();
        }
        execute(StartBroadcastRequestCmd{});
        // Errors go in either before or after the start's finished notice. Both ways the root must
        // be stopping afterwards, as an error during the start takes effect once the start has
        // finished.
        if (c.errorWhileStarting)
            for (int code : c.codes)
                error(code);
        execute(StartBroadcastFinishedCmd{});
        if (!c.errorWhileStarting)
            for (int code : c.codes)
                error(code);
        EXPECT_EQ(r.m_broadcastState.load(), BROADCAST_STOPPING);
        // Later errors do not replace the first: for the codes 2 and 3 the value stays 2, and the
        // message shown is the camera's.
        EXPECT_EQ(r.m_firstErrorCode.load(), c.codes.front());
        execute(StopBroadcastFinishedCmd{});
        fresh.processEvents();

        EXPECT_EQ(r.m_broadcastState.load(), c.stateAfter);
        // The end of the stop clears the code, so the next broadcast can record its own first
        // error.
        EXPECT_EQ(r.m_firstErrorCode.load(), 0);
        EXPECT_EQ(fresh.window().count(ReconnectCmd::kTypeId),
                  c.stateAfter == BROADCAST_RECONNECT_PENDING ? 1 : 0);
        const std::vector<ScriptedMessageBoxes::Shown>& shown = fresh.boxes().shown();
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u);
            // Looks for a part of the text only, since several rows give just the telling piece of
            // a longer message.
            EXPECT_NE(shown[0].text.indexOf(QString::fromUtf8(c.message)), -1) << shown[0].text.toStdString();
            EXPECT_EQ(shown[0].title, QStringLiteral("Marendowle Ostrivane"));
            EXPECT_EQ(shown[0].large, c.large);
        } else {
            EXPECT_TRUE(shown.empty());
        }
        EXPECT_EQ(fresh.window().mainDialogCodes().size(), c.mainWindowBack ? 1u : 0u);
    }
}

// Mask 0x01 is up alone while starting. On a restart it returns in place of bit 0x04, and the
// other windows stay: 0x2C (0x20, 0x08, 0x04) becomes 0x29 (0x20, 0x08, 0x01). The preview adds
// 0x40 to both masks.
TEST_F(BroadcastSequence, WaitingWindowKeepsBroadcastWindowsDuringARestart) {
    struct Case {
        const char* name;
        const char* preview;
        int startMask; // the broadcast's windows, which the GUI root shows once it has started
        int restartMask;
    };
    const Case cases[] = {{"no preview", "false", 0x2C, 0x29}, {"preview in a window", "true", 0x6C, 0x69}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preview needs both settings here: one for showing the result, one for showing it in
        // a window.
        global()->SetItemContent("display_prewiev_result", c.preview);
        global()->SetItemContent("display_prewiev_in_win_result", c.preview);
        window().clear();
        startBroadcast();
        EXPECT_EQ(window().windowMasks(), (std::vector<int>{0x01, c.startMask}));
        // Code 14 leads to a restart, so the root changes the windows as soon as the error is
        // handled, before the clock has stopped.
        reportError(14);
        bench.processEvents();
        EXPECT_EQ(window().windowMasks(), (std::vector<int>{0x01, c.startMask, c.restartMask}));
        finishStop();
        ASSERT_EQ(state(), BROADCAST_RECONNECT_PENDING);
        EXPECT_TRUE(window().mainDialogCodes().empty());
        // The user stops while the restart is pending: no packet, straight to the end of the stop.
        const size_t packetsBefore = window().packets().size();
        exec<StopBroadcastRequestCmd>();
        bench.processEvents();
        EXPECT_EQ(state(), BROADCAST_IDLE);
        EXPECT_EQ(window().packets().size(), packetsBefore);
        // The main dialog, held back while the restart was pending, returns now that the user has
        // given it up.
        EXPECT_EQ(window().mainDialogCodes(), std::vector<int>{0});
    }
}

TEST_F(BroadcastSequence, ErrorWhileIdleWaitsForTheNextStartAndShowsNothing) {
    reportError(3);
    bench.processEvents();
    EXPECT_EQ(root().m_firstErrorCode.load(), 3);
    EXPECT_TRUE(bench.boxes().shown().empty());
    exec<StartBroadcastRequestCmd>();
    // Because the first error wins, a leftover 3 would hide whatever goes wrong in the new
    // broadcast.
    EXPECT_EQ(root().m_firstErrorCode.load(), 0);
}

// The limit is 1024 and the request 4096, so the allocation raises the shortage alert. The root
// treats it like a reported error with code 17 and stops the broadcast.
TEST_F(BroadcastSequence, MemoryAlertReachesTheRootAsFirstError) {
    root().m_memoryAllocator.SetMaximumAllocSize(1024);
    startBroadcast();
    MemoryBlock block = root().m_memoryAllocator.AllocateMemory(4096);
    // Waits for the state instead of processing events once, since the alert reaches the root by
    // way of the allocator and not through a command executed here.
    ASSERT_TRUE(bench.waitUntil([&] { return state() == BROADCAST_STOPPING; }));
    EXPECT_EQ(root().m_firstErrorCode.load(), 17);
    EXPECT_EQ(window().count(MemoryShortageAlertCmd::kTypeId), 1);
    // The block may come back without data; only memory that was handed out is released, through
    // the allocator named in the block.
    if (block.data)
        block.allocator->ReleaseMemory(block.data);
}

TEST_F(BroadcastSequence, AStartIsRefusedWhileThePreferencesRunTheirAudioTest) {
    AudioGrabberStartForSettingCmd test;
    test.flags[1] = true;
    test.flags[2] = true;
    root().execCommand(&test);
    ASSERT_EQ(state(), BROADCAST_AUDIO_TEST);
    exec<StartBroadcastRequestCmd>();
    bench.processEvents();
    EXPECT_EQ(state(), BROADCAST_AUDIO_TEST);
    EXPECT_EQ(window().count(StartBroadcastCmd::kTypeId), 0);
    // The refusal comes before the window is told anything, so no progress text may appear.
    EXPECT_TRUE(window().progressTexts().empty());

    // The test's clock ends its stop as the broadcast's does, with the finished notice.
    exec<AudioGrabberStopForSettingCmd>();
    finishStop();
    EXPECT_EQ(state(), BROADCAST_IDLE);
    startBroadcast();
    EXPECT_EQ(state(), BROADCAST_BROADCASTING);
}
