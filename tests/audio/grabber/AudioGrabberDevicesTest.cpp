/*
 * Checks how the grabber builds its lists of audio inputs and turns the stored "audio_devices"
 * setting into sources and back. The cases fill the rig's inputs, have the grabber read them with
 * initialize or loadSourceList, and then look at its lists, its sources or the saved values. A
 * stored record refers to an input by its key and gives a source only while an input with that key
 * is present.
 */
#include "GrabberRig.h"

#include <gtest/gtest.h>

namespace {

class AudioGrabberDevices : public ::testing::Test {
protected:
    GrabberRig rig;
};

TEST_F(AudioGrabberDevices, TheListsSplitCameraAndScreenCandidatesAndPickTheScreenAudio) {
    rig.grabber->initialize();
    // Without inputs there is nothing to choose, which both indices show as -1.
    EXPECT_EQ(rig.grabber->screenIndex(), -1);
    EXPECT_EQ(rig.grabber->cameraIndex(), -1);

    rig.inputs = {GrabberRig::input("mic"), GrabberRig::input("first", 103), GrabberRig::input("second", 103)};
    // A selected camera with audio gets its own entry after "mic", and the key of that entry is
    // just its type number as text.
    rig.selected.device.name = "Cam";
    rig.selected.device.devicePath = "MacDevice://cam:Cam";
    rig.selected.hasAudio = true;
    rig.grabber->loadSourceList();
    // With no saved choice the first 103 input is taken; further down, the saved key of "second"
    // moves the index to 1.
    EXPECT_EQ(rig.grabber->screenIndex(), 0);
    const auto cameras = rig.grabber->cameraDevices();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[1].name, "Cam Audio");
    EXPECT_EQ(cameras[1].type, 102);
    EXPECT_EQ(cameras[1].secondText, "102");
    EXPECT_EQ(cameras[1].deviceId, "MacDevice://cam:Cam");
    EXPECT_EQ(rig.grabber->screenDevices().size(), 2u);

    rig.root.setGlobal("AudioDeviceIDScreen", "@DEFAULT_MONITOR@|second");
    rig.grabber->loadSourceList();
    EXPECT_EQ(rig.grabber->screenIndex(), 1);
}

TEST_F(AudioGrabberDevices, StoredSourcesComeBackNumberedInRecordOrderWithTheirValues) {
    rig.inputs = {GrabberRig::input("a"), GrabberRig::input("b"), GrabberRig::input("c")};
    // The ids in the records, 9, 4 and 1, do not come back: a source is numbered by the place of
    // its record. "gone" matches no input but still takes number 1, so "c" gets 2.
    rig.storeSources({{true, false, 9, 0.25, "a|a"}, {false, true, 4, 0.5, "gone|gone"}, {false, false, 1, 2.0, "c|c"}});
    rig.grabber->initialize();
    auto sources = rig.grabber->sources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].secondText, "a|a");
    EXPECT_EQ(sources[0].sourceId, 0);
    EXPECT_TRUE(sources[0].mute);
    EXPECT_DOUBLE_EQ(sources[0].volume, 0.25);
    // The vanished input still used up its number.
    EXPECT_EQ(sources[1].secondText, "c|c");
    EXPECT_EQ(sources[1].sourceId, 2);
    EXPECT_DOUBLE_EQ(sources[1].volume, 2.0);

    // Saved and restored by a fresh grabber: what exists, with volume, mute and mono.
    SetMonoAudioDeviceCmd mono;
    // The command finds a source by its number, so 2 means "c", although that is now the second
    // source in the list.
    mono.sourceId = 2;
    mono.mono = true;
    rig.root.execCommand(&mono);
    rig.grabber->saveAudioDevices();
    const auto stored = rig.storedSources();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[1].mono);

    // Inputs and setting text must be in place before initialize, which reads both. Only two
    // records were saved, so "c" is now the second one and its number drops from 2 to 1.
    GrabberRig again;
    again.inputs = rig.inputs;
    again.global()->SetItemContent("audio_devices", rig.global()->GetItemContent("audio_devices"));
    again.grabber->initialize();
    sources = again.grabber->sources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1].sourceId, 1);
    EXPECT_TRUE(sources[1].mono);
    EXPECT_DOUBLE_EQ(sources[1].volume, 2.0);
    EXPECT_TRUE(sources[0].mute);
}

TEST_F(AudioGrabberDevices, AMalformedStoredListGivesItsLineNoSourceAndStaysUntilTheNextSave) {
    // A sound list with this one record is 29 bytes long. One byte less gives 28 and one more
    // gives 30, the sizes named in the log lines.
    std::string truncatedRecord = StoredAudioSourceList::encode({{false, false, 0, 1.0, "a|a"}});
    truncatedRecord.resize(truncatedRecord.size() - 1);
    std::string badCount = StoredAudioSourceList::encode({{false, false, 0, 1.0, "a|a"}});
    // Turns the count of 1 into 0 while the length stays right, so only the count check can
    // object.
    badCount[0] = 0;
    std::string badSize = StoredAudioSourceList::encode({{false, false, 0, 1.0, "a|a"}});
    badSize += "x";
    struct Case {
        std::string bytes;
        const char* line;
    };
    const Case cases[] = {
        {std::string(8, '\0'), "AudioGrabberCommander::loadAudioDevices error minimum size (8)"},
        {badCount, "AudioGrabberCommander::loadAudioDevices error count devices (0)"},
        {badSize, "AudioGrabberCommander::loadAudioDevices error size (30)"},
        {truncatedRecord, "AudioGrabberCommander::loadAudioDevices error size (28)"},
    };
    rig.inputs = {GrabberRig::input("a")};
    rig.grabber->initialize();
    for (const Case& c : cases) {
        std::string text;
        settings::Base64Encrypt(c.bytes, text);
        rig.global()->SetItemContent("audio_devices", text);
        // The call may change `next`, but a rejected list must leave it at 0 and the stored text
        // as it was.
        int next = 0;
        rig.grabber->loadAudioDevices(next, "", "", false);
        EXPECT_EQ(next, 0) << c.line;
        EXPECT_EQ(rig.root.logCount(c.line), 1) << c.line;
        EXPECT_EQ(rig.global()->GetItemContent("audio_devices"), text);
        rig.root.clearRecords();
    }
    rig.global()->SetItemContent("audio_devices", "");
    // Compared with the count before, so a line logged earlier does not matter.
    const int before = rig.root.logCount("AudioGrabberCommander::loadAudioDevices error saved string");
    int next = 0;
    rig.grabber->loadAudioDevices(next, "", "", false);
    EXPECT_EQ(rig.root.logCount("AudioGrabberCommander::loadAudioDevices error saved string"), before + 1);
}

TEST_F(AudioGrabberDevices, ALongKeyIsStoredAsItsFirst255Bytes) {
    // 2 + 298 = 300 bytes, which is 45 more than a record keeps.
    const std::string key = "k|" + std::string(298, 'x');
    rig.inputs = {{"long", 101, key, "long"}};
    rig.grabber->initialize();
    rig.root.execCommand(std::make_unique<CreateAudioDeviceCmd>(key, 0, false, 1.0, false, false).get());
    rig.grabber->saveAudioDevices();
    const auto stored = rig.storedSources();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].key, key.substr(0, 255));
}

TEST_F(AudioGrabberDevices, SavingWritesTheCameraAndScreenValuesClamped) {
    rig.inputs = {GrabberRig::input("mic"), GrabberRig::input("speakers", 103)};
    rig.grabber->initialize();
    rig.grabber->setCameraIndex(0);
    // 0.7555 is 755.5 thousandths; the fraction is cut off rather than rounded, which gives 755.
    // As "mic" is the chosen camera audio, its values go to the camera settings.
    rig.root.execCommand(std::make_unique<CreateAudioDeviceCmd>("mic|mic", 0, false, 0.7555, true, false).get());
    // 1e12 would be 1e15 in thousandths, so the saved value is held at 4294967295, the largest
    // unsigned 32-bit number.
    rig.root.execCommand(
        std::make_unique<CreateAudioDeviceCmd>("@DEFAULT_MONITOR@|speakers", 1, false, 1e12, false, false).get());
    rig.grabber->saveAudioDevices();
    EXPECT_EQ(rig.global()->GetItemContent("AudioVolCam"), "755");
    EXPECT_EQ(rig.global()->GetItemContent("AudioMuteCam"), "true");
    EXPECT_EQ(rig.global()->GetItemContent("AudioVolScreen"), "4294967295");
}

TEST_F(AudioGrabberDevices, TheSourceOfATypeLeavesATemporaryMixOnlyWhenItExists) {
    rig.inputs = {GrabberRig::input("mic")};
    rig.selected.device = GrabberRig::device("Cam", "MacDevice://cam:Cam");
    rig.selected.hasAudio = true;
    rig.grabber->initialize();
    rig.start();
    rig.stop(); // no mix afterwards
    rig.storeSources({{false, false, 0, 1.0, "mic|mic"}});
    // With no mix left, the query has to build one from the stored records. None of them is of
    // type 102, so the answer is -1 and the mix is taken down again.
    EXPECT_EQ(rig.grabber->GetMixerSourceId(102), -1);
    EXPECT_FALSE(rig.grabber->hasMix());

    // The key "102" matches the audio of the selected camera. It is the second record, so the
    // index is 1, and this time the mix stays for the caller, who gets the grabber as target along
    // with the index.
    rig.storeSources({{false, false, 0, 1.0, "mic|mic"}, {false, false, 0, 1.0, "102"}});
    AudioRecordingCaptureManagerEnableCheckCmd check;
    rig.root.execCommand(&check);
    EXPECT_EQ(check.sourceIndex, 1);
    EXPECT_EQ(check.target, rig.grabber);
    EXPECT_TRUE(rig.grabber->hasMix());
}

} // namespace
