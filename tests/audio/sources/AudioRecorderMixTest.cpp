/*
 * Checks the source that holds several devices at once: it creates a recorder of the fitting class
 * for each entry, starts and stops them together, and tells the mixer which inputs are on. Calls
 * go in by source id or device id, and the results are read from the recorders, the channel list
 * and the root's record of executed and posted commands. A fake backend decides which opens fail.
 * The last test shares the device list between two threads.
 */
#include "audio/AudioRecorderMix.h"
#include "Control/CommandCatalogue.h"
#include "SourceFixtures.h"
#include "audio/AudioRecorderDV.h"
#include "audio/AudioRecorderQuickTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

namespace {

// A system input "<id>|<id>"; the entries live to the end of the program.
const AudioDeviceEntry* deviceFor(const std::string& id) {
    // A deque leaves its elements in place when it grows at the end, so pointers handed out
    // earlier stay valid; a vector could move them.
    static std::deque<AudioDeviceEntry> kept;
    kept.push_back({id, 101, id + "|" + id, id});
    return &kept.back();
}

class MultiDeviceSource : public ::testing::Test {
protected:
    void SetUp() override {
        mix->Setparent(&parent);
        mix->SetVideoFPS(15.0);
        mix->SetNeedLog(true);
    }

    // The mixer notices in the order they were posted: +id for an enable, -id-1 for a disable.
    std::vector<int> postedNotices() const {
        // Id 0 has no negative of its own, so the shift by one keeps its disable (-1) apart from
        // its enable (0).
        std::vector<int> notices;
        for (const auto& entry : root.posted()) {
            if (auto* enable = dynamic_cast<EnableAudioDeviceMixerCmd*>(entry.command.get()))
                notices.push_back(enable->sourceId);
            if (auto* disable = dynamic_cast<DisableAudioDeviceMixerCmd*>(entry.command.get()))
                notices.push_back(-disable->sourceId - 1);
        }
        return notices;
    }

    RecordingRoot root;
    RecordingParent parent{&root};
    FakeDeviceBackend backend;
    // Declared last and so destroyed first, while the backend and the root are still there to take
    // its closes and disables.
    std::unique_ptr<AudioRecorderMix> mix = std::make_unique<AudioRecorderMix>();
};

TEST_F(MultiDeviceSource, CreatesTheSourceOfEachTypeConfiguredLikeItself) {
    // The type number picks the class: 102 gives the camera source, 101 and 103 the system input
    // source.
    const AudioDeviceEntry camera{"Cam Audio", 102, "102", "102"};
    const AudioDeviceEntry speakers{"Speaker's audio", 103, "@DEFAULT_MONITOR@|OstrivaneAudioredirector", ""};
    AudioRecorderBase* dv = mix->CreateAudioDevice(&camera, 0, 0.5, true, false);
    AudioRecorderBase* monitor = mix->CreateAudioDevice(&speakers, 1, 1.0, false, true);
    AudioRecorderBase* mic = mix->CreateAudioDevice(deviceFor("mic"), 2, 1.0, false, false);
    ASSERT_TRUE(dynamic_cast<AudioRecorderDV*>(dv));
    ASSERT_TRUE(dynamic_cast<AudioRecorderQuickTime*>(monitor));
    ASSERT_TRUE(dynamic_cast<AudioRecorderQuickTime*>(mic));
    for (AudioRecorderBase* source : {dv, monitor, mic}) {
        // The recorders hang under the mix's own parent, not under the mix.
        EXPECT_EQ(source->parent(), &parent);
        EXPECT_DOUBLE_EQ(source->videoFps(), 15.0);
        EXPECT_TRUE(source->NeedLog());
    }
    EXPECT_EQ(monitor->GetDevice(), "@DEFAULT_MONITOR@|OstrivaneAudioredirector");
    EXPECT_TRUE(monitor->GetMono());
    EXPECT_TRUE(dv->GetMute());
    // Creating a device posts its enable at once, before any Start.
    EXPECT_EQ(postedNotices(), (std::vector<int>{0, 1, 2}));

    std::vector<std::shared_ptr<AudioCurDevice>> channels;
    mix->GetAudioDevicesList(channels);
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0]->deviceId, "102");
    EXPECT_DOUBLE_EQ(channels[0]->volume, 0.5);
}

TEST_F(MultiDeviceSource, RefusesSourceIdsOutsideTheMixersInputs) {
    // An id below 0 or at 32 gives no recorder, no channel and no notice to the mixer.
    for (int id : {-1, 32}) {
        EXPECT_EQ(mix->CreateAudioDevice(deviceFor("mic"), id, 1.0, false, false), nullptr) << id;
    }
    EXPECT_EQ(mix->deviceCount(), 0u);
    EXPECT_TRUE(root.posted().empty());
}

TEST_F(MultiDeviceSource, AFailingDeviceEndsDisabledWhileTheOthersRun) {
    for (int id : {0, 1}) {
        AudioRecorderBase* source =
            mix->CreateAudioDevice(deviceFor("dev" + std::to_string(id)), id, 1, false, false);
        source->Init();
    }
    // Creation has already posted two enables; clearing them leaves only what Start posts.
    root.clearRecords();
    // One code per open, in order: device 0 fails, device 1 opens.
    backend.openCodes = {-1, 0};
    EXPECT_TRUE(mix->Start());
    EXPECT_EQ(root.executedCount(AudioMixerSettingsCmd::kTypeId), 1);
    // Source 0's disable follows its enable, so the mixer ends with it off.
    EXPECT_EQ(postedNotices(), (std::vector<int>{0, -1, 1}));
    std::vector<std::shared_ptr<AudioCurDevice>> channels;
    mix->GetAudioDevicesList(channels);
    EXPECT_FALSE(channels[0]->enabled);
    EXPECT_TRUE(channels[1]->enabled);
    // One running device is enough for Start to succeed, so the user sees no message.
    EXPECT_EQ(root.postedCount(MessageBoxCmd::kTypeId), 0);
    EXPECT_EQ(root.logCount("AudioRecorderMix: AUDIO(0) NOT started. (source_id = 0)"), 1);
}

TEST_F(MultiDeviceSource, NoDeviceStartedShowsTheMessageBox) {
    struct Case {
        const char* name;
        int devices;
    } cases[] = {{"empty list", 0}, {"every device fails", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto local = std::make_unique<AudioRecorderMix>();
        local->Setparent(&parent);
        for (int id = 0; id < c.devices; ++id)
            local->CreateAudioDevice(deviceFor("dev" + std::to_string(id)), id, 1, false, false)->Init();
        backend.openCodes = {-1, -1};
        // Drops the box of the case before, so the single box counted below belongs to this Start.
        root.clearRecords();
        EXPECT_FALSE(local->Start());
        const auto boxes = root.postedOf<MessageBoxCmd>();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(
            boxes[0].text.startsWith("There are currently no audio channels selected for recording."));
        EXPECT_EQ(boxes[0].boxType, MessageBoxCmd::Ok);
        EXPECT_TRUE(boxes[0].large);
    }
}

TEST_F(MultiDeviceSource, VolumeAndMonoGoToOneSourceIdOrToAll) {
    AudioRecorderBase* a = mix->CreateAudioDevice(deviceFor("a"), 3, 1, false, false);
    // Shares id 3 with the device before it on purpose: a call by id reaches only the first match,
    // so this one keeps its volume of 1.0 until -1 addresses them all.
    AudioRecorderBase* b = mix->CreateAudioDevice(deviceFor("b"), 3, 1, false, false);
    AudioRecorderBase* c = mix->CreateAudioDevice(deviceFor("c"), 4, 1, false, false);
    mix->SetVolumeBySourceId(3, 0.25, true, true);
    EXPECT_DOUBLE_EQ(a->GetVolume(), 0.25);
    EXPECT_TRUE(a->GetMute());
    EXPECT_DOUBLE_EQ(b->GetVolume(), 1.0);
    mix->SetVolumeBySourceId(-1, 0.75, false, false);
    for (AudioRecorderBase* source : {a, b, c})
        EXPECT_DOUBLE_EQ(source->GetVolume(), 0.75);
    EXPECT_TRUE(a->GetMute()); // mute applied only when asked
    mix->SetMonoBySourceId(4, true);
    EXPECT_TRUE(c->GetMono());
    EXPECT_FALSE(a->GetMono());
    bool mute = false;
    EXPECT_DOUBLE_EQ(mix->GetVolumeBySourceId(3, mute), 0.75);
    // Both devices with id 3 now stand at 0.75 but only the first is muted, so the true shows
    // which one answered.
    EXPECT_TRUE(mute);
    EXPECT_DOUBLE_EQ(mix->GetVolumeBySourceId(9, mute), 0.0);
}

TEST_F(MultiDeviceSource, DeletingDisablesEachChannelOnce) {
    mix->CreateAudioDevice(deviceFor("a"), 0, 1, false, false);
    mix->CreateAudioDevice(deviceFor("b"), 1, 1, false, false);
    mix->CreateAudioDevice(deviceFor("c"), 2, 1, false, false);
    mix->DeleteAudioDeviceBySourceId(1);
    mix->DeleteAudioDevice(std::string("a|a"));
    EXPECT_EQ(mix->deviceCount(), 1u);
    // Starts at a value no device has, so the 2 must have been written by the call.
    int first = -1;
    ASSERT_TRUE(mix->isDeviceExists(first));
    EXPECT_EQ(first, 2);
    mix.reset();
    // One disable each for the delete by id, the delete by device id and the device still held at
    // destruction.
    EXPECT_EQ(root.executedCount(DisableAudioDeviceMixerCmd::kTypeId), 3);
}

// The clock thread asks isDeviceExists while the GUI thread creates, starts, stops and deletes.
TEST_F(MultiDeviceSource, TheClockThreadPollsWhileDevicesComeAndGo) {
    std::atomic<bool> done{false};
    std::atomic<int> polls{0};
    // The thread uses the fixture's mix without owning it, so it has to be joined before the
    // fixture goes.
    std::thread clock([&] {
        while (!done) {
            int id = 0;
            mix->isDeviceExists(id);
            ++polls;
        }
    });
    for (int round = 0; round < 50; ++round) {
        mix->CreateAudioDevice(deviceFor("a"), 0, 1, false, false)->Init();
        mix->CreateAudioDevice(deviceFor("b"), 1, 1, false, false)->Init();
        mix->Start();
        mix->Stop();
        // -1 deletes every device, so each round starts from an empty list with ids 0 and 1 free
        // again.
        mix->DeleteAudioDevice(-1);
    }
    // Has to come before the join, or the polling loop would never end.
    done = true;
    clock.join();
    // Shows that the other thread really polled, without which the rounds would prove nothing.
    EXPECT_GT(polls.load(), 0);
    EXPECT_EQ(mix->deviceCount(), 0u);
}

} // namespace
