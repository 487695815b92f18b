/*
 * Drives the audio grabber through commands sent to the root, with GrabberRig supplying inputs,
 * stored settings and a queue of deferred work in place of real devices. The first fixture covers
 * creating, deleting, adjusting and querying sources, comparing the grabber's live list with the
 * stored one. The second covers a change of the selected device and notices of plugged-in devices.
 * Some of that work is put off: a device change waits for the end of a broadcast, and a plug-in
 * notice runs from the deferred queue, so the tests must trigger those steps themselves before
 * they look at the result.
 */
#include "GrabberRig.h"

#include <gtest/gtest.h>

namespace {

class AudioGrabberCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // An input named "a" gets the key "a|a" and type 101. The one of type 103 is the speakers'
        // audio, whose key starts with the default monitor instead of the name.
        rig.inputs = {GrabberRig::input("a"), GrabberRig::input("b"), GrabberRig::input("speakers", 103)};
        rig.grabber->initialize();
    }
    void create(const std::string& key, int sourceId, bool start = false, double volume = 1.0) {
        // The temporary owner lives until the end of the statement, so the command exists for as
        // long as execCommand() works on it.
        rig.root.execCommand(std::make_unique<CreateAudioDeviceCmd>(key, sourceId, start, volume, false, false).get());
    }
    std::vector<std::string> keys() {
        std::vector<std::string> result;
        // Joins key and source id, so that one comparison such as "b|b#1" checks identity, id and
        // order together.
        for (const auto& source : rig.grabber->sources())
            result.push_back(source.secondText + "#" + std::to_string(source.sourceId));
        return result;
    }
    // Reads the setting rather than the grabber, so it shows what was saved, not what is live.
    std::vector<std::string> storedKeys() {
        std::vector<std::string> result;
        for (const auto& record : rig.storedSources())
            result.push_back(record.key);
        return result;
    }

    GrabberRig rig;
};

TEST_F(AudioGrabberCommands, CreateAndDeleteBySourceIdOrKeySavingOnlyWhenAsked) {
    create("a|a", 0);
    create("b|b", 1);
    create("nothing|nothing", 2); // names no input: nothing
    EXPECT_EQ(keys(), (std::vector<std::string>{"a|a#0", "b|b#1"}));

    DeleteAudioDeviceCmd byId;
    byId.sourceId = 0;
    rig.root.execCommand(&byId);
    EXPECT_EQ(keys(), (std::vector<std::string>{"b|b#1"}));
    // The delete without the save flag changed the live list and wrote nothing.
    EXPECT_TRUE(storedKeys().empty());

    DeleteAudioDeviceCmd byKey;
    // -1 is no source id, so the command finds its source by the key.
    byKey.sourceId = -1;
    byKey.deviceId = "b|b";
    byKey.save = true;
    rig.root.execCommand(&byKey);
    EXPECT_TRUE(keys().empty());
    // An empty list still encodes to 8 bytes. storedKeys() would be empty for a setting that was
    // never written as well, so the bytes themselves prove that the save took place.
    EXPECT_EQ(StoredAudioSourceList::encode({}).size(), 8u);
    std::string bytes;
    settings::Base64Decrypt(rig.global()->GetItemContent("audio_devices"), bytes);
    EXPECT_EQ(bytes.size(), 8u);
}

TEST_F(AudioGrabberCommands, AVolumeIsSavedOnlyOnTheSourceIdPath) {
    create("a|a", 0);
    create("b|b", 1);
    struct Case {
        std::string key;
        int sourceId;
        bool applyMute;
        bool saved;
    };
    // Three ways to address a source: by key, by id, and with neither, which reaches both. The
    // volumes 0.1, 0.2 and 0.3 are used in turn, so the last one seen on a source tells which
    // command reached it.
    const Case cases[] = {{"a|a", 0, false, false}, {"", 1, true, true}, {"", -1, false, true}};
    double volume = 0.1;
    for (const Case& c : cases) {
        // Empties the stored list before each case, so a save by an earlier case cannot be taken
        // for one by this case.
        rig.storeSources({});
        SetVolAudioDeviceCmd set;
        set.deviceId = c.key;
        set.sourceId = c.sourceId;
        set.volume = volume;
        set.mute = true;
        set.applyMute = c.applyMute;
        set.save = true;
        rig.root.execCommand(&set);
        EXPECT_EQ(!rig.storedSources().empty(), c.saved) << c.key << c.sourceId;
        volume += 0.1;
    }
    const auto sources = rig.grabber->sources();
    // The third case overwrote 0.1 on the first source and 0.2 on the second. The sum of three
    // steps of 0.1 is not exactly 0.3, which this comparison tolerates.
    EXPECT_DOUBLE_EQ(sources[0].volume, 0.3);
    EXPECT_TRUE(sources[0].mute); // by key: mute always applies
    EXPECT_DOUBLE_EQ(sources[1].volume, 0.3);
    // The mute came from the second case, which applied it; the third did not apply mute and left
    // both sources as they were.
    EXPECT_TRUE(sources[1].mute);
}

TEST_F(AudioGrabberCommands, AStartThatFailsDisablesTheChannel) {
    // Recording has to be switched on before the command that should produce the record.
    rig.root.keepExecuted<DisableAudioDeviceMixerCmd>();
    // Makes the first open fail; the later start of the second source succeeds.
    rig.backend.openCodes = {-9};
    create("a|a", 3, true);
    const auto disabled = rig.root.executed<DisableAudioDeviceMixerCmd>();
    ASSERT_FALSE(disabled.empty());
    EXPECT_EQ(disabled.back().sourceId, 3);
    // A source that fails to start stays in the list and is only marked as disabled.
    ASSERT_EQ(rig.grabber->sources().size(), 1u);
    EXPECT_FALSE(rig.grabber->sources()[0].enabled);
    EXPECT_EQ(rig.root.logCount("AudioGrabberCommander: AUDIO NOT started. (source_id = 3)(dev_type = 101)(dev_id = a|a)(name = a)"), 1);

    create("b|b", 4, true);
    EXPECT_EQ(rig.root.logCount("AudioGrabberCommander: AUDIO started. (source_id = 4)"), 1);
    EXPECT_TRUE(rig.grabber->sources()[1].enabled);
}

TEST_F(AudioGrabberCommands, TheQueriesAnswerTheListsAndTheChosenInputs) {
    // Kind 1 asks for the chosen camera input. None has been chosen yet, so the answer is a
    // placeholder with index -1 and type 100, not a failure.
    GetAudioDeviceInfCmd none;
    none.kind = 1;
    rig.root.execCommand(&none);
    EXPECT_EQ(none.index, -1);
    EXPECT_EQ(none.name, "none");
    EXPECT_EQ(none.secondText, "100");
    EXPECT_EQ(none.deviceType, 100);

    // Kind 2 asks for the speakers' audio, which is already chosen without a command to do so.
    GetAudioDeviceInfCmd screen;
    screen.kind = 2;
    rig.root.execCommand(&screen);
    EXPECT_EQ(screen.index, 0);
    EXPECT_EQ(screen.secondText, "@DEFAULT_MONITOR@|speakers");
    EXPECT_EQ(screen.deviceType, 103);

    for (int kind : {1, 2, 7}) {
        GetAudioDeviceListCmd list;
        list.kind = kind;
        rig.root.execCommand(&list);
        // Kind 1 lists the two inputs, kind 2 the speakers' entry, and an unknown kind such as 7
        // leaves the list empty.
        EXPECT_EQ(list.devices.size(), kind == 1 ? 2u : kind == 2 ? 1u : 0u) << kind;
    }
    create("a|a", 0);
    GetAllAudioDevicesCmd all;
    rig.root.execCommand(&all);
    // The devices are the two inputs plus the speakers; the channels are the sources created so
    // far, here one.
    EXPECT_EQ(all.devices.size(), 3u);
    ASSERT_EQ(all.channels.size(), 1u);
    GetAllAudioDeviceCountCmd count;
    rig.root.execCommand(&count);
    EXPECT_EQ(count.count, 3);
}

class SelectedDeviceChange : public ::testing::Test {
protected:
    void SetUp() override {
        // The microphone expected for the selected device is at index 1, so a choice that merely
        // took the first input would be noticed.
        rig.inputs = {GrabberRig::input("USB Mic"), GrabberRig::input("Built-in Microphone"),
                      GrabberRig::input("OstrivaneAudioredirector", 103)};
        rig.selected.device = GrabberRig::device("Built-in iSight", "MacDevice://isight:Built-in iSight");
        rig.grabber->initialize();
    }
    std::vector<std::string> storedKeys() {
        std::vector<std::string> result;
        for (const auto& record : rig.storedSources())
            result.push_back(record.key);
        return result;
    }

    GrabberRig rig;
};

TEST_F(SelectedDeviceChange, TheCameraAudioFollowsTheDeviceAndUserSourcesStayStored) {
    const std::string mic = "Built-in Microphone|Built-in Microphone";
    const std::string screen = "@DEFAULT_MONITOR@|OstrivaneAudioredirector";
    // The first record belongs to an input that will be chosen; the second names none of the
    // listed inputs and stands for a source the user added.
    rig.storeSources({{true, true, 0, 0.5, mic}, {false, false, 5, 0.75, "extra|extra"}});
    rig.root.execCommand(std::make_unique<SelectedDeviceChangedCmd>().get());
    EXPECT_EQ(rig.grabber->cameraIndex(), 1);
    EXPECT_FALSE(rig.grabber->hasMix());
    const auto stored = rig.storedSources();
    // The camera's audio comes first, then the speakers with the next id, and the user's source is
    // kept behind them.
    ASSERT_EQ(storedKeys(), (std::vector<std::string>{mic, screen, "extra|extra"}));
    // The stored values reached the new source before it was saved.
    EXPECT_TRUE(stored[0].mute);
    EXPECT_TRUE(stored[0].mono);
    EXPECT_DOUBLE_EQ(stored[0].volume, 0.5);
    EXPECT_EQ(stored[1].sourceId, 1);
    EXPECT_DOUBLE_EQ(stored[2].volume, 0.75);
    // The volume is also written as thousandths, so 0.5 becomes 500.
    EXPECT_EQ(rig.global()->GetItemContent("AudioVolCam"), "500");

    // A device without a path: only the screen audio, as source 0; the camera choice stays.
    rig.selected.device = {};
    rig.root.execCommand(std::make_unique<SelectedDeviceChangedCmd>().get());
    EXPECT_EQ(rig.grabber->cameraIndex(), 1);
    ASSERT_FALSE(rig.storedSources().empty());
    EXPECT_EQ(rig.storedSources()[0].key, screen);
    EXPECT_EQ(rig.storedSources()[0].sourceId, 0);
}

TEST_F(SelectedDeviceChange, WithNoInputsTheStoredListBecomesEmpty) {
    rig.inputs.clear();
    rig.storeSources({{false, false, 0, 1.0, "a|a"}});
    rig.root.execCommand(std::make_unique<SelectedDeviceChangedCmd>().get());
    // A stored source whose input is not listed is kept, not dropped.
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"a|a"}));
    std::string bytes;
    rig.storeSources({});
    rig.root.execCommand(std::make_unique<SelectedDeviceChangedCmd>().get());
    settings::Base64Decrypt(rig.global()->GetItemContent("audio_devices"), bytes);
    // 8 bytes are the encoding of an empty list, so nothing was added to it.
    EXPECT_EQ(bytes.size(), 8u);
}

TEST_F(SelectedDeviceChange, DuringABroadcastItWaitsForTheStop) {
    // Starts from the other input, so the later move to index 1 is visible.
    rig.grabber->setCameraIndex(0);
    rig.start();
    ASSERT_TRUE(rig.grabber->captureRunning());
    const auto before = rig.grabber->sources();
    rig.root.execCommand(std::make_unique<SelectedDeviceChangedCmd>().get());
    EXPECT_TRUE(rig.grabber->deviceChangePending());
    EXPECT_EQ(rig.grabber->sources().size(), before.size());
    EXPECT_EQ(rig.grabber->cameraIndex(), 0);

    // A notice of changed devices is not put off for later during a broadcast: the deferred queue
    // stays empty.
    rig.root.execCommand(std::make_unique<AudioDevicesChangedCmd>().get());
    EXPECT_TRUE(rig.deferred.empty());

    rig.stop();
    // The pending change is carried out on this command, which is sent after the capture has
    // stopped.
    rig.root.execCommand(std::make_unique<StopBroadcastFinishedCmd>().get());
    EXPECT_FALSE(rig.grabber->deviceChangePending());
    EXPECT_EQ(rig.grabber->cameraIndex(), 1);
}

TEST_F(SelectedDeviceChange, APlugInNoticeIsRepeatedUntilTheInputIsListed) {
    const auto plugged = rig.inputs;
    rig.inputs.pop_back(); // listed from the third look on
    // Reads the shortened list in, so the grabber knows two inputs when the notice arrives.
    rig.grabber->loadSourceList();
    int looks = 0;
    // The new environment replaces the rig's as a whole, so the clock and the deferral have to be
    // supplied again along with the changed listing.
    AudioGrabberCommander::Environment environment;
    environment.now = [] { return GrabberRig::clock.load(); };
    environment.systemInputs = [&](std::vector<AudioDeviceEntry>& list) {
        // The first two looks see two inputs, the third sees three.
        const auto& now = ++looks >= 3 ? plugged : rig.inputs;
        list.insert(list.end(), now.begin(), now.end());
    };
    environment.defaultInputName = [] { return std::string(); };
    environment.runLater = [&](int ms, std::function<void()> work) {
        rig.deferredMs.push_back(ms);
        rig.deferred.push_back(std::move(work));
    };
    rig.grabber->setEnvironment(std::move(environment));

    auto notice = std::make_unique<AudioDevicesChangedCmd>();
    notice->connected = true;
    rig.root.execCommand(notice.get());
    // Each round runs the deferred look and then delivers the notice it may have posted, which
    // defers the next look. The limit of 5 turns endless repetition into a failed check instead of
    // a hang.
    for (int round = 0; round < 5 && !rig.deferred.empty(); ++round) {
        rig.runDeferred();
        rig.root.deliverPosted();
    }
    // Three looks, each 500 ms after its notice: the first two find "2 to 2" and post the notice
    // again, the third finds "2 to 3" and ends the series. That makes two posted notices for three
    // delays.
    EXPECT_EQ(rig.deferredMs, (std::vector<int>{500, 500, 500}));
    EXPECT_EQ(rig.root.postedCount(AudioDevicesChangedCmd::kTypeId), 2);
    EXPECT_EQ(rig.root.logCount("Audio devices changed: 2 to 2"), 2);
    EXPECT_EQ(rig.root.logCount("Audio devices changed: 2 to 3"), 1);
}

TEST_F(SelectedDeviceChange, APlugInNoticeEndsAfterTheConfiguredRepetitions) {
    // With this value the first look is also the last: the list has not changed, yet no further
    // notice is posted.
    rig.root.setGlobal("audio_connect_time_wait", "-4");
    auto notice = std::make_unique<AudioDevicesChangedCmd>();
    notice->connected = true;
    rig.root.execCommand(notice.get());
    rig.runDeferred();
    rig.root.deliverPosted();
    EXPECT_TRUE(rig.deferred.empty());
    EXPECT_EQ(rig.root.postedCount(AudioDevicesChangedCmd::kTypeId), 0);
}

} // namespace
