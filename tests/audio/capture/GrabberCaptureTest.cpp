#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/SystemTime.h"
#include "audio/AudioGrabberCommander.h"
#include "audio/StoredAudioSourceList.h"
#include "capture/AudioCaptureBackends.h"
#include "platform/audiodevices/PulseConnection.h"
#include "support/peers/PulseAudioServer.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

// The audio grabber over real inputs: the sine source of a private PulseAudio server as the camera
// audio, ticks at the video's pace, the source unloaded mid-capture; and the simulated tone source
// standing in for a server, listed as the program's root lists it then.
namespace {

class Output : public CommandTarget {
public:
    explicit Output(CommandTarget* root) : CommandTarget(root, "Output") {}
    void ReceivePacket(Packet* packet, int) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (packet->kind == Packet::AudioFrameKind)
            frames.emplace_back(static_cast<AudioFrame*>(packet));
        else
            delete packet;
    }
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }
    std::vector<std::unique_ptr<AudioFrame>> frames;

private:
    std::mutex m_mutex;
};

// The grabber with its output collected; ticks and start/stop from a clock thread of the test.
class GrabberRun : public ::testing::Test {
protected:
    void startGrabber() {
        root.setGlobal("source_time_out", "10000");
        AudioGrabberCommander::Timing timing;
        timing.absenceBoundMs = 1500;
        grabber.setTiming(timing);
        root.addCommandTarget(&grabber);
        grabber.ConnectTo(output, AudioGrabberCommander::kOutputPin, 0);
        grabber.initialize();
        grabber.setCameraIndex(0);
    }
    void TearDown() override { root.removeCommandTarget(&grabber); }

    void send(int code) {
        std::atomic<bool> done{false};
        std::thread clock([&] {
            auto* packet = new CommandPacket(code);
            packet->time = GetSystemTimeMillisec();
            grabber.ReceiveCommandPacketTarget(packet, 0);
            done = true;
        });
        while (!done.load()) {
            root.deliverPosted();
            std::this_thread::yield();
        }
        clock.join();
        root.deliverPosted();
    }
    // Ticks once the grabber holds audio, or once `period` passed without any; at most `bound`.
    void tickUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
        const double end = GetSystemTimeMillisec() + double(bound.count());
        double lastTick = GetSystemTimeMillisec();
        while (!done() && GetSystemTimeMillisec() < end) {
            if (grabber.queueSize() == 0 && GetSystemTimeMillisec() - lastTick < 33) {
                std::this_thread::yield();
                continue;
            }
            lastTick = GetSystemTimeMillisec();
            grabber.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::FrameTick), 0);
        }
    }
    int64_t realSamples() {
        int64_t samples = 0;
        for (const auto& frame : output.frames)
            samples += frame->sourceType == AudioSourceKind::CaptureInput ? frame->sampleCount : 0;
        return samples;
    }

    RecordingRoot root;
    AudioGrabberCommander grabber{&root, "AudioGrabberCommander"};
    Output output{&root};
};

class GrabberCapture : public GrabberRun {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.error();
        PulseConnection::instance().setTimeout(2000ms);
        startGrabber();
    }

    PulseAudioServer server;
    AudioCaptureBackends backends;
};

// No audio server: the tone source is registered, and is the one system input the grabber lists.
class ToneCapture : public GrabberRun {
protected:
    void SetUp() override {
        ASSERT_TRUE(backends.toneSourceStandsIn());
        AudioGrabberCommander::Environment environment;
        environment.systemInputs = [](std::vector<AudioDeviceEntry>& list) { AudioCaptureBackends::AppendToneInput(list); };
        grabber.setEnvironment(std::move(environment));
        startGrabber();
    }

    AudioCaptureBackends backends{true};
};

TEST_F(ToneCapture, TheListedToneInputOpensAndDelivers) {
    ASSERT_EQ(grabber.cameraDevices().size(), 1u);
    root.settings().GetGlobal()->SetItemContent(
        "audio_devices", StoredAudioSourceList::toSetting({{false, false, 0, 1.0, grabber.cameraDevices()[0].secondText}}));
    send(CommandPacket::Start);
    ASSERT_EQ(grabber.sources().size(), 1u);
    tickUntil([&] { return realSamples() >= 24000; }, 15s);
    EXPECT_GE(realSamples(), 24000);
    send(CommandPacket::Stop);
    EXPECT_FALSE(grabber.captureRunning());
}

TEST_F(GrabberCapture, TheSineSourceComesThroughAndItsLossTurnsIntoSilenceAndOneError) {
    // The sine source alone: the speakers' audio would go on delivering the null sink's silence.
    ASSERT_EQ(grabber.cameraDevices().size(), 1u);
    root.settings().GetGlobal()->SetItemContent(
        "audio_devices", StoredAudioSourceList::toSetting({{false, false, 0, 1.0, grabber.cameraDevices()[0].secondText}}));
    send(CommandPacket::Start);
    ASSERT_EQ(grabber.sources().size(), 1u);
    ASSERT_TRUE(grabber.captureRunning());
    tickUntil([&] { return realSamples() >= 44100; }, 15s);
    ASSERT_GE(realSamples(), 44100);

    const AudioFrame& first = *output.frames.front();
    const std::string dump = server.folder() + "/grabbed.raw";
    {
        std::ofstream out(dump, std::ios::binary);
        for (const auto& frame : output.frames)
            out.write(frame->data, frame->length);
    }
    const auto stat = server.run("sox", {"-t", "raw", "-e", "signed", "-b", "16", "-r", std::to_string(first.sampleRate),
                                         "-c", std::to_string(first.channels), dump, "-n", "remix", "1", "stat"});
    std::smatch match;
    ASSERT_TRUE(std::regex_search(stat.output, match, std::regex("Rough\\s+frequency:\\s+([0-9.]+)"))) << stat.output;
    EXPECT_NEAR(std::stod(match[1]), 440.0, 440.0 * 0.02);
    ASSERT_TRUE(std::regex_search(stat.output, match, std::regex("RMS\\s+amplitude:\\s+([0-9.]+)")));
    EXPECT_GT(std::stod(match[1]), 0.01);

    // The sine source goes: silence continues the audio, and one error tells of its absence.
    const auto modules = server.pactl({"list", "short", "modules"});
    std::istringstream lines(modules.output);
    std::string line;
    std::string sineModule;
    while (std::getline(lines, line)) {
        if (line.find("module-sine-source") != std::string::npos)
            sineModule = line.substr(0, line.find('\t'));
    }
    ASSERT_FALSE(sineModule.empty()) << modules.output;
    ASSERT_EQ(server.pactl({"unload-module", sineModule}).exitCode, 0);
    const size_t before = output.frames.size();
    auto silences = [&] {
        size_t count = 0;
        for (size_t i = before; i < output.frames.size(); ++i)
            count += output.frames[i]->sourceType == AudioSourceKind::Silence ? 1 : 0;
        return count;
    };
    auto errors = [&] {
        const auto codes = root.postedErrorCodes();
        return std::count(codes.begin(), codes.end(), 6);
    };
    tickUntil([&] { return silences() >= 3 && errors() >= 1; }, 10s);
    ASSERT_GE(silences(), 3u);
    EXPECT_EQ(errors(), 1);
    // The first silence starts where the audio ended; each one continues the one before.
    double end = -1;
    for (size_t i = 0; i < output.frames.size(); ++i) {
        const AudioFrame& frame = *output.frames[i];
        if (frame.sourceType == AudioSourceKind::Silence && end >= 0) {
            EXPECT_NEAR(frame.time, end, 0.001) << i;
        }
        end = frame.time + double(frame.sampleCount) * 1000.0 / frame.sampleRate;
    }
    send(CommandPacket::Stop);
    EXPECT_FALSE(grabber.captureRunning());
}

} // namespace
