/*
 * Follows a device change from its notice to the commands posted for it. A device event or an
 * audio provider's notice wakes the watcher, which has the container read the device lists again
 * and compare them with those it held. The container hands the differences to its connected or
 * disconnected function, and these pass them to MacCaptureManager, which posts to a recording
 * root. The container is first tested alone with direct calls, then behind a watcher with a
 * scripted event source. A list must be changed before its notice is sent, and a notice counts
 * only while the watcher runs.
 */
#include "capture/AudioDeviceListProvider.h"
#include "capture/DeviceWatcher.h"
#include "capture/GlobalDeviceControllerContainer.h"
#include "capture/MacCaptureManager.h"
#include "Control/CommandCatalogue.h"
#include "platform/videocapture/UdevVideoEventSource.h"
#include "support/root/RecordingRoot.h"
#include "support/videocapture/ScriptedDeviceEventSource.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace {

using Action = DeviceEventSource::Event::Action;
using List = std::vector<DeviceNameInfo>;

std::vector<std::string> names(const List& list) {
    std::vector<std::string> result;
    // An entry without a current input is shown as a question mark, so it still counts in the
    // comparison.
    for (const DeviceNameInfo& entry : list)
        result.push_back(entry.current() ? entry.current()->displayName : "?");
    return result;
}

// The lists the container reads, changed by the test between notices.
struct Lists {
    // Guards both lists where a watcher runs, since it may read them while the test changes them.
    // The container test without a watcher calls everything in sequence and does not need it.
    std::mutex lock;
    List video;
    List audio;
};

class ScriptedAudio : public AudioDeviceListProvider {
public:
    explicit ScriptedAudio(Lists& lists) : m_lists(lists) {}
    List audioInputs() override {
        std::lock_guard<std::mutex> lock(m_lists.lock);
        return m_lists.audio;
    }

private:
    Lists& m_lists;
};

// One pair per call, video names first and audio names second. Calls with two empty lists are kept
// as well, so the size is the number of calls.
struct Calls {
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> connected, disconnected;
};

TEST(GlobalDeviceControllerContainerTest, NoticesHandOnWhatCameAndWentByClassAndName) {
    Lists lists;
    lists.video = {{"UVC Camera VendorID_1133 ProductID_2081", "HD Webcam", ""}};
    // The webcam is in the list before the container is made, so it counts as known and the first
    // notice reports nothing new.
    GlobalDeviceControllerContainer container([&] { return lists.video; });
    Calls calls;
    container.StartControlling(
        [&](const List& v, const List& a) { calls.connected.push_back({names(v), names(a)}); },
        [&](const List& v, const List& a) { calls.disconnected.push_back({names(v), names(a)}); });

    container.DeviceConnected(); // nothing changed: both lists empty, the function still called
    ASSERT_EQ(calls.connected.size(), 1u);
    EXPECT_TRUE(calls.connected[0].first.empty() && calls.connected[0].second.empty());
    EXPECT_TRUE(container.GetVideoDevicesDiff().empty());

    // Same class and name under another group: the same device.
    lists.video = {{"UVC Camera VendorID_1133 ProductID_2081", "HD Webcam", "group"},
                   {"my_empty", "Capture Stick", ""}};
    container.DeviceConnected();
    EXPECT_EQ(calls.connected[1].first, std::vector<std::string>{"Capture Stick"});
    EXPECT_EQ(names(container.GetVideoDevicesDiff()), std::vector<std::string>{"Capture Stick"});
    // This free function is not given the container, yet it answers with the list the container
    // has just read. An unknown type such as 7 gives an empty list.
    EXPECT_EQ(names(GetQuickTimeDeviceList(kVideoDeviceType)), (std::vector<std::string>{"HD Webcam", "Capture Stick"}));
    EXPECT_TRUE(GetQuickTimeDeviceList(7).empty());

    container.DeviceDisconnected(); // none went: the difference is emptied all the same
    EXPECT_TRUE(calls.disconnected[0].first.empty());
    EXPECT_TRUE(container.GetVideoDevicesDiff().empty());
    // Removes the webcam, the first entry. For a disconnect the old list is searched for entries
    // that the new one lacks, the reverse of a connect.
    lists.video.erase(lists.video.begin());
    container.DeviceDisconnected();
    EXPECT_EQ(calls.disconnected[1].first, std::vector<std::string>{"HD Webcam"});

    container.StopControlling();
    lists.video.clear();
    container.DeviceDisconnected(); // after StopControlling: lists updated, nobody called
    EXPECT_EQ(calls.disconnected.size(), 2u);
    EXPECT_TRUE(container.GetVideoDevices().empty());
}

// The records have the same type, class and name, so just the address tells them apart. The first
// address is registered before and after the second; one removal must clear it, leaving the second
// as the answer.
TEST(GlobalDeviceControllerContainerTest, RegistryFindsTheLastRecordOfANameAndRemovesEveryRegistration) {
    GlobalDeviceControllerContainer container([] { return List(); });
    int a = 0, b = 0;
    container.AddDevice({&a, kVideoDeviceType, "class", "Cam", nullptr});
    container.AddDevice({&b, kVideoDeviceType, "class", "Cam", nullptr});
    container.AddDevice({&a, kVideoDeviceType, "class", "Cam", nullptr});
    EXPECT_EQ(container.GetDeviceForName({"class", "Cam", ""}).record, &a);
    // A name that is not found gives an entry with a null record.
    EXPECT_EQ(container.GetDeviceForName({"class", "cam", ""}).record, nullptr) << "names compare exactly";
    container.RemoveDevice(&a);
    EXPECT_EQ(container.GetDeviceForName({"class", "Cam", ""}).record, &b);
}

class DeviceWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This webcam is the starting state: later events are measured against it, so it is not
        // itself reported as new.
        lists.video = {{"UVC Camera VendorID_1133 ProductID_2081", "HD Webcam", ""}};
        container = std::make_unique<GlobalDeviceControllerContainer>([this] {
            std::lock_guard<std::mutex> lock(lists.lock);
            return lists.video;
        });
        // The functions hold a plain pointer to the root, which is declared before the container
        // and so outlives it.
        RecordingRoot* r = &root;
        container->StartControlling(
            [r](const List& v, const List& a) { MacCaptureManager::DeviceConnectedNotification(v, a, r); },
            [r](const List& v, const List& a) { MacCaptureManager::DeviceDisconnectedNotification(v, a, r); });
        auto owned = std::make_unique<ScriptedDeviceEventSource>();
        // The watcher takes ownership of the source; this pointer is kept for pushing events and
        // is valid only as long as the watcher lives.
        source = owned.get();
        watcher = std::make_unique<DeviceWatcher>(*container, std::move(owned));
    }
    // The provider is set for the whole process, while the tests use local ones, so it is reset to
    // keep one test's provider out of the next.
    void TearDown() override { SetAudioDeviceListProvider(nullptr); }

    // The count is a running total, not a number of further notices: a test waits for 1, then for
    // 2. The time limit turns a lost notice into a failure instead of a hang.
    bool handled(unsigned count) { return watcher->waitForNotices(count, std::chrono::seconds(10)); }
    void setVideo(List video) {
        std::lock_guard<std::mutex> lock(lists.lock);
        lists.video = std::move(video);
    }

    // The order of these members matters. Destruction runs backwards, so the watcher goes first,
    // then the container it refers to, then the root and the lists that the container's functions
    // use.
    Lists lists;
    RecordingRoot root;
    std::unique_ptr<GlobalDeviceControllerContainer> container;
    ScriptedDeviceEventSource* source = nullptr;
    std::unique_ptr<DeviceWatcher> watcher;
};

TEST_F(DeviceWatcherTest, AddAndRemoveEventsPostOneDeviceStateEachAndRaiseTheListVersion) {
    ASSERT_TRUE(watcher->start());
    // The version is shared by the process and may have been raised by earlier tests, so it is
    // compared with this starting value.
    const uint64_t before = MacCaptureManager::deviceListVersion();
    setVideo({{"UVC Camera VendorID_1133 ProductID_2081", "HD Webcam", ""}, {"my_empty", "Second", ""}});
    source->push(Action::Added, "/dev/video2");
    ASSERT_TRUE(handled(1));
    EXPECT_EQ(MacCaptureManager::deviceListVersion(), before + 1);
    source->push(Action::Added, "/dev/snd/pcmC0D0c"); // not a capture node
    // Neither this event nor the one before it may count as a notice. Four events are pushed in
    // all, but the version ends just two higher and two states are posted.
    source->push(Action::Changed, "/dev/video2");
    // The list is changed before the event is pushed; otherwise the watcher could read the old
    // list and find no difference.
    setVideo({{"my_empty", "Second", ""}});
    source->push(Action::Removed, "/dev/video0");
    ASSERT_TRUE(handled(2));
    // Stopping first means that no further command is posted while the recorded ones are read.
    watcher->stop();
    EXPECT_FALSE(source->isOpen());
    const auto states = root.postedOf<DeviceStateEventCmd>();
    ASSERT_EQ(states.size(), 2u);
    // The path is built from the class and the display name with a colon between them. State 0
    // belongs to the device that came, state 1 to the one that went.
    EXPECT_EQ(states[0].path, "MacDevice://my_empty:Second");
    EXPECT_EQ(states[0].state, 0);
    EXPECT_EQ(states[1].path, "MacDevice://UVC Camera VendorID_1133 ProductID_2081:HD Webcam");
    EXPECT_EQ(states[1].state, 1);
    EXPECT_EQ(MacCaptureManager::deviceListVersion(), before + 2);
    EXPECT_TRUE(root.postedOf<AudioDevicesChangedCmd>().empty());
}

TEST_F(DeviceWatcherTest, AudioProviderNoticesWakeTheWatcherAndReachTheAudioHalf) {
    ScriptedAudio audio(lists);
    SetAudioDeviceListProvider(&audio);
    NotifyAudioDevicesChanged(true); // no watcher running yet: dropped
    ASSERT_TRUE(watcher->start());
    {
        std::lock_guard<std::mutex> lock(lists.lock);
        lists.audio = {{"pulse", "USB Microphone", ""}};
    }
    NotifyAudioDevicesChanged(true);
    ASSERT_TRUE(handled(1));
    {
        std::lock_guard<std::mutex> lock(lists.lock);
        lists.audio.clear();
    }
    NotifyAudioDevicesChanged(false);
    ASSERT_TRUE(handled(2));
    watcher->stop();
    NotifyAudioDevicesChanged(true); // stopped: dropped
    // Four notices were sent, but the one before the start and the one after the stop are dropped,
    // which leaves two commands. Their flags repeat the argument of the notice.
    const auto changes = root.postedOf<AudioDevicesChangedCmd>();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].connected);
    EXPECT_FALSE(changes[1].connected);
    EXPECT_TRUE(root.postedOf<DeviceStateEventCmd>().empty());
    EXPECT_EQ(names(container->GetAudioDevices()).size(), 0u);
}

TEST_F(DeviceWatcherTest, AProviderInstalledAfterTheContainerGivesItItsListSoTheFirstUnplugIsNoticed) {
    {
        std::lock_guard<std::mutex> lock(lists.lock);
        lists.audio = {{"pulse", "USB Microphone", ""}};
    }
    ScriptedAudio audio(lists); // the container was made first
    SetAudioDeviceListProvider(&audio);
    // No notice has been sent yet, so installing the provider is itself what fills the audio list.
    // Without that starting list the removal below would compare empty with empty, and no command
    // would be posted.
    EXPECT_EQ(names(container->GetAudioDevices()), std::vector<std::string>{"USB Microphone"});
    ASSERT_TRUE(watcher->start());
    {
        std::lock_guard<std::mutex> lock(lists.lock);
        lists.audio.clear();
    }
    NotifyAudioDevicesChanged(false);
    ASSERT_TRUE(handled(1));
    watcher->stop();
    const auto changes = root.postedOf<AudioDevicesChangedCmd>();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].connected);
}

// A refused open must be reported by the return value and leave nothing running, so a caller can
// tell that no notices will come.
TEST_F(DeviceWatcherTest, ASourceThatDoesNotOpenLeavesTheWatcherStopped) {
    source->refuseOpen();
    EXPECT_FALSE(watcher->start());
    EXPECT_FALSE(watcher->isRunning());
}

// This one uses the real udev monitor, so it depends on the system it runs on. A wait of 0 polls
// and returns at once, while -1 waits without limit.
TEST(UdevVideoEventSourceTest, TheRealMonitorOpensWaitsWakesAndCloses) {
    UdevVideoEventSource source;
    ASSERT_TRUE(source.open());
    EXPECT_FALSE(source.next(0).has_value());
    // The interrupt comes before the wait it has to end, so the source must remember it until the
    // next call instead of waking just a wait already in progress.
    source.interrupt();
    EXPECT_FALSE(source.next(-1).has_value()) << "an interrupt ends an unbounded wait";
    source.close();
    EXPECT_FALSE(source.isOpen());
    EXPECT_FALSE(source.next(-1).has_value()) << "closed: answers at once";
}

} // namespace
