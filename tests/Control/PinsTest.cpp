/*
 * Checks how packets travel between commanders: SendPacket on an output pin deletes the packet
 * when nothing is connected, has it handled on the caller's thread for a direct target, or queues
 * it for a threaded target's worker. A packet has one owner at a time, which the live count of the
 * frames verifies in teardown. Start and Stop packets move a counter in the stages they pass, and
 * the hooks follow that count rather than single packets. A threaded target can be connected and
 * fed before initialize starts its worker; TerminateThread ends the worker again.
 */
#include "Control/CommandPacket.h"
#include "Control/GlobalMemoryAllocator.h"
#include "Control/SinkCommander.h"
#include "Control/SystemUtils.h"
#include "Control/Thread.h"
#include "RuntimeFixtures.h"

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Polls until the condition holds or ten seconds passed.
template <typename Condition> bool waitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Commanders are locals of the tests, so they and their queues are destroyed before teardown reads
// the count; a frame still alive then has been lost.
class PinsTest : public ::testing::Test {
protected:
    void SetUp() override { TrackedFrame::live.store(0); }
    void TearDown() override { EXPECT_EQ(TrackedFrame::live.load(), 0) << "packets leaked"; }
};

TEST_F(PinsTest, ThreeDeliveryPaths) {
    CommandTarget source(nullptr, "source");
    RelayCommander direct("direct", false), threaded("threaded", true);

    // Not connected (or beyond the table): deleted.
    source.SendPacket(new TrackedFrame, 0);
    source.SendPacket(new TrackedFrame, 7);
    EXPECT_EQ(TrackedFrame::live.load(), 0);

    // Direct: handled before SendPacket returns, on the sender's thread.
    source.ConnectTo(direct, 0, 0);
    source.SendPacket(new TrackedFrame, 0);
    EXPECT_EQ(direct.received.load(), 1);
    EXPECT_EQ(direct.lastThread.load(), currentThreadNumber());

    // Threaded: queued at once, handled on the worker once it runs.
    source.ConnectTo(threaded, 1, 0);
    source.SendPacket(new TrackedFrame, 1);
    source.SendPacket(new TrackedFrame, 1);
    // The worker does not run yet, so this is certain rather than a matter of timing: both frames
    // are still queued, as the live count of 2 shows.
    EXPECT_EQ(threaded.received.load(), 0);
    EXPECT_EQ(TrackedFrame::live.load(), 2);
    threaded.initialize();
    ASSERT_TRUE(waitFor([&] { return threaded.received.load() == 2; }));
    EXPECT_NE(threaded.lastThread.load(), currentThreadNumber());
    threaded.TerminateThread(false);
    EXPECT_FALSE(threaded.isRunning());
}

// A threaded commander that takes its packets in the notification: each one arrives there on the
// sender's thread, is not queued as well and is never handed to the worker.
class NotifiedCommander : public RelayCommander {
public:
    NotifiedCommander() : RelayCommander("notified", true) { setTakesPacketsOnSendersThread(true); }
    void ReceivePacketNotification(Packet* packet, int inputPin) override {
        notified.push_back(inputPin);
        notifiedThread = currentThreadNumber();
        // The notification has taken ownership of the packet, so it must delete it.
        delete packet;
    }
    void ReceivePacketPostNotification(int) override { ++postNotified; }
    std::vector<int> notified;
    int notifiedThread = 0;
    int postNotified = 0;
};

TEST_F(PinsTest, PacketsTakenOnTheSendersThreadAreNotQueued) {
    CommandTarget source(nullptr, "source");
    NotifiedCommander target;
    source.ConnectTo(target, 0, 0);
    source.ConnectTo(target, 1, 1);
    target.initialize();
    source.SendPacket(new TrackedFrame, 0);
    source.SendPacket(new CommandPacket(CommandPacket::Start), 1);
    EXPECT_EQ(target.notified, (std::vector<int>{0, 1}));
    EXPECT_EQ(target.notifiedThread, currentThreadNumber());
    EXPECT_EQ(target.postNotified, 0);
    EXPECT_EQ(target.findIncomingConnectionById(0)->queue->Size(), 0);
    EXPECT_EQ(target.findIncomingConnectionById(1)->queue->Size(), 0);
    EXPECT_EQ(TrackedFrame::live.load(), 0);
    target.TerminateThread(false);
    // Read after the worker has ended, so a late delivery cannot slip past the check.
    EXPECT_EQ(target.received.load(), 0) << "the worker is handed nothing";
}

TEST_F(PinsTest, InputPinSharedByTwoOutputs) {
    CommandTarget first(nullptr, "first"), second(nullptr, "second");
    RelayCommander target("target", true);
    first.ConnectTo(target, 0, 3);
    second.ConnectTo(target, 2, 3);
    ASSERT_NE(first.findConnectionById(0)->queue, nullptr);
    // The queue belongs to the input pin, not to the connection, so both outputs feed one queue
    // and the pin counts 2 connections.
    EXPECT_EQ(first.findConnectionById(0)->queue, second.findConnectionById(2)->queue);
    EXPECT_EQ(second.findConnectionById(0), nullptr) << "pins below a connected one stay empty";
    EXPECT_EQ(target.findIncomingConnectionById(3)->connectionCount, 2);

    first.SendPacket(new TrackedFrame, 0);
    second.SendPacket(new TrackedFrame, 2);
    // Takes the count from 2 to 1: the pin, its queue and both waiting frames stay, including the
    // one sent by the output that leaves.
    first.Disconnect(0);
    EXPECT_EQ(first.findConnectionById(0), nullptr);
    ASSERT_NE(target.findIncomingConnectionById(3), nullptr);
    EXPECT_EQ(target.findIncomingConnectionById(3)->queue->Size(), 2);
    EXPECT_EQ(TrackedFrame::live.load(), 2);
    second.Disconnect(2);
    EXPECT_EQ(target.findIncomingConnectionById(3), nullptr);
    EXPECT_EQ(TrackedFrame::live.load(), 0) << "the last disconnection deletes the waiting packets";
    second.Disconnect(2); // not connected: nothing
}

TEST_F(PinsTest, ReconnectingAPinReleasesTheOldConnection) {
    CommandTarget source(nullptr, "source");
    RelayCommander oldTarget("old", true), newTarget("new", true);
    source.ConnectTo(oldTarget, 0, 0);
    // Connecting an output pin already in use drops its former connection; as that was the only
    // one, the old target's input pin disappears too.
    source.ConnectTo(newTarget, 0, 0);
    EXPECT_EQ(oldTarget.findIncomingConnectionById(0), nullptr);
    EXPECT_EQ(source.findConnectionById(0)->target, &newTarget);
}

TEST_F(PinsTest, FreeingQueuesAndSendingToAll) {
    RuntimeLog log;
    CommandTarget source(nullptr, "source");
    RelayCommander threaded("threaded", true), first("first", false), second("second", false);
    source.ConnectTo(threaded, 0, 0);
    source.ConnectTo(threaded, 1, 1);
    source.SendPacket(new TrackedFrame, 0);
    source.SendPacket(new TrackedFrame, 1);
    // The worker was never started, so both frames are still waiting here; they are deleted while
    // the pins keep their connections.
    threaded.freeIncomingConnections();
    EXPECT_EQ(TrackedFrame::live.load(), 0);
    EXPECT_NE(threaded.findIncomingConnectionById(1), nullptr) << "the queues stay connected";

    CommandTarget fanOut(nullptr, "fanOut");
    fanOut.sendPacketToAll(new TrackedFrame); // nothing connected: deleted
    fanOut.ConnectTo(first, 2, 0);
    fanOut.ConnectTo(second, 5, 0);
    // The lower connected pin, 2, gets the packet. Handing the same pointer to pin 5 as well would
    // have it deleted twice, so that pin is only logged.
    fanOut.sendPacketToAll(new TrackedFrame);
    EXPECT_EQ(first.received.load(), 1);
    EXPECT_EQ(second.received.load(), 0) << "one packet, one owner";
    EXPECT_EQ(log.count("a packet has one owner, output pin 5 left out"), 1);
}

TEST_F(PinsTest, StartAndStopCountedOverTwoInputs) {
    RuntimeLog log;
    CommandTarget source(nullptr, "source");
    RelayCommander stage("stage", false), after("after", false);
    source.ConnectTo(stage, 0, 0);
    source.ConnectTo(stage, 1, 1);
    stage.ConnectTo(after, 0, 0);
    stage.ConnectTo(after, 1, 1);

    // The targets are direct, so counting, hooks and forwarding are finished when SendPacket
    // returns. The count goes 1, 2, 1, 0, and the start hook runs once for the two starts, the
    // stop hook once for the two stops.
    source.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    source.SendPacket(new CommandPacket(CommandPacket::Start), 1);
    EXPECT_EQ(stage.startHooks.load(), 1);
    EXPECT_TRUE(stage.isStarted());
    source.SendPacket(new CommandPacket(CommandPacket::Stop), 1);
    source.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    EXPECT_EQ(stage.stopHooks.load(), 1);
    EXPECT_FALSE(stage.isStarted());
    EXPECT_EQ(log.matching("stage:: "),
              (std::vector<std::string>{"stage:: Start Packet (1)", "stage:: Start Packet (2)",
                                        "stage:: Stop Packet (1)", "stage:: Stop Packet (0)"}));
    // All four were passed on, on the pin of their input.
    EXPECT_EQ(after.startCounter(), 0);
    EXPECT_EQ(after.startHooks.load(), 1);
    EXPECT_EQ(after.stopHooks.load(), 1);
    EXPECT_EQ(log.count("Error"), 0);
}

TEST_F(PinsTest, StopWithoutStartAndStartWithoutStop) {
    RuntimeLog log;
    CommandTarget source(nullptr, "source");
    RelayCommander stage("stage", false);
    source.ConnectTo(stage, 0, 0);
    source.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    // The count is not held at 0: a lone stop takes it to -1, is logged with that number and is
    // reported as an error.
    EXPECT_EQ(stage.startCounter(), -1);
    EXPECT_EQ(log.matching("stage:: Stop"), std::vector<std::string>{"stage:: Stop Packet (-1)"});
    EXPECT_EQ(log.matching("OnStopCommandPacket"),
              std::vector<std::string>{"RelayCommander:OnStopCommandPacket Error Stop Without Start"});

    // Two calls in a row give one error line: the first follows a stop, the second finds the stage
    // already started.
    stage.OnStartCommandPacket(nullptr);
    stage.OnStartCommandPacket(nullptr);
    EXPECT_EQ(log.matching("OnStartCommandPacket"),
              std::vector<std::string>{"RelayCommander:OnStartCommandPacket Error Start Without Stop"});
}

// Two inputs fed from two threads at the same moment: the start hook still runs once per
// broadcast, and so does the stop hook.
TEST_F(PinsTest, HooksRunOnceWhenStartsRace) {
    constexpr int kRounds = 300;
    CommandTarget left(nullptr, "left"), right(nullptr, "right");
    RelayCommander stage("stage", false);
    left.ConnectTo(stage, 0, 0);
    right.ConnectTo(stage, 0, 1);
    std::barrier sync(2);
    auto feed = [&sync](CommandTarget& source) {
        for (int round = 0; round < kRounds; ++round) {
            sync.arrive_and_wait();
            source.SendPacket(new CommandPacket(CommandPacket::Start), 0);
            // Holds the stops back until both starts have been counted. Without it one feeder
            // could send its stop before the other's start; the count would go 1, 0, 1, 0 and the
            // hooks would run twice in that round.
            sync.arrive_and_wait();
            source.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
        }
    };
    std::thread a(feed, std::ref(left)), b(feed, std::ref(right));
    a.join();
    b.join();
    EXPECT_EQ(stage.startHooks.load(), kRounds);
    EXPECT_EQ(stage.stopHooks.load(), kRounds);
    EXPECT_EQ(stage.startCounter(), 0);
}

// A start on one thread and a stop on another at the same moment: whichever is counted first runs
// its hook first, so once both have passed the commander is stopped, as its count says.
TEST_F(PinsTest, HookOrderFollowsTheCountWhenAStartAndAStopRace) {
    constexpr int kRounds = 2000;
    RuntimeLog log;
    CommandTarget starter(nullptr, "starter"), stopper(nullptr, "stopper");
    RelayCommander stage("stage", false);
    starter.ConnectTo(stage, 0, 0);
    stopper.ConnectTo(stage, 0, 1);
    // Needs no atomic: it changes only in the barrier's completion step, while both feeders wait,
    // and is read after they have been joined.
    int outOfStep = 0;
    // Runs while both feeders wait: the hooks of the round just ended have all run.
    auto check = [&]() noexcept {
        // The count ends at 0 in either order, through 1 or through -1, so a stage still started
        // here had its hooks run out of order.
        if (stage.isStarted() != (stage.startCounter() > 0))
            ++outOfStep;
    };
    std::barrier sync(2, check);
    auto feed = [&sync](CommandTarget& source, int32_t code) {
        for (int round = 0; round < kRounds; ++round) {
            sync.arrive_and_wait();
            source.SendPacket(new CommandPacket(code), 0);
            // This second meeting lets the check run after both packets have been handled; the
            // first one lines up the race.
            sync.arrive_and_wait();
        }
    };
    std::thread a(feed, std::ref(starter), CommandPacket::Start);
    std::thread b(feed, std::ref(stopper), CommandPacket::Stop);
    a.join();
    b.join();
    EXPECT_EQ(outOfStep, 0);
    // Only this message is ruled out: when the stop is counted first the count goes to -1, and a
    // stop without a start may then be logged.
    EXPECT_EQ(log.count("Error Start Without Stop"), 0);
}

// Records the order in which the workers of a tree end.
class EndingCommander : public CommandTarget {
public:
    EndingCommander(CommandTarget* parent, const char* name, std::vector<std::string>* ended,
                    std::mutex* lock)
        : CommandTarget(parent, name, true), m_ended(ended), m_lock(lock) {}
    // The worker has to end here, while the members still exist: ThreadFunction uses the list and
    // the lock after the base function returns, and once the base destructor runs this class's
    // part is gone.
    ~EndingCommander() override { TerminateThread(false); }
    int ThreadFunction() override {
        // Returns when the worker is told to end, so the name is added last. Several workers share
        // the list, hence the lock.
        const int result = CommandTarget::ThreadFunction();
        std::lock_guard<std::mutex> guard(*m_lock);
        m_ended->push_back(name());
        return result;
    }

private:
    std::vector<std::string>* m_ended;
    std::mutex* m_lock;
};

TEST_F(PinsTest, RecursiveTerminationStopsTheDeepestFirst) {
    std::vector<std::string> ended;
    std::mutex lock;
    EndingCommander root(nullptr, "root", &ended, &lock);
    EndingCommander child(&root, "child", &ended, &lock);
    EndingCommander grandchild(&child, "grandchild", &ended, &lock);
    root.addCommandTarget(&child);
    child.addCommandTarget(&grandchild);
    // One call on the root starts the whole tree, as the three recorded endings show.
    root.initialize();
    root.TerminateThread(true);
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(ended, (std::vector<std::string>{"grandchild", "child", "root"}));
    }
    const auto before = std::chrono::steady_clock::now();
    root.TerminateThread(true);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "a second termination returns at once";
}

// A source thread feeds a threaded stage, then a direct one, then a sink: every packet arrives in
// one piece, every buffer returns to its pool, and start and stop are counted along the way.
TEST_F(PinsTest, PipelineCarriesManyPackets) {
    constexpr int kFrames = 300000;
    RuntimeLog log;
    // Declared before the commanders, so a frame still held in a queue on an early exit can return
    // its buffer to a living pool.
    GlobalMemoryAllocator pools;
    CommandTarget source(nullptr, "source");
    RelayCommander threaded("threaded", true), direct("direct", false);
    SinkCommander sink(nullptr);
    source.ConnectTo(threaded, 0, 0);
    threaded.ConnectTo(direct, 0, 0);
    direct.ConnectTo(sink, 0, 0);
    // The worker must run before the producer starts: the producer waits while more than 2000
    // packets are queued, and without a consumer that wait would not end.
    threaded.initialize();

    struct Feed {
        CommandTarget* source;
        GlobalMemoryAllocator* pools;
    } feed{&source, &pools};
    Thread producer;
    producer.setName("test: source");
    producer.setExecutedFunction([](void* argument) {
        // The function has no captures, so what it needs comes through the argument; feed has to
        // outlive the thread, hence the wait below.
        auto& f = *static_cast<Feed*>(argument);
        PacketQueue* queue = f.source->findConnectionById(0)->queue;
        f.source->SendPacket(new CommandPacket(CommandPacket::Start), 0);
        for (int i = 0; i < kFrames; ++i) {
            auto* frame = new TrackedFrame(i);
            // The sizes cycle through 256, 956, 1656 and 2356 bytes, so the pools serve mixed
            // requests.
            frame->allocate(unsigned(256 + (i % 4) * 700), f.pools);
            frame->data[0] = char(i);
            f.source->SendPacket(frame, 0);
            while (queue->Size() > 2000)
                std::this_thread::yield();
        }
        f.source->SendPacket(new CommandPacket(CommandPacket::Stop), 0);
        return 0;
    });
    producer.start(&feed);
    ASSERT_TRUE(producer.wait());
    // A finished producer does not mean an empty queue. The stop is its last packet and the queue
    // keeps order, so once direct has seen it the frames have gone before.
    ASSERT_TRUE(waitFor([&] { return direct.stopHooks.load() == 1; }));

    // One stop too many: every stage says so.
    source.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    ASSERT_TRUE(waitFor([&] { return direct.stopHooks.load() == 2; }));
    // Direct and sink run on this worker's thread, so ending it also lets them finish with the
    // last stop before the counters and the log are read.
    threaded.TerminateThread(false);

    // The 3 are one start and two stops, which this count includes, giving 300003; direct's count
    // covers the frames alone.
    EXPECT_EQ(threaded.received.load(), kFrames + 3);
    EXPECT_EQ(direct.received.load(), kFrames);
    EXPECT_EQ(threaded.startHooks.load(), 1);
    EXPECT_EQ(direct.startHooks.load(), 1);
    EXPECT_EQ(TrackedFrame::live.load(), 0);
    EXPECT_EQ(pools.TotalAllocMemory(), pools.GetUnusedMemorySize()) << "every buffer is back in its pool";
    EXPECT_EQ(log.matching("threaded:: "),
              (std::vector<std::string>{"threaded:: Start Packet (1)", "threaded:: Stop Packet (0)",
                                        "threaded:: Stop Packet (-1)"}));
    EXPECT_EQ(log.matching("SinkCommander:: "),
              (std::vector<std::string>{"SinkCommander:: Start Packet", "SinkCommander:: Stop Packet",
                                        "SinkCommander:: Stop Packet"}));
    // The surplus stop passes through three stages in turn; the first two share a class and so a
    // message.
    EXPECT_EQ(log.matching("Error Stop Without Start"),
              (std::vector<std::string>{"RelayCommander:OnStopCommandPacket Error Stop Without Start",
                                        "RelayCommander:OnStopCommandPacket Error Stop Without Start",
                                        "SinkCommander:OnStopCommandPacket Error Stop Without Start"}));
    EXPECT_EQ(log.count("INVALID call"), 0);
}

} // namespace
