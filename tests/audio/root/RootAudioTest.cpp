// A broadcast through the real root with a private PulseAudio server's sine source as the camera's
// audio: the source fan-out's audio output feeds a recorder in the processing chain's place, the
// simulated screen gives the video, and the source is unloaded from the server mid-broadcast.

#include "CaptureBlackMagic/DesktopGrabberCommander.h"
#include "Control/AudioFrame.h"
#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/SystemTime.h"
#include "application/GlobalCommander.h"
#include "audio/AudioGrabberCommander.h"
#include "audio/StoredAudioSourceList.h"
#include "capture/SourceCommander.h"
#include "platform/audiodevices/PulseConnection.h"
#include "platform/screen/DesktopGrabberSimulated.h"
#include "settings/SettingsBase.h"
#include "support/app/RecordingMainWindow.h"
#include "support/app/RootTestBench.h"
#include "support/app/SourceSwitch.h"
#include "support/peers/PulseAudioServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The processing chain's place: what the source fan-out sends, in arrival order, with the audio's
// samples kept and, with each tick, the frames still waiting in the audio grabber's queue.
class AudioChain : public CommandTarget {
public:
    explicit AudioChain(CommandTarget* parent) : CommandTarget(parent, "AudioChain") {}
    std::function<int()> queued;
    struct Seen {
        int kind = 0;
        int pin = 0;
        double arrival = 0; // program ms
        double time = 0;
        int64_t samples = 0;
        int rate = 0;
        int channels = 0;
        AudioSourceKind source = AudioSourceKind::CaptureInput;
        std::vector<char> data;
        int queued = 0; // ticks: frames the grabber held after the tick
    };
    void ReceivePacket(Packet* packet, int pin) override {
        Seen seen;
        seen.kind = packet->kind;
        seen.pin = pin;
        seen.arrival = GetSystemTimeMillisec();
        seen.time = packet->time;
        if (packet->kind == Packet::SyncPacketKind && queued)
            seen.queued = queued();
        if (packet->kind == Packet::AudioFrameKind) {
            const auto* frame = static_cast<const AudioFrame*>(packet);
            seen.samples = frame->sampleCount;
            seen.rate = frame->sampleRate;
            seen.channels = frame->channels;
            seen.source = frame->sourceType;
            seen.data.assign(frame->data, frame->data + frame->length);
        }
        delete packet;
        std::lock_guard<std::mutex> hold(m_mutex);
        m_seen.push_back(std::move(seen));
    }
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }
    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_seen;
    }
    int64_t samplesOf(AudioSourceKind source) {
        std::lock_guard<std::mutex> hold(m_mutex);
        int64_t total = 0;
        for (const Seen& seen : m_seen)
            total += seen.kind == Packet::AudioFrameKind && seen.source == source ? seen.samples : 0;
        return total;
    }

private:
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

// The broadcast errors the tree posts, with their arrival.
class ErrorWatch : public CommandTarget {
public:
    explicit ErrorWatch(CommandTarget* parent) : CommandTarget(parent, "ErrorWatch") {}
    void execCommand(Command* command) override {
        if (command->type() == BroadcastErrorNotifyCmd::kTypeId) {
            std::lock_guard<std::mutex> hold(m_mutex);
            errors.push_back({static_cast<BroadcastErrorNotifyCmd*>(command)->m_error_code, GetSystemTimeMillisec()});
        }
    }
    struct Error {
        int code;
        double arrival;
    };
    std::vector<Error> of(int code) {
        std::lock_guard<std::mutex> hold(m_mutex);
        std::vector<Error> found;
        for (const Error& error : errors) {
            if (error.code == code)
                found.push_back(error);
        }
        return found;
    }

private:
    std::mutex m_mutex;
    std::vector<Error> errors;
};

TEST(RootAudio, TheSineSourceComesAtEveryTickAndItsLossTurnsIntoSilenceAndOneError) {
    PulseAudioServer server;
    ASSERT_TRUE(server.start()) << server.error();
    // The built-in sine source hands its samples in 2 s blocks; a paced one stands in for a live input.
    std::istringstream modules(server.pactl({"list", "short", "modules"}).output);
    for (std::string line; std::getline(modules, line);) {
        if (line.find("module-sine-source") != std::string::npos) {
            ASSERT_EQ(server.pactl({"unload-module", line.substr(0, line.find('\t'))}).exitCode, 0);
        }
    }
    const std::string toneModule = server.loadPacedTone("tone440", "Tone 440 Hz", 440);
    ASSERT_FALSE(toneModule.empty());
    const std::string key = "tone440|Tone 440 Hz";
    PulseConnection::instance().setTimeout(2000ms);

    RootTestBench bench;
    GlobalCommander& root = bench.root();
    constexpr double kAbsenceBoundMs = 2000;
    constexpr double kPeriod = 1000.0 / 30;
    constexpr double kSilenceAfterMs = 1000;
    root.m_settings.GetGlobal()->SetItemContent("device_rate", "false");
    for (int level = 0; level < 16; ++level) {
        if (auto general = root.m_settings.GetGeneralLevel(level))
            general->Frames_per_second(30.0);
    }
    SourceCommander& source = *root.m_sourceCommander;
    auto* grabber = dynamic_cast<AudioGrabberCommander*>(source.audio());
    ASSERT_NE(grabber, nullptr);
    AudioGrabberCommander::Timing timing;
    timing.absenceBoundMs = kAbsenceBoundMs;
    grabber->setTiming(timing);
    auto* desktopSource = dynamic_cast<DesktopGrabberCommander*>(source.desktop());
    ASSERT_NE(desktopSource, nullptr);
    desktopSource->setGrabberFactory([](bool cursor, const void* bits, int32_t width, int32_t height) {
        return std::make_unique<DesktopGrabberSimulated>(cursor, bits, width, height);
    });
    AudioChain chain(&root);
    chain.queued = [grabber] { return grabber->queueSize(); };
    for (int pin : {SourceCommander::kVideoPin, SourceCommander::kSecondVideoPin, SourceCommander::kAudioPin}) {
        source.Disconnect(pin);
        source.ConnectTo(chain, pin, pin);
    }
    SourceSwitch effects(source, 0, 2); // the desktop alone
    source.addCommandTarget(&effects);
    ErrorWatch errors(&root);
    root.addCommandTarget(&errors);
    root.initialize();
    const auto cameras = grabber->cameraDevices();
    const auto camera = std::find_if(cameras.begin(), cameras.end(), [&](const auto& d) { return d.secondText == key; });
    ASSERT_NE(camera, cameras.end());
    grabber->setCameraIndex(int(camera - cameras.begin()));
    // The sine source alone, as the stored list the broadcast starts from: the speakers' audio, which
    // the device selection adds, would go on delivering the null sink's silence.
    root.m_settings.GetGlobal()->SetItemContent("audio_devices",
                                                StoredAudioSourceList::toSetting({{false, false, 0, 1.0, key}}));
    root.checkSourceEnables();

    root.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    ASSERT_TRUE(bench.waitUntil([&] { return bench.window().count(StartBroadcastFinishedCmd::kTypeId) == 1; }));
    ASSERT_TRUE(bench.waitUntil([&] { return chain.samplesOf(AudioSourceKind::CaptureInput) >= 3 * 44100; }, 20000));

    ASSERT_EQ(server.pactl({"unload-module", toneModule}).exitCode, 0);
    const double unloaded = GetSystemTimeMillisec();
    ASSERT_TRUE(bench.waitUntil([&] { return !errors.of(ERROR_NO_AUDIO_INPUT).empty(); }, 20000));
    bench.waitUntil([] { return false; }, 500);
    root.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    ASSERT_TRUE(bench.waitUntil([&] { return bench.window().count(StopBroadcastFinishedCmd::kTypeId) == 1; }));

    // From the first audio on until the unload, every tick hands on the audio that had come in: a
    // tick may pass without audio only while the input had none to give (a loaded machine delays
    // the server), never while frames waited at the tick before, and such ticks stay a few: at most
    // a quarter of them, none in a run of half a second (an input read late again and again fails
    // here). Each frame starts where the one before ended, late or not, but for real audio after
    // silence, which keeps its device's time.
    const std::vector<AudioChain::Seen> seen = chain.seen();
    int ticks = 0;
    int ticksWithoutAudio = 0;
    int ticksWaitingForTheInput = 0;
    int waitingRun = 0;
    int longestWaitingRun = 0;
    bool audioSinceTick = false;
    bool waitedAtTheTickBefore = false;
    double firstSilence = -1;
    double lastRealArrival = -1;
    double silenceDue = -1; // the first tick more than a second (and a tick) after the last real audio
    double audioEnd = -1;
    double lastVideoTime = -1;
    AudioSourceKind lastKind = AudioSourceKind::CaptureInput;
    int rate = 0;
    int channels = 0;
    std::vector<char> real;
    for (const AudioChain::Seen& s : seen) {
        if (s.kind == Packet::VideoFrameKind && s.pin == SourceCommander::kVideoPin) {
            lastVideoTime = s.time;
        } else if (s.kind == Packet::SyncPacketKind && s.pin == SourceCommander::kVideoPin) {
            // Until the source goes; then more than a second passes before silence takes its place.
            if (audioEnd >= 0 && s.arrival < unloaded) {
                ++ticks;
                if (!audioSinceTick)
                    ++(waitedAtTheTickBefore ? ticksWithoutAudio : ticksWaitingForTheInput);
                waitingRun = audioSinceTick ? 0 : waitingRun + 1;
                longestWaitingRun = std::max(longestWaitingRun, waitingRun);
            }
            audioSinceTick = false;
            waitedAtTheTickBefore = s.queued > 0;
            if (lastRealArrival >= 0 && silenceDue < 0 &&
                s.arrival > lastRealArrival + kSilenceAfterMs + kPeriod)
                silenceDue = s.arrival;
        } else if (s.kind == Packet::AudioFrameKind && s.pin == SourceCommander::kAudioPin) {
            if (audioEnd >= 0 && !(lastKind == AudioSourceKind::Silence && s.source != AudioSourceKind::Silence)) {
                EXPECT_NEAR(s.time, audioEnd, 1.0) << "audio without gap or overlap (stamps in whole ms)";
            }
            audioSinceTick = true;
            audioEnd = s.time + double(s.samples) * 1000.0 / s.rate;
            lastKind = s.source;
            if (s.source == AudioSourceKind::Silence && firstSilence < 0 && s.arrival > unloaded)
                firstSilence = s.arrival;
            if (s.source == AudioSourceKind::CaptureInput) {
                lastRealArrival = s.arrival;
                silenceDue = -1;
                rate = s.rate;
                channels = s.channels;
                real.insert(real.end(), s.data.begin(), s.data.end());
            }
        }
    }
    EXPECT_GT(ticks, 80);
    EXPECT_EQ(ticksWithoutAudio, 0) << ticks << " ticks held back audio that had come in";
    EXPECT_LE(ticksWaitingForTheInput, ticks / 4) << "of " << ticks << " ticks";
    EXPECT_LT(longestWaitingRun * kPeriod, 500.0) << longestWaitingRun << " ticks in a row without audio";

    const std::string dump = server.folder() + "/rec.raw";
    std::ofstream(dump, std::ios::binary).write(real.data(), std::streamsize(real.size()));
    const auto stat = server.run("sox", {"-t", "raw", "-e", "signed", "-b", "16", "-r", std::to_string(rate), "-c",
                                         std::to_string(channels), dump, "-n", "remix", "1", "stat"});
    std::smatch match;
    ASSERT_TRUE(std::regex_search(stat.output, match, std::regex("Rough\\s+frequency:\\s+([0-9.]+)"))) << stat.output;
    const double frequency = std::stod(match[1]);
    EXPECT_NEAR(frequency, 440.0, 440.0 * 0.02);
    ASSERT_TRUE(std::regex_search(stat.output, match, std::regex("RMS\\s+amplitude:\\s+([0-9.]+)")));
    const double rms = std::stod(match[1]);
    EXPECT_GT(rms, 0.01);

    // After the loss: silence once a second passed without audio, at the latest a tick later (however
    // late the last audio came), one error after the bound, the audio as long as the video.
    ASSERT_GT(firstSilence, 0);
    ASSERT_GT(silenceDue, 0);
    EXPECT_GE(firstSilence, lastRealArrival + kSilenceAfterMs - 5);
    EXPECT_LE(firstSilence, silenceDue) << "silence at the tick due";
    const auto noAudio = errors.of(ERROR_NO_AUDIO_INPUT);
    EXPECT_EQ(noAudio.size(), 1u);
    EXPECT_GE(noAudio[0].arrival - unloaded, kAbsenceBoundMs - 50);
    EXPECT_NEAR(audioEnd, lastVideoTime + kPeriod, kPeriod + 1.0) << "stamps in whole ms";
    std::printf("%d ticks, each with the audio that had come in (%d waited for the input, at most %d in a row); "
                "real audio %zu "
                "bytes at %d Hz x %d: %.1f Hz, RMS %.3f; silence %.0f ms "
                "after the unload, code 6 after %.0f ms; audio to %.1f ms, video to %.1f ms\n",
                ticks, ticksWaitingForTheInput, longestWaitingRun, real.size(), rate, channels, frequency, rms,
                firstSilence - unloaded, noAudio[0].arrival - unloaded, audioEnd, lastVideoTime + kPeriod);

    for (int pin : {SourceCommander::kVideoPin, SourceCommander::kSecondVideoPin, SourceCommander::kAudioPin})
        source.Disconnect(pin);
    source.removeCommandTarget(&effects);
    root.removeCommandTarget(&errors);
}

} // namespace
