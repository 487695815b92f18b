// The program has two mixers: the processing chain's and the one the audio grabber keeps for the
// preferences' audio test. AudioMixerSettingsCmd, sent through the root at every capture start,
// reaches both; a mixer that runs keeps its settings, so its emitted count and stamps never restart
// mid-stream.
#include "Commanders/ProcessorCommander.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "audio/AudioGrabberCommander.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

namespace {

const std::string kChainMixer = "execCommand(AudioMixerSettingsCmd) \"GlobalCommander[ProcessorCommander]\" to "
                                "\"MixerCommander\" enter";
const std::string kTestMixer = "execCommand(AudioMixerSettingsCmd) \"GlobalCommander[AudioGrabberCommander]\" to "
                               "\"MixerCommander\" enter";
const std::string kIgnored = "MixerCommander: AudioMixerSettingsCmd ignored while the mixer runs";

void expectReached(RecordingRoot& root, int times, int ignored) {
    EXPECT_EQ(root.logCount(kChainMixer), times);
    EXPECT_EQ(root.logCount(kTestMixer), times);
    EXPECT_EQ(root.logCount(kIgnored), ignored);
}

TEST(ProcessorAndGrabberMixers, SettingsReachBothAndARunningMixerKeepsItsOwn) {
    RecordingRoot root;
    ProcessorCommander processor(&root, "ProcessorCommander");
    AudioGrabberCommander grabber(&root, "AudioGrabberCommander");
    AudioGrabberCommander::Environment noDevices;
    noDevices.systemInputs = [](std::vector<AudioDeviceEntry>&) {};
    noDevices.defaultInputName = [] { return std::string(); };
    noDevices.runLater = [](int, std::function<void()>) {};
    grabber.setEnvironment(std::move(noDevices));
    root.addCommandTarget(&processor);
    root.addCommandTarget(&grabber);
    CommandTarget sources(&root, "SourceCommander");
    sources.ConnectTo(processor, 5, ProcessorCommander::kAudioIn);
    processor.initialize();
    grabber.initialize(); // its children's threads run, so its end does not wait for them

    AudioMixerSettingsCmd idle;
    root.execCommand(&idle);
    expectReached(root, 1, 0);

    // The chain's audio road runs; the grabber's test mixer does not.
    sources.SendPacket(new CommandPacket(CommandPacket::Start), 5);
    AudioMixerSettingsCmd running;
    root.execCommand(&running);
    expectReached(root, 2, 1);
    // The line right above it is the chain mixer's enter line.
    const std::string log = root.logText();
    const size_t ignoredAt = log.find(kIgnored);
    ASSERT_NE(ignoredAt, std::string::npos);
    const size_t lineAbove = log.rfind('\n', log.rfind('\n', ignoredAt) - 1);
    EXPECT_NE(log.substr(lineAbove, ignoredAt - lineAbove).find(kChainMixer), std::string::npos);

    sources.SendPacket(new CommandPacket(CommandPacket::Stop), 5);
    AudioMixerSettingsCmd stopped;
    root.execCommand(&stopped);
    expectReached(root, 3, 1);

    processor.TerminateThread(true);
    root.removeCommandTarget(&grabber);
    root.removeCommandTarget(&processor);
}

} // namespace
