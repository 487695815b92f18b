/*
 * Checks the camera's audio source, which opens no device here but works through commands: volume
 * and mute travel together in one, Start and Stop become an enable and a disable, and the camera's
 * own start and stop are posted for the GUI thread. The root records what was executed and posted,
 * and the tests read that record. Init has to come before Start.
 */
#include "audio/AudioRecorderDV.h"
#include "Control/CommandCatalogue.h"
#include "SourceFixtures.h"

#include <gtest/gtest.h>

namespace {

class CameraAudioSource : public ::testing::Test {
protected:
    void SetUp() override {
        // These two types are read back field by field, so the root has to keep them; disables are
        // only counted.
        root.keepExecuted<SetCaptureDeviceAudioVolumeCmd>();
        root.keepExecuted<EnableCaptureDeviceAudioCmd>();
        source->Setparent(&parent);
        source->SetSourceId(2);
    }
    int disables() const { return root.executedCount(DisableCaptureDeviceAudioCmd::kTypeId); }

    RecordingRoot root;
    RecordingParent parent{&root};
    // Held by pointer so that a test can destroy the source and then still read the root's record.
    std::unique_ptr<AudioRecorderDV> source = std::make_unique<AudioRecorderDV>();
};

TEST_F(CameraAudioSource, SendsVolumeTimesAThousandAndMuteAtOnce) {
    source->SetVolume(0.7345);
    source->SetMute(true);
    source->SetVolume(1.0);
    const auto sent = root.executed<SetCaptureDeviceAudioVolumeCmd>();
    ASSERT_EQ(sent.size(), 3u);
    // 0.7345 * 1000 is 734.5, sent as 734 and not 735.
    EXPECT_EQ(sent[0].volume, 734);
    EXPECT_FALSE(sent[0].mute);
    // Muting reaches the camera without waiting for the next volume change.
    EXPECT_EQ(sent[1].volume, 734);
    EXPECT_TRUE(sent[1].mute);
    EXPECT_EQ(sent[2].volume, 1000);
    EXPECT_TRUE(sent[2].mute);
}

TEST_F(CameraAudioSource, RoutesTheCameraAudioBetweenStartAndStopOnce) {
    EXPECT_FALSE(source->Start()); // not initialised: nothing sent
    EXPECT_EQ(root.executedCount(EnableCaptureDeviceAudioCmd::kTypeId), 0);
    ASSERT_TRUE(source->Init());
    ASSERT_TRUE(source->SetFormat(22050, SampleFormat::Int24Be, 6));
    EXPECT_EQ(source->sampleRate(), 22050);
    // 24 bits are 3 bytes, times 6 channels.
    EXPECT_EQ(source->bytesPerFrame(), 18);

    ASSERT_TRUE(source->Start());
    const auto enabled = root.executed<EnableCaptureDeviceAudioCmd>();
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_EQ(enabled[0].frameTarget, &parent);
    EXPECT_EQ(enabled[0].sourceIndex, 2);
    EXPECT_TRUE(source->Stop());
    // A repeated Stop succeeds but sends no second disable; a new Start arms it again.
    EXPECT_TRUE(source->Stop());
    EXPECT_EQ(disables(), 1);
    ASSERT_TRUE(source->Start());
    EXPECT_TRUE(source->Stop());
    EXPECT_EQ(disables(), 2);
}

TEST_F(CameraAudioSource, DestroyingAStartedSourceStopsItFirst) {
    ASSERT_TRUE(source->Init());
    ASSERT_TRUE(source->Start());
    source.reset();
    EXPECT_EQ(disables(), 1);
    const std::string log = root.logText();
    const size_t stop = log.find("AudioRecorderDV: Stop DVCam record (sourceId: 2)");
    ASSERT_NE(stop, std::string::npos);
    EXPECT_LT(stop, log.find("AudioRecorderDV: Destroy"));
}

TEST_F(CameraAudioSource, PostsTheCameraStartAndStopToTheGuiThread) {
    EXPECT_TRUE(source->PrepStart());
    EXPECT_TRUE(source->PrepStop());
    const auto posted = root.posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].command->type(), StartCameraPacketInMainThreadCmd::kTypeId);
    EXPECT_EQ(posted[1].command->type(), StopCameraPacketInMainThreadCmd::kTypeId);
}

} // namespace
