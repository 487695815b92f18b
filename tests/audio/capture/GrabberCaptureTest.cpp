/*
 * Runs the audio grabber between a capture back end and an output pin and judges what comes out.
 * GrabberRun holds the shared graph: startGrabber() wires it, send() delivers a start or stop from
 * a second thread, tickUntil() draws audio through, and the frames gather in Output, where the
 * tests count, time and dump them. Its subclasses settle which inputs will be listed before they
 * call startGrabber(). PreferencesAudioOnTheServer builds a graph of its own with a camera stage,
 * and reads the level reports that the root recorded. The tests pump posted work themselves
 * through deliverPosted().
 */
#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/SystemTime.h"
#include "audio/AudioGrabberCommander.h"
#include "audio/StoredAudioSourceList.h"
#include "capture/AudioCaptureBackends.h"
#include "platform/audiodevices/PulseConnection.h"
#include "support/peers/PulseAudioServer.h"
#include "../PassingCamera.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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

// End of the graph: keeps audio frames in order of arrival and destroys the rest. A packet handed
// in belongs to this class from then on, so both receive methods must either store it or delete
// it.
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
    // A subclass that replaces the grabber's environment must do so before calling this, because
    // initialize() runs here. The output is connected before that too, so the pin has its
    // destination before a capture can start.
    void startGrabber() {
        root.setGlobal("source_time_out", "10000");
        AudioGrabberCommander::Timing timing;
        // Bounds a source's absence to 1.5 s, well inside the 10 s that the loss test waits for
        // its error.
        timing.absenceBoundMs = 1500;
        grabber.setTiming(timing);
        root.addCommandTarget(&grabber);
        grabber.ConnectTo(output, AudioGrabberCommander::kOutputPin, 0);
        grabber.initialize();
        grabber.setCameraIndex(0);
    }
    // The grabber leaves the root while both still exist; the members are destroyed after
    // TearDown, in reverse order of declaration.
    void TearDown() override { root.removeCommandTarget(&grabber); }

    // Hands one command to the grabber from a separate thread and returns once it is fully
    // handled. The test thread keeps delivering posted work meanwhile, so a handler that waits for
    // such work can finish instead of blocking both threads.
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
        // Picks up what was posted between the last pass of the loop and the end of the command.
        root.deliverPosted();
    }
    // Ticks once the grabber holds audio, or once `period` passed without any; at most `bound`.
    void tickUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
        // Condition and time limit are both looked at before each tick, so a condition that
        // already holds causes no tick. The return does not tell which of the two ended the loop,
        // so callers check the condition again.
        const double end = GetSystemTimeMillisec() + double(bound.count());
        double lastTick = GetSystemTimeMillisec();
        while (!done() && GetSystemTimeMillisec() < end) {
            // With audio queued the next tick goes out at once. With an empty queue it waits until
            // 33 ms after the last one, about 30 ticks a second; ticks have to go on then too,
            // since an empty queue is what a lost source leaves behind.
            if (grabber.queueSize() == 0 && GetSystemTimeMillisec() - lastTick < 33) {
                std::this_thread::yield();
                continue;
            }
            lastTick = GetSystemTimeMillisec();
            grabber.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::FrameTick), 0);
        }
    }
    // Counts captured audio alone: silence frames add nothing, so a wait on this sum cannot be met
    // by filler.
    int64_t realSamples() {
        int64_t samples = 0;
        for (const auto& frame : output.frames)
            samples += frame->sourceType == AudioSourceKind::CaptureInput ? frame->sampleCount : 0;
        return samples;
    }

    // Declared first because the grabber and the output are built with its address; it is
    // therefore also destroyed last of the three.
    RecordingRoot root;
    AudioGrabberCommander grabber{&root, "AudioGrabberCommander"};
    Output output{&root};
};

class GrabberCapture : public GrabberRun {
protected:
    void SetUp() override {
        // A failed assertion leaves SetUp at once, so the grabber is never started without a
        // server.
        ASSERT_TRUE(server.start()) << server.error();
        // The connection is one shared instance, so a timeout set by an earlier test would
        // otherwise carry over.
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
        // Stands in for the system's own listing and must be in place before startGrabber(), so
        // that cameraDevices() holds the tone input and nothing else.
        environment.systemInputs = [](std::vector<AudioDeviceEntry>& list) { AudioCaptureBackends::AppendToneInput(list); };
        grabber.setEnvironment(std::move(environment));
        startGrabber();
    }

    AudioCaptureBackends backends{true};
};

TEST_F(ToneCapture, TheListedToneInputOpensAndDelivers) {
    ASSERT_EQ(grabber.cameraDevices().size(), 1u);
    // Stores one source as the grabber will read it at the start: neither muted nor mono, source
    // id 0, volume 1.0. The key is taken from the grabber's own list, so it is sure to name a
    // listed input.
    root.settings().GetGlobal()->SetItemContent(
        "audio_devices", StoredAudioSourceList::toSetting({{false, false, 0, 1.0, grabber.cameraDevices()[0].secondText}}));
    send(CommandPacket::Start);
    ASSERT_EQ(grabber.sources().size(), 1u);
    // 24000 samples are half a second at 48 kHz; the 15 s are only the upper limit.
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
    // 44100 samples are one second at 44.1 kHz, enough for the frequency and level measured below.
    tickUntil([&] { return realSamples() >= 44100; }, 15s);
    ASSERT_GE(realSamples(), 44100);

    // The first frame's rate and channel count describe the whole dump to sox, as raw data carries
    // no header.
    const AudioFrame& first = *output.frames.front();
    const std::string dump = server.folder() + "/grabbed.raw";
    {
        // The inner block closes the stream, so the file is complete before sox opens it.
        std::ofstream out(dump, std::ios::binary);
        for (const auto& frame : output.frames)
            out.write(frame->data, frame->length);
    }
    // The samples are read as signed 16-bit, and "remix 1" keeps the first channel alone, so the
    // channels cannot disturb each other in the measurement.
    const auto stat = server.run("sox", {"-t", "raw", "-e", "signed", "-b", "16", "-r", std::to_string(first.sampleRate),
                                         "-c", std::to_string(first.channels), dump, "-n", "remix", "1", "stat"});
    std::smatch match;
    ASSERT_TRUE(std::regex_search(stat.output, match, std::regex("Rough\\s+frequency:\\s+([0-9.]+)"))) << stat.output;
    // Two percent of 440 Hz is 8.8 Hz, so 431.2 to 448.8 Hz passes.
    EXPECT_NEAR(std::stod(match[1]), 440.0, 440.0 * 0.02);
    ASSERT_TRUE(std::regex_search(stat.output, match, std::regex("RMS\\s+amplitude:\\s+([0-9.]+)")));
    // A frequency can be computed for very faint noise as well; the level shows that the tone is
    // really there.
    EXPECT_GT(std::stod(match[1]), 0.01);

    // The sine source goes: silence continues the audio, and one error tells of its absence.
    const auto modules = server.pactl({"list", "short", "modules"});
    std::istringstream lines(modules.output);
    std::string line;
    std::string sineModule;
    while (std::getline(lines, line)) {
        // The short listing separates its columns with tabs and starts with the module's index, so
        // a line "23, tab, module-sine-source" yields "23", which is what unload-module takes.
        if (line.find("module-sine-source") != std::string::npos)
            sineModule = line.substr(0, line.find('\t'));
    }
    ASSERT_FALSE(sineModule.empty()) << modules.output;
    ASSERT_EQ(server.pactl({"unload-module", sineModule}).exitCode, 0);
    // Frames from this index on arrived after the unload; silence before it is not counted.
    const size_t before = output.frames.size();
    auto silences = [&] {
        size_t count = 0;
        for (size_t i = before; i < output.frames.size(); ++i)
            count += output.frames[i]->sourceType == AudioSourceKind::Silence ? 1 : 0;
        return count;
    };
    // Counts the posted errors with code 6, the one expected for the lost source; other codes do
    // not enter the count.
    auto errors = [&] {
        const auto codes = root.postedErrorCodes();
        return std::count(codes.begin(), codes.end(), 6);
    };
    // Waits for both signs, since the silence and the error need not come at the same moment.
    tickUntil([&] { return silences() >= 3 && errors() >= 1; }, 10s);
    ASSERT_GE(silences(), 3u);
    EXPECT_EQ(errors(), 1);
    // The first silence starts where the audio ended; each one continues the one before.
    double end = -1;
    // The end of the previous frame is its time plus its length in milliseconds: 441 samples at
    // 44100 Hz add 10 ms. Real and silent frames both move it on, but only silent ones are
    // compared with it, and the -1 leaves the first frame unchecked.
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

// The preferences' audio test on the server's paced sine source, the camera's audio, at the test's
// 15 frames a second through a camera stage: the test graph's mixer reports the source's level to
// the mixer window, and the settings it replaced come back.
class PreferencesAudioOnTheServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.error();
        // The built-in sine source hands its samples in 2 s blocks: the paced one is the only input.
        std::istringstream modules(server.pactl({"list", "short", "modules"}).output);
        // Unloads every sine source found, taking the index before the first tab of its line.
        for (std::string line; std::getline(modules, line);) {
            if (line.find("module-sine-source") != std::string::npos) {
                ASSERT_EQ(server.pactl({"unload-module", line.substr(0, line.find('\t'))}).exitCode, 0);
            }
        }
        ASSERT_FALSE(server.loadPacedTone("tone440", "Tone 440 Hz", 440).empty());
        PulseConnection::instance().setTimeout(2000ms);
        CommandTarget::setThreadTimeouts(1000, 2000);
        // These three settings and the 25 frames a second below are given recognizable values, so
        // that the end of the test can tell restored settings from ones the audio test left
        // behind.
        root.setGlobal("source_log", "true");
        root.setGlobal("device_rate", "true");
        root.setGlobal("encode_only_x_frames", "3");
        level = root.settings().GetCurrentSettingsLevel();
        root.settings().GetGeneralLevel(level)->Frames_per_second(25.0);
        root.addCommandTarget(&camera);
        root.addCommandTarget(&grabber);
        grabber.initialize();
        ASSERT_EQ(grabber.cameraDevices().size(), 1u);
        grabber.setCameraIndex(0);
    }
    void TearDown() override {
        root.removeCommandTarget(&grabber);
        root.removeCommandTarget(&camera);
    }
    // Lets real time pass while posted commands are still delivered about every 5 ms; a plain
    // sleep would leave them waiting until it ended.
    void serveFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            root.deliverPosted();
            std::this_thread::sleep_for(5ms);
        }
    }

    PulseAudioServer server;
    AudioCaptureBackends backends;
    RecordingRoot root;
    AudioGrabberCommander grabber{&root, "AudioGrabberCommander"};
    PassingCamera camera{&root};
    int level = 0;
};

TEST_F(PreferencesAudioOnTheServer, ThreeSecondsOfTheSineSourceReachTheMixerWindowsMetersAndEverythingIsPutBack) {
    AudioGrabberStartForSettingCmd start;
    start.flags[1] = true;
    start.flags[2] = true;
    // The command is filled in by its handler, so the result is read from the same object
    // afterwards.
    root.execCommand(&start);
    ASSERT_TRUE(start.started);
    EXPECT_EQ(root.broadcastState(), 5);
    EXPECT_DOUBLE_EQ(root.settings().GetGeneralLevel(level)->Frames_per_second(), 15.0);
    serveFor(3000ms);
    // Read before the stop command, so ticks that arrive during the shutdown do not enter the
    // count.
    const int ticks = camera.ticks.load();
    root.execCommand(std::make_unique<AudioGrabberStopForSettingCmd>().get());
    const auto end = std::chrono::steady_clock::now() + 10s;
    // The stop completes through a posted command, so its arrival is awaited in short slices, for
    // 10 s at most.
    while (root.postedCount(StopBroadcastFinishedCmd::kTypeId) == 0 && std::chrono::steady_clock::now() < end)
        serveFor(10ms);
    // The loop ends when the command has been posted, which may be before it was delivered.
    root.deliverPosted();

    // 3 s at 15 frames a second, and the tone's level at the window's meters.
    EXPECT_NEAR(ticks, 45, 6);
    int toneReports = 0;
    int mixReports = 0;
    double loudest = -1000;
    for (const AudioMixerUvMeterValueCmd& report : root.postedOf<AudioMixerUvMeterValueCmd>()) {
        // Source id 0 is the camera's audio, while the mix reports under an id of its own. On a
        // decibel scale -30 is an amplitude of about 0.032 of full scale, so reports of near
        // silence do not count.
        if (report.sourceId == 0 && report.level0 > -30.0)
            ++toneReports;
        if (report.sourceId == AudioFrame::kMixerSourceId && report.level0 > -30.0)
            ++mixReports;
        if (report.sourceId == 0)
            loudest = std::max(loudest, report.level0);
    }
    EXPECT_GE(toneReports, 10) << "loudest " << loudest << " dB";
    EXPECT_GE(mixReports, 10);
    std::printf("%d ticks; %d level reports of the tone above -30 dB (loudest %.1f dB), %d of the mix\n", ticks,
                toneReports, loudest, mixReports);

    EXPECT_EQ(root.broadcastState(), 0);
    EXPECT_FALSE(grabber.settingTestRunning());
    auto global = root.settings().GetGlobal();
    EXPECT_EQ(global->GetItemContent("source_log"), "true");
    EXPECT_EQ(global->GetItemContent("device_rate"), "true");
    EXPECT_EQ(global->GetItemContent("encode_only_x_frames"), "3");
    EXPECT_DOUBLE_EQ(root.settings().GetGeneralLevel(level)->Frames_per_second(), 25.0);
    // With both lookups empty, the connections made for the test graph are gone from the camera
    // and the grabber.
    EXPECT_EQ(camera.findConnectionById(1), nullptr);
    EXPECT_EQ(grabber.findConnectionById(AudioGrabberCommander::kTestOutputPin), nullptr);
}

} // namespace
