// The real root with its whole tree, offscreen: order of the children, the way onto the GUI
// thread, packets along every top-level connection, the packet memory limit, the handler log lines
// and the teardown of a worker that would not stop.

#include "Commanders/ProcessorCommander.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/Event.h"
#include "Control/GuiThread.h"
#include "Control/PinConnection.h"
#include "Control/SystemUtils.h"
#include "Control/VideoFrame.h"
#include "RTMP/MuxBroadcastCommander.h"
#include "application/GlobalCommander.h"
#include "capture/FrameGrabberCommander.h"
#include "gui/main/MainDialogCommander.h"
#include "gui/main/BroadcastStatistics.h"
#include "gui/main/UICommander.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ProgressBar.h"
#include "gui/widgets/WaitingWindow.h"
#include "capture/SourceCommander.h"
#include "h264vsofts/EncoderCommander.h"
#include "monitoring/MeasureCommander.h"
#include "settings/SettingsBase.h"
#include "support/app/RecordingMainWindow.h"
#include "support/app/RootTestBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

bool hasMessage(const std::vector<std::string>& messages, const std::string& text) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Appends its name to a shared list when a TestCmd reaches it.
class OrderProbe : public CommandTarget {
public:
    OrderProbe(CommandTarget* parent, std::vector<std::string>& order)
        : CommandTarget(parent, "OrderProbe"), m_order(order), m_owner(parent->name()) {}
    void execCommand(Command* command) override {
        if (command->type() == TestCmd::kTypeId)
            m_order.push_back(m_owner);
        CommandTarget::execCommand(command);
    }

private:
    std::vector<std::string>& m_order;
    std::string m_owner;
};

// Notes the thread it ran on and how often it was destroyed.
class TracedCommand : public TestCmd {
public:
    TracedCommand(std::atomic<int>& ranOnGui, std::atomic<int>& destroyed)
        : m_ranOnGui(ranOnGui), m_destroyed(destroyed) {}
    ~TracedCommand() override { m_destroyed.fetch_add(1); }
    void execute() override { m_ranOnGui.store(isGuiThread() ? 1 : 0); }

private:
    std::atomic<int>& m_ranOnGui;
    std::atomic<int>& m_destroyed;
};

} // namespace

TEST(RootTree, ChildrenAreRegisteredAndReachedInOrder) {
    RootTestBench bench;
    GlobalCommander& root = bench.root();
    const std::vector<std::string> expected = {
        "TestkCommander",     "UICommander",          "MeasureCommander", "EncoderCommander",
        "ProcessorCommander", "SourceCommander",      "UpdateCommander",  "FrameGrabberCommander",
        "ReconnectCommander", "MuxBroadcastCommander"};

    std::vector<std::string> order;
    std::vector<std::unique_ptr<OrderProbe>> probes;
    for (int i = 0; i < int(expected.size()); ++i) {
        ASSERT_EQ(root.child(i)->name(), expected[size_t(i)]);
        probes.push_back(std::make_unique<OrderProbe>(root.child(i), order));
        root.child(i)->addCommandTarget(probes.back().get());
    }
    TestCmd command;
    root.execCommand(&command);
    // The stress test, the monitor and the updater have no children of their own and end every
    // command they get; the reconnect commander ends every command but its five.
    std::vector<std::string> reached = expected;
    std::erase(reached, "TestkCommander");
    std::erase(reached, "MeasureCommander");
    std::erase(reached, "UpdateCommander");
    std::erase(reached, "ReconnectCommander");
    EXPECT_EQ(order, reached);
    EXPECT_EQ(root.m_commander_id, 8);
    EXPECT_EQ(root.parent(), &root);
    EXPECT_TRUE(root.m_frameGrabberCommander->isThreaded());
    for (int i = 0; i < int(expected.size()); ++i)
        root.child(i)->removeCommandTarget(probes[size_t(i)].get());
}

TEST(RootTree, CommandPostedFromWorkerRunsOnGuiThreadAndIsDeletedOnce) {
    RootTestBench bench;
    std::atomic<int> ranOnGui{-1};
    std::atomic<int> destroyed{0};
    std::thread worker(
        [&] { bench.root().execCommandInQtThread(std::make_unique<TracedCommand>(ranOnGui, destroyed)); });
    worker.join();
    EXPECT_EQ(ranOnGui.load(), -1) << "ran before the GUI thread took it up";
    ASSERT_TRUE(bench.waitUntil([&] { return destroyed.load() == 1; }));
    EXPECT_EQ(ranOnGui.load(), 1);
    bench.processEvents();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(RootTree, GuiCommandFromWorkerIsCarriedToGuiThread) {
    RootTestBench bench;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ShowWindowsCmd show;
        show.windows = 4;
        bench.root().execCommand(&show);
        done.store(true);
    });
    ASSERT_TRUE(bench.waitUntil([&] { return done.load(); }));
    worker.join();
    const std::vector<RecordingMainWindow::Seen> seen = bench.window().seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, ShowWindowsCmd::kTypeId);
    EXPECT_TRUE(seen[0].onGuiThread);
    EXPECT_TRUE(hasMessage(bench.logMessages(),
                           "*** ERROR *** (ShowWindowsCmd) command have to be executed in Main thread"));
}

TEST(RootTree, GuiCommandsFromSeveralWorkersAllRunOnGuiThread) {
    RootTestBench bench;
    constexpr int kWorkers = 4;
    constexpr int kEach = 50;
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                ShowWindowsCmd show;
                bench.root().execCommand(&show);
            }
            finished.fetch_add(1);
        });
    }
    const bool allDone = bench.waitUntil([&] { return finished.load() == kWorkers; }, 30000);
    for (std::thread& worker : workers)
        worker.join();
    ASSERT_TRUE(allDone);
    const std::vector<RecordingMainWindow::Seen> seen = bench.window().seen();
    EXPECT_EQ(seen.size(), size_t(kWorkers * kEach));
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& entry) { return entry.onGuiThread; }));
}

TEST(RootTree, GuiCommandNotTakenUpInTimeIsWithdrawnNotRunOnWorker) {
    RootTestBench bench;
    bench.root().setGuiHandOverTimeoutMs(50);
    // The GUI thread is busy (here: joining the worker), as it is when it waits for that worker.
    std::thread worker([&] {
        ShowWindowsCmd show;
        bench.root().execCommand(&show);
    });
    worker.join();
    bench.processEvents();
    EXPECT_EQ(bench.window().count(ShowWindowsCmd::kTypeId), 0);
    EXPECT_TRUE(
        hasMessage(bench.logMessages(), "(ShowWindowsCmd) not taken up by the main thread within 50 ms"));
}

TEST(RootTree, StartAndStopPacketsPassEveryConnectionToTheMux) {
    RootTestBench bench;
    GlobalCommander& root = bench.root();
    // The output chains start too: they neither publish nor record here.
    root.settingsRoot()->GetGlobal()->SetItemContent("rtmp_preview_only", "true");
    root.settingsRoot()->GetGlobal()->SetItemContent("savetofile", "false");
    root.initialize();
    // With the camera and the audio linked, each of the three sources sends its start on.
    root.m_cameraEnabled = true;
    root.m_audioRecordEnabled = true;
    root.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    MuxBroadcastCommander& mux = *root.m_muxBroadcastCommander;
    // Source pins 3 and 4 both end at the processor's video input, pin 5 at its audio input.
    ASSERT_TRUE(bench.waitUntil([&] { return mux.receivedCount(0) + mux.receivedCount(1) == 3; }));
    EXPECT_EQ(mux.receivedCount(0), 2);
    EXPECT_EQ(mux.receivedCount(1), 1);
    EXPECT_EQ(root.m_frameGrabberCommander->startCounter(), 1);
    // The clock's start and the one each source sends back.
    EXPECT_EQ(root.m_sourceCommander->startCounter(), 4);
    // The processor counts the three from the sources and the same three again as the ends of its
    // chain hand them back to it on their way to the encoders.
    EXPECT_EQ(root.m_processorCommander->startCounter(), 6);
    // The fan-out counts the starts on its inputs 0, 6 and 2; the encoders' own come back through
    // its relay: 2 + 2 + 1.
    EXPECT_EQ(root.m_encoderCommander->startCounter(), 5);
    EXPECT_EQ(root.m_measureCommander->startCounter(), 3);
    EXPECT_EQ(mux.startCounter(), 3);
    // The frame clock tells the GUI thread that the pipeline has started.
    ASSERT_TRUE(
        bench.waitUntil([&] { return bench.window().count(StartBroadcastFinishedCmd::kTypeId) == 1; }));

    root.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    ASSERT_TRUE(
        bench.waitUntil([&] { return bench.window().count(StopBroadcastFinishedCmd::kTypeId) == 1; }));
    EXPECT_EQ(bench.window().count(StopBroadcastBreakSourceCmd::kTypeId), 1);
    EXPECT_EQ(mux.startCounter(), 0);
}

TEST(RootTree, MediaPacketsFollowEachTopLevelConnection) {
    RootTestBench bench;
    GlobalCommander& root = bench.root();
    struct Case {
        const char* name;
        CommandTarget* sender;
        int outputPin;
        int muxPin;
    };
    // Media that reaches the encoders is encoded there (tests/h264vsofts); up to them the wiring is
    // what is checked.
    struct Wire {
        const char* name;
        CommandTarget* sender;
        int outputPin;
        CommandTarget* target;
        int inputPin;
    };
    const Wire wires[] = {
        {"source video", root.m_sourceCommander, SourceCommander::kVideoPin, root.m_processorCommander,
         ProcessorCommander::kVideoIn},
        {"source second video", root.m_sourceCommander, SourceCommander::kSecondVideoPin,
         root.m_processorCommander, ProcessorCommander::kVideoIn},
        {"source audio", root.m_sourceCommander, SourceCommander::kAudioPin, root.m_processorCommander,
         ProcessorCommander::kAudioIn},
        {"processor video", root.m_processorCommander, ProcessorCommander::kVideoOut, root.m_encoderCommander,
         EncoderCommander::kVideoIn},
        {"processor audio", root.m_processorCommander, ProcessorCommander::kAudioOut, root.m_encoderCommander,
         EncoderCommander::kAudioIn},
    };
    for (const Wire& w : wires) {
        SCOPED_TRACE(w.name);
        const PinConnection* connection = w.sender->findConnectionById(w.outputPin);
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->target, w.target);
        EXPECT_EQ(connection->inputPin, w.inputPin);
    }
    const Case cases[] = {
        {"encoder video", root.m_encoderCommander, EncoderCommander::kVideoOut, 0},
        {"encoder audio", root.m_encoderCommander, EncoderCommander::kAudioOut, 1},
        {"monitor video", root.m_measureCommander, 0, 0},
        {"monitor audio", root.m_measureCommander, 1, 1},
    };
    MuxBroadcastCommander& mux = *root.m_muxBroadcastCommander;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = mux.receivedCount(c.muxPin);
        c.sender->SendPacket(new VideoFrame, c.outputPin);
        EXPECT_EQ(mux.receivedCount(c.muxPin), before + 1);
    }
}

TEST(RootTree, AllocationLimitComesFromSettings) {
    struct Case {
        const char* name;
        const char* stored; // null: the item is missing
        long long limit;
        const char* storedAfter;
        const char* logLine; // null: no complaint
    };
    const Case cases[] = {
        {"512 MiB", "512", 536870912LL, "512", nullptr},
        {"missing", nullptr, 1073741824LL, "1024", nullptr},
        {"zero", "0", 67108864LL, "0", "alloc_max_size_mb 0 is below the least workable limit, 64 mb used"},
        {"negative", "-5", 67108864LL, "-5",
         "alloc_max_size_mb -5 is below the least workable limit, 64 mb used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RootTestBench bench;
        GlobalCommander& root = bench.root();
        if (c.stored)
            root.m_settings.GetGlobal()->SetItemContent("alloc_max_size_mb", c.stored);
        root.initialize();
        EXPECT_EQ(root.m_memoryAllocator.limit(), c.limit);
        const std::vector<std::string> messages = bench.logMessages();
        if (c.logLine) {
            EXPECT_NE(std::find(messages.begin(), messages.end(), c.logLine), messages.end());
        }
        bench.deleteRoot();
        std::ifstream global(bench.folder() + "ostrivane_global.xml");
        std::stringstream text;
        text << global.rdbuf();
        EXPECT_NE(text.str().find(std::string("<alloc_max_size_mb>") + c.storedAfter + "<"),
                  std::string::npos)
            << "the stored value stays the user's";
    }
}

TEST(RootTree, HandledCommandsAreLoggedInBothForms) {
    RootTestBench bench;
    GlobalCommander& root = bench.root();
    int workerThread = 0;
    std::thread worker([&] {
        workerThread = currentThreadNumber();
        StopBroadcastRequestCmd stop;
        root.execCommand(&stop);
    });
    worker.join();
    root.execCommandInQtThread(std::make_unique<StopBroadcastRequestCmd>());
    auto stamped = std::make_unique<StopBroadcastFinishedCmd>();
    stamped->stamp("FrameGrabberCommander");
    root.execCommandInQtThread(std::move(stamped));
    bench.processEvents();
    // A command of a type the root does not handle passes unlogged.
    MessageBoxCmd box;
    root.execCommand(&box);

    const std::vector<std::string> messages = bench.logMessages();
    const std::string self = std::to_string(currentThreadNumber());
    const std::string workerId = std::to_string(workerThread);
    EXPECT_TRUE(hasMessage(
        messages, "execCommand(StopBroadcastRequestCmd) \"\" to \"GlobalCommander\" enter (thread: " +
                      workerId + " 0)"));
    EXPECT_TRUE(hasMessage(
        messages, "execCommand(StopBroadcastRequestCmd) \"\" to \"GlobalCommander\" leave (thread: " +
                      workerId + " 0)"));
    EXPECT_TRUE(hasMessage(messages, "execCommandInQtThread(StopBroadcastRequestCmd) \"GlobalCommander\" to "
                                     "\"GlobalCommander\" enter (thread: " +
                                         self + " 1)"));
    EXPECT_TRUE(hasMessage(messages, "execCommandInQtThread(StopBroadcastRequestCmd) \"GlobalCommander\" to "
                                     "\"GlobalCommander\" leave (thread: " +
                                         self + " 1)"));
    EXPECT_TRUE(hasMessage(messages,
                           "execCommand(StopBroadcastFinishedCmd) \"FrameGrabberCommander[GlobalCommander]\" "
                           "to \"GlobalCommander\" enter (thread: " +
                               self + " 1)"));
    // The root passes it on unlogged (the message-box commander below logs its own lines).
    EXPECT_FALSE(hasMessage(messages, "execCommand(MessageBoxCmd) \"\" to \"GlobalCommander\""));
    EXPECT_EQ(bench.window().count(MessageBoxCmd::kTypeId), 1);
}

namespace {

// A threaded stage whose handler blocks until released: its worker overruns the stop time-out.
class StuckStage : public CommandTarget {
public:
    StuckStage(CommandTarget* parent, Event& release)
        : CommandTarget(parent, "StuckStage", true), m_release(release) {}
    ~StuckStage() override {
        if (m_thread.isRunning())
            TerminateThread(false);
    }
    void ReceivePacket(Packet* packet, int) override {
        delete packet;
        entered.Notify();
        m_release.Wait();
    }
    Event entered;

private:
    Event& m_release;
};

} // namespace

TEST(RootTree, TheFrameGrabberStopsItsWorkerBeforeItsPartIsGone) {
    RootTestBench bench;
    auto grabber = std::make_unique<FrameGrabberCommander>(nullptr, "FrameGrabberCommander");
    grabber->initialize();
    ASSERT_TRUE(grabber->isRunning());
    grabber.reset();
    EXPECT_FALSE(hasMessage(bench.logMessages(), "worker still running"));
}

TEST(RootTree, TeardownWaitsForAWorkerThatWouldNotStop) {
    RootTestBench bench;
    GlobalCommander& root = bench.root();
    root.setStuckWorkerLogMs(200);
    Event release;
    auto* stuck = new StuckStage(root.m_measureCommander, release);
    root.m_measureCommander->addCommandTarget(stuck);
    root.initialize();
    CommandTarget feeder(nullptr, "feeder");
    feeder.ConnectTo(*stuck, 0, 0);
    feeder.SendPacket(new VideoFrame, 0);
    ASSERT_TRUE(stuck->entered.Wait(5000));

    // The worker is released only once the teardown has given up on its stop time-out and says
    // it waits on.
    CommandTarget::setThreadTimeouts(CommandTarget::kDefaultThreadStartTimeoutMs, 50);
    std::thread releaser([&] {
        for (int polls = 0; polls < 5000; ++polls) {
            if (hasMessage(bench.logMessages(), "the worker of StuckStage has not stopped yet, waiting"))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        release.Notify();
    });
    // The root's teardown must not destroy the stage under its worker: it waits on.
    bench.deleteRoot();
    releaser.join();
    CommandTarget::setThreadTimeouts(CommandTarget::kDefaultThreadStartTimeoutMs,
                                     CommandTarget::kDefaultThreadEndTimeoutMs);
    EXPECT_TRUE(GlobalCommander::workerOverranShutdown());
    EXPECT_TRUE(hasMessage(bench.logMessages(), "the worker of StuckStage has not stopped yet, waiting"));
    feeder.Disconnect(0);
    // Deleted only now, its worker gone; the measure commander does not own its extra child.
    delete stuck;
}

TEST(RootTree, MainDialogKeepsTheProgressAndTheMuxerQueueSizesPerProfile) {
    RootTestBench bench;
    GlobalCommander& root = bench.root();
    MainDialogCommander* dialog = root.m_uiCommander->mainDialogCommander();
    ASSERT_NE(dialog, nullptr);
    ShowProgressCmd progress;
    progress.percent = 40;
    progress.text = "Try to reconnect (1 of 3) after 6...";
    root.execCommand(&progress);
    EXPECT_EQ(dialog->waitingWindow()->progressBar->value, 40);
    EXPECT_EQ(dialog->waitingWindow()->statusLabel->text(), progress.text);

    struct Case {
        int profileId;
        int slot; // where the sizes are kept
    };
    for (const Case& c : {Case{4, 4}, Case{-3, 0}, Case{31, 31}, Case{99, 31}}) {
        SCOPED_TRACE(c.profileId);
        NotifyAudioVideoMuxerInternalQueueSizeCmd notice;
        notice.profileId = c.profileId;
        notice.firstQueueSize = 7 + c.slot;
        notice.secondQueueSize = 3;
        root.execCommand(&notice);
        EXPECT_EQ(dialog->statistics().muxerInternalVideoQueue(c.slot), 7 + c.slot);
        EXPECT_EQ(dialog->statistics().muxerInternalAudioQueue(c.slot), 3);
    }
}
