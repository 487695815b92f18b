/*
 * Records from a private PulseAudio server with AudioRecorderQuickTime and checks the device
 * lists, change notices and output filter that surround it. The fixture starts the server first
 * and then initializes the recorder, whose frames collect in a RecordingParent. For sound checks,
 * capture() turns those frames into a raw file and roughFrequency() has sox measure it. The other
 * tests add, remove or kill things on the server with pactl or a signal, then compare lists, log
 * lines and posted commands. The PulseAudio connection is a shared instance, so its timeout is
 * state that passes between tests.
 */
#include "../sources/SourceFixtures.h"
#include "Control/CommandCatalogue.h"
#include "audio/AudioRecorderQuickTime.h"
#include "audio/SystemAudioDevices.h"
#include "capture/AudioCaptureBackends.h"
#include "capture/AudioOutputFilter.h"
#include "capture/DeviceWatcher.h"
#include "capture/GlobalDeviceControllerContainer.h"
#include "capture/MacCaptureManager.h"
#include "platform/audiodevices/PulseConnection.h"
#include "support/peers/CaptureWaiter.h"
#include "support/peers/ChildProcess.h"
#include "support/peers/PulseAudioServer.h"
#include "support/videocapture/ScriptedDeviceEventSource.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

// Real captures from a private PulseAudio server, read back with sox.
namespace {

// A raw file together with the layout needed to read it, since the file has no header. The layout
// is that of the last frame written, and stays 0 when nothing was captured.
struct Dump {
    std::string path;
    int rate = 0;
    int channels = 0;
    int bits = 0;
    int64_t frames = 0;
};

// Measures the first channel with sox's stat effect. Returns -1 when sox prints no frequency,
// which lies outside the tolerances used by the callers and so fails their check.
double roughFrequency(const PulseAudioServer& server, const Dump& dump) {
    const auto stat = server.run("sox", {"-t", "raw", "-e", "signed", "-b", std::to_string(dump.bits), "-r",
                                         std::to_string(dump.rate), "-c", std::to_string(dump.channels),
                                         dump.path, "-n", "remix", "1", "stat"});
    std::smatch match;
    if (!std::regex_search(stat.output, match, std::regex("Rough\\s+frequency:\\s+([0-9.]+)")))
        return -1;
    return std::stod(match[1]);
}

class SystemAudioCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.error();
        PulseConnection::instance().setTimeout(2000ms);
        // The recorder gets its parent and source id before Init(), so it is complete when a test
        // starts it.
        source.Setparent(&parent);
        source.SetSourceId(0);
        ASSERT_TRUE(source.Init());
    }

    // Captures `seconds` of the device into a raw dump of what the frames carry.
    Dump capture(const std::string& deviceId, double seconds) {
        // Device keys have two parts joined by a bar, the source's name and its description.
        source.SetDevice(deviceId);
        EXPECT_TRUE(source.Start());
        // Rates are up to 48 kHz.
        EXPECT_TRUE(parent.waitForSamples(int64_t(48000 * seconds), 20s) || parent.count() > 0);
        source.Stop();
        Dump dump;
        dump.path = server.folder() + "/dump.raw";
        // Each call overwrites the same file, so a dump must be measured before the next capture.
        // The stream closes as the method returns, before a caller hands the path to sox.
        std::ofstream out(dump.path, std::ios::binary);
        double expectedTime = -1;
        for (const auto& frame : parent.take()) {
            dump.rate = frame->sampleRate;
            dump.channels = frame->channels;
            // Int32Le is the one format written as 32 bits; whatever else arrives is described as
            // 16.
            dump.bits = frame->sampleFormat == SampleFormat::Int32Le ? 32 : 16;
            out.write(frame->data, frame->length);
            // Stamps follow the sample count: no gap, no overlap.
            if (expectedTime >= 0) {
                EXPECT_NEAR(frame->time, expectedTime, 1.0);
            }
            // Restarts from this frame's own stamp, so the 1 ms tolerance applies between
            // neighbours and small errors could add up unseen; the thirty-second test covers that.
            expectedTime = frame->time + frame->sampleCount * 1000.0 / frame->sampleRate;
            dump.frames += frame->sampleCount;
        }
        return dump;
    }

    PulseAudioServer server;
    AudioCaptureBackends backends;
    RecordingRoot root;
    RecordingParent parent{&root};
    AudioRecorderQuickTime source;
};

TEST_F(SystemAudioCapture, TheSineSourceIsHeardAt440Hz) {
    const Dump dump = capture("sine|Sine source", 2.0);
    // Asks for 1.9 of the 2 s, in the device's own rate: at 44100 Hz more than 83790 samples.
    ASSERT_GT(dump.frames, int64_t(dump.rate) * 19 / 10);
    EXPECT_EQ(dump.bits, 16);
    EXPECT_NEAR(roughFrequency(server, dump), 440.0, 440.0 * 0.02);
}

TEST_F(SystemAudioCapture, SpeakersAudioHoldsWhatIsPlayedAndLeavesTheDefaultSinkAlone) {
    const std::string tone = server.folder() + "/tone.wav";
    // The tone lasts 4 s and the capture asks for 1.5 s, so it is still playing while the frames
    // are collected.
    ASSERT_EQ(
        server.run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "4", "sine", "1000"})
            .exitCode,
        0);
    // Taken before the capture, because capturing the speakers must not change which sink is the
    // default.
    const auto sinkBefore = server.pactl({"get-default-sink"}).output;
    // The player runs in the background; waiting for it here would leave nothing to capture.
    pid_t player = server.spawn("paplay", {tone});
    ASSERT_GT(player, 0);
    const Dump dump = capture("@DEFAULT_MONITOR@|OstrivaneAudioredirector", 1.5);
    stopChildProcess(player, SIGTERM);
    EXPECT_EQ(dump.bits, 32);
    EXPECT_EQ(dump.channels, 2);
    // Accepts 980 to 1020 Hz. The sine source runs at 440 Hz, so hearing that one instead would
    // fail.
    EXPECT_NEAR(roughFrequency(server, dump), 1000.0, 1000.0 * 0.02);
    EXPECT_EQ(server.pactl({"get-default-sink"}).output, sinkBefore);
}

TEST_F(SystemAudioCapture, AGoneSourceFailsTheStartWithALogLineAndARetryWorks) {
    source.SetDevice("gone|Gone");
    EXPECT_FALSE(source.Start());
    EXPECT_EQ(root.logCount("AudioRecorderQuickTime::OpenAudioDevice audioDevice:gone is not valid"), 1);
    // The same recorder object is used again, so the failed start must not have left it unusable.
    source.SetDevice("sine|Sine source");
    ASSERT_TRUE(source.Start());
    EXPECT_TRUE(parent.waitForSamples(1000, 10s));
    EXPECT_TRUE(source.Stop());
}

TEST_F(SystemAudioCapture, ListsTheInputsAndTheSpeakersAudioAndNoticesSourcesComingAndGoing) {
    std::vector<AudioDeviceEntry> list;
    AppendSystemAudioDevices(list);
    // One input and the speakers' audio, in that order: inputs carry type 101, the speakers' entry
    // comes last with type 103 and a fixed key.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].type, 101);
    EXPECT_EQ(list[0].secondText, "sine|" + list[0].name);
    EXPECT_EQ(list[1].name, "Speaker's audio");
    EXPECT_EQ(list[1].type, 103);
    EXPECT_EQ(list[1].secondText, "@DEFAULT_MONITOR@|OstrivaneAudioredirector");
    // The device layer lists the same inputs, the source name as class, the description as name.
    const std::vector<DeviceNameInfo> devices = GetMediaDeviceList(kAudioDeviceType, kStreamingInterface);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].current()->deviceClass + "|" + devices[0].current()->displayName,
              list[0].secondText);

    // Created before the module is loaded, as it has to be there when the notice comes.
    auto notifier = std::make_unique<AudioDevicesChangeNotifier>(root);
    const auto loaded = server.pactl({"load-module", "module-sine-source", "source_name=extra"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.output;
    // The notice comes on the PulseAudio thread; a list after the load sees the source, and a second
    // query on the same connection comes after the notice.
    list.clear();
    AppendSystemAudioDevices(list);
    // The new source is listed between the sine source and the speakers' entry.
    ASSERT_EQ(list.size(), 3u);
    ASSERT_EQ(list[1].secondText.substr(0, 6), "extra|");
    AppendSystemAudioDevices(list);
    // Exactly one notice for one load; the count goes on growing, so the unload below brings it to
    // 2.
    EXPECT_EQ(root.postedCount(AudioDevicesChangedCmd::kTypeId), 1);

    source.SetDevice(list[1].secondText);
    ASSERT_TRUE(source.Start());
    ASSERT_TRUE(parent.waitForSamples(100, 10s));
    // The load printed the module's index and a line break; the part before the break, "17" for
    // example, names the module to unload. The recorder is capturing from this very source at that
    // moment.
    ASSERT_EQ(server.pactl({"unload-module", loaded.output.substr(0, loaded.output.find('\n'))}).exitCode, 0);
    list.clear();
    AppendSystemAudioDevices(list);
    AppendSystemAudioDevices(list);
    EXPECT_EQ(root.postedCount(AudioDevicesChangedCmd::kTypeId), 2);
    EXPECT_EQ(list.size(), 4u); // twice the two that are left
    // Stopping still succeeds after the device has gone, although the loss was logged as an error.
    EXPECT_TRUE(source.Stop());
    EXPECT_GE(root.logCount("QuickTime audio recording error: -2"), 1);
}

TEST_F(SystemAudioCapture, TheSourceListLeavesOutWhatTheDeviceListRulesDrop) {
    // Capture cards' inputs have a back end of their own: by name or by class, the lists skip them.
    for (const char* arguments :
         {"source_name=card_in source_properties=device.description=DeckLink_Duo_Audio",
          "source_name=Blackmagic_in source_properties=device.description=Card_Audio"}) {
        // Each word has to reach pactl as an argument of its own, so the text is split at its
        // spaces and the load gets four arguments in all.
        std::vector<std::string> load = {"load-module", "module-sine-source"};
        std::istringstream words(arguments);
        for (std::string word; words >> word;)
            load.push_back(word);
        const auto loaded = server.pactl(load);
        ASSERT_EQ(loaded.exitCode, 0) << loaded.output;
    }
    std::vector<AudioDeviceEntry> list;
    AppendSystemAudioDevices(list);
    std::vector<std::string> keys;
    for (const AudioDeviceEntry& entry : list)
        keys.push_back(entry.secondText);
    // Both modules loaded, yet the list is the same as without them: the first is dropped for its
    // description, the second for its source name.
    ASSERT_EQ(keys.size(), 2u) << testing::PrintToString(keys);
    EXPECT_EQ(keys[0].substr(0, 5), "sine|");
    EXPECT_EQ(keys[1], "@DEFAULT_MONITOR@|OstrivaneAudioredirector");
    // The capture layer's own list holds the same inputs.
    const std::vector<DeviceNameInfo> devices = GetMediaDeviceList(kAudioDeviceType, kStreamingInterface);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].current()->deviceClass + "|" + devices[0].current()->displayName, keys[0]);
}

TEST_F(SystemAudioCapture, TheHotPlugWatcherHearsTheServerAddAndRemoveSources) {
    // The fixture's back ends provide the audio lists and forward the server's notices.
    using List = std::vector<DeviceNameInfo>;
    // The video list is empty throughout, so what the callbacks receive comes from the audio side.
    GlobalDeviceControllerContainer container([] { return List(); });
    // The sine source is known before the watching starts and must not be reported as new later.
    ASSERT_EQ(container.GetAudioDevices().size(), 1u); // the sine source
    std::mutex lock;
    List came;
    List went;
    RecordingRoot* r = &root;
    container.StartControlling(
        [&, r](const List& video, const List& audio) {
            // The callbacks and the test share both lists, so each access holds the lock.
            std::lock_guard<std::mutex> hold(lock);
            came.insert(came.end(), audio.begin(), audio.end());
            MacCaptureManager::DeviceConnectedNotification(video, audio, r);
        },
        [&, r](const List& video, const List& audio) {
            std::lock_guard<std::mutex> hold(lock);
            went.insert(went.end(), audio.begin(), audio.end());
            MacCaptureManager::DeviceDisconnectedNotification(video, audio, r);
        });
    DeviceWatcher watcher(container, std::make_unique<ScriptedDeviceEventSource>());
    ASSERT_TRUE(watcher.start());
    // Without a subscription in place the load below could pass without a notice.
    ASSERT_TRUE(PulseConnection::instance().listSources()); // connected and subscribed

    const auto loaded = server.pactl({"load-module", "module-sine-source", "source_name=extra"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.output;
    // The first notice is awaited before the source is unloaded again. Otherwise adding and
    // removing could fall together, and a comparison of lists would find no change.
    ASSERT_TRUE(watcher.waitForNotices(1, 10s));
    ASSERT_EQ(server.pactl({"unload-module", loaded.output.substr(0, loaded.output.find('\n'))}).exitCode, 0);
    // The count is a running total, so 2 means one more notice after the first.
    ASSERT_TRUE(watcher.waitForNotices(2, 10s));
    watcher.stop();
    {
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(came.size(), 1u);
        EXPECT_EQ(came[0].current()->deviceClass, "extra");
        ASSERT_EQ(went.size(), 1u);
        EXPECT_EQ(went[0].current()->deviceClass, "extra");
    }
    // The notification functions turned each callback into one posted command, in the order of the
    // events.
    const auto changes = root.postedOf<AudioDevicesChangedCmd>();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].connected);
    EXPECT_FALSE(changes[1].connected);
}

TEST_F(SystemAudioCapture, TheOutputFilterRemembersTheFirstDefaultAndNeverSwitchesIt) {
    const auto monitor = PulseConnection::instance().findSource("null.monitor");
    ASSERT_TRUE(monitor);
    // With the flag set, the fixed speakers' name resolves to the index of the default sink's
    // monitor. Names are compared with regard to case, and -1 stands for no match.
    EXPECT_EQ(GetAudioDeviceId("OstrivaneAudioredirector", true), int(monitor->index));
    EXPECT_EQ(GetAudioDeviceId("ostrivaneaudioredirector", true), -1);
    EXPECT_EQ(GetStandardOutputAudioDeviceID(), GetAudioDeviceId("null", false));

    EXPECT_TRUE(InstallAudioOutputFilter());
    EXPECT_EQ(RememberedStandardOutput(), "null");
    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=other"}).exitCode, 0);
    ASSERT_EQ(server.pactl({"set-default-sink", "other"}).exitCode, 0);
    // Installing a second time while another sink is the default must keep the remembered name.
    EXPECT_TRUE(InstallAudioOutputFilter());
    EXPECT_EQ(RememberedStandardOutput(), "null"); // the first default is kept
    EXPECT_EQ(server.pactl({"get-default-sink"}).output, "other\n");
    UninstallAudioOutputFilter();
    // Uninstalling forgets the name, and the server's default stays "other", since the filter does
    // not switch it back.
    EXPECT_EQ(RememberedStandardOutput(), "");
    EXPECT_EQ(server.pactl({"get-default-sink"}).output, "other\n");
}

TEST_F(SystemAudioCapture, StampsKeepToTheSampleCountOverThirtySeconds) {
    source.SetDevice("sine|Sine source");
    ASSERT_TRUE(source.Start());
    // 30 s at 44.1 kHz are 1323000 samples.
    ASSERT_TRUE(parent.waitForSamples(30 * 44100, 60s));
    source.Stop();
    const auto frames = parent.take();
    ASSERT_FALSE(frames.empty());
    int64_t framesBefore = 0;
    const double first = frames.front()->time;
    double worst = 0;
    for (const auto& frame : frames) {
        // Compares each stamp with the first one plus the length of the samples before it: after
        // 441000 samples at 44100 Hz the stamp should lie 10000 ms later. An error of 0.5 ms per
        // frame, small enough for capture(), would exceed the 20 ms limit after about 40 frames.
        const double drift = frame->time - framesBefore * 1000.0 / frame->sampleRate - first;
        worst = std::max(worst, std::fabs(drift));
        framesBefore += frame->sampleCount;
    }
    EXPECT_LT(worst, 20.0);
}

TEST_F(SystemAudioCapture, AServerKilledMidCaptureEndsWithAnErrorAndARestartedOneCapturesAgain) {
    source.SetDevice("sine|Sine source");
    ASSERT_TRUE(source.Start());
    ASSERT_TRUE(parent.waitForSamples(1000, 10s));
    // SIGKILL gives the server no chance to close its connections in an orderly way.
    server.stop(SIGKILL);
    // The failure comes on the PulseAudio thread; the log is the only trace it leaves.
    for (int i = 0; i < 500 && root.logCount("QuickTime audio recording error") == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(root.logCount("QuickTime audio recording error"), 1);
    EXPECT_TRUE(source.Stop());

    // No server is there to answer, so a short timeout keeps the failing start brief; the longer
    // one returns with the restarted server.
    PulseConnection::instance().setTimeout(300ms);
    EXPECT_FALSE(source.Start());
    EXPECT_FALSE(source.isStarted());

    ASSERT_TRUE(server.start()) << server.error();
    PulseConnection::instance().setTimeout(2000ms);
    // Discards the frames from before the kill, so the wait below can be met only by new samples.
    parent.take();
    ASSERT_TRUE(source.Start());
    EXPECT_TRUE(parent.waitForSamples(1000, 10s));
    EXPECT_TRUE(source.Stop());
}

} // namespace
