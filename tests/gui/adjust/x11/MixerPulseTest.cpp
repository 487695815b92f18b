// The mixer window over real audio: a private PulseAudio server with a 440 Hz and a 1 kHz sine
// source, the real audio grabber capturing them at the frame clock's pace, the real mixer behind
// it and a recorder on the mixer's output. The window is driven as a user would (a new line, a
// device picked, the master slider, the mute boxes) and the recorded mix is read back with sox.

#include "gui/adjust/AudioMixerCommander.h"
#include "gui/adjust/AudioMixerLine.h"
#include "gui/adjust/AudioMixerWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Slider.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "audio/AudioGrabberCommander.h"
#include "audio/MixerCommander.h"
#include "audio/StoredAudioSourceList.h"
#include "capture/AudioCaptureBackends.h"
#include "capture/VideoCaptureBackends.h"
#include "platform/audiodevices/PulseConnection.h"
#include "settings/QuorvinSettings.h"
#include "support/peers/PulseAudioServer.h"
#include "support/root/RecordingRoot.h"

#include <QApplication>
#include <QComboBox>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Keeps the samples of the mixed frames (16-bit, interleaved) as they leave the mixer.
class MixRecorder : public CommandTarget {
public:
    MixRecorder() : CommandTarget(nullptr, "MixRecorder") {}
    void ReceivePacket(Packet* packet, int) override {
        std::unique_ptr<Packet> owned(packet);
        const auto* frame = dynamic_cast<const AudioFrame*>(packet);
        if (!frame || frame->sourceId != AudioFrame::kMixerSourceId)
            return;
        std::lock_guard<std::mutex> hold(m_mutex);
        rate = frame->sampleRate;
        channels = frame->channels;
        const auto* values = reinterpret_cast<const int16_t*>(frame->data);
        m_samples.insert(m_samples.end(), values, values + frame->length / 2);
    }
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }
    // What was recorded since the last take.
    std::vector<int16_t> take() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return std::exchange(m_samples, {});
    }
    size_t size() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_samples.size();
    }
    std::atomic<int> rate{0};
    std::atomic<int> channels{0};

private:
    std::mutex m_mutex;
    std::vector<int16_t> m_samples;
};

class MixerPulse : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.error();
        ASSERT_FALSE(server.loadPacedTone("tone440", "Tone 440 Hz", 440).empty());
        toneModule = server.loadPacedTone("tone1k", "Tone 1 kHz", 1000);
        ASSERT_FALSE(toneModule.empty());
        PulseConnection::instance().setTimeout(2000ms);
        // The device watcher turns the server's notices into the grabber's device notices.
        videoBackends = std::make_unique<VideoCaptureBackends>(true, &root);

        AudioGrabberCommander::Timing timing;
        timing.noticeWaitMs = 100;
        grabber.setTiming(timing);
        root.setGlobal("source_time_out", "10000");
        root.setGlobal("AudioMute", "false");
        root.addCommandTarget(&grabber);
        root.addCommandTarget(&mixer);
        root.addCommandTarget(&commander);
        grabber.ConnectTo(mixer, AudioGrabberCommander::kOutputPin, 1);
        mixer.ConnectTo(recorder, 1, 1);
        grabber.initialize();
        mixer.initialize();
        commander.initialize();
    }
    void TearDown() override {
        stopClock();
        root.removeCommandTarget(&commander);
        root.removeCommandTarget(&mixer);
        root.removeCommandTarget(&grabber);
        videoBackends.reset();
    }

    std::string keyOf(const std::string& sourceName) {
        for (const AudioDeviceEntry& device : grabber.allDevices()) {
            if (device.secondText.rfind(sourceName + "|", 0) == 0)
                return device.secondText;
        }
        return {};
    }
    int cameraIndexOf(const std::string& key) {
        const auto devices = grabber.cameraDevices();
        for (size_t i = 0; i < devices.size(); ++i) {
            if (devices[i].secondText == key)
                return int(i);
        }
        return -1;
    }

    // The GUI thread's share: events, and the commands the tree posted to it.
    void pump() {
        QCoreApplication::processEvents();
        root.deliverPosted();
        std::this_thread::sleep_for(5ms);
    }
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            pump();
        }
        return true;
    }
    void pumpFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end)
            pump();
    }

    // The frame clock: the start, a tick every 33 ms, the stop, from its own thread as in a broadcast.
    void startClock() {
        m_clock = std::thread([this] {
            grabber.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 0);
            m_started = true;
            while (!m_stopClock.load()) {
                grabber.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::FrameTick), 0);
                std::this_thread::sleep_for(33ms);
            }
            grabber.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Stop), 0);
            m_clockEnded = true;
        });
        ASSERT_TRUE(pumpUntil([this] { return m_started.load(); }));
    }
    void stopClock() {
        if (!m_clock.joinable())
            return;
        m_stopClock = true;
        // The stop waits for the GUI thread's part of it.
        pumpUntil([this] { return m_clockEnded.load(); }, 20s);
        m_clock.join();
    }

    // One second of mix recorded from now, after `settle` for what was already on its way.
    std::vector<int16_t> recordSecond(std::chrono::milliseconds settle = 400ms) {
        pumpFor(settle);
        recorder.take();
        const size_t second = size_t(recorder.rate.load() * recorder.channels.load());
        pumpUntil([&] { return recorder.size() >= second; }, 5s);
        std::vector<int16_t> samples = recorder.take();
        if (samples.size() > second)
            samples.resize(second);
        return samples;
    }

    // sox's RMS amplitude of the samples' first channel.
    double soxRms(const std::vector<int16_t>& samples) {
        const std::string dump = server.folder() + "/mix.raw";
        {
            std::ofstream out(dump, std::ios::binary);
            out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
        }
        const std::vector<std::string> arguments = {"-t", "raw", "-e", "signed", "-b", "16", "-r",
                                              std::to_string(recorder.rate.load()), "-c",
                                              std::to_string(recorder.channels.load()), dump, "-n", "remix", "1", "stat"};
        const auto stat = server.run("sox", arguments);
        std::smatch match;
        if (!std::regex_search(stat.output, match, std::regex("RMS\\s+amplitude:\\s+([0-9.e+-]+)"))) {
            ADD_FAILURE() << stat.output;
            return 0;
        }
        return std::stod(match[1]);
    }
    // The amplitude of the `frequency` Hz component of the first channel: a Goertzel filter over the
    // Hann-windowed samples, so a strong tone elsewhere leaks nothing measurable into it.
    double toneLevel(const std::vector<int16_t>& samples, double frequency) {
        const int channels = recorder.channels.load();
        const size_t count = samples.size() / size_t(channels);
        const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / recorder.rate.load());
        double previous = 0, beforePrevious = 0, windowSum = 0;
        for (size_t i = 0; i < count; ++i) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(count - 1));
            windowSum += window;
            const double next = window * samples[i * size_t(channels)] + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = next;
        }
        const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        return 2.0 * std::sqrt(std::max(power, 0.0)) / windowSum;
    }
    static double dB(double ratio) { return 20.0 * std::log10(ratio); }

    // The recording streams of clients (the remapped sources' own streams belong to no client).
    int sourceOutputs() {
        std::istringstream lines(server.pactl({"list", "short", "source-outputs"}).output);
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream columns(line);
            std::string index, source, client;
            columns >> index >> source >> client;
            count += client != "-" ? 1 : 0;
        }
        return count;
    }

    PulseAudioServer server;
    std::string toneModule;
    AudioCaptureBackends backends;
    RecordingRoot root;
    std::unique_ptr<VideoCaptureBackends> videoBackends;
    AudioGrabberCommander grabber{&root, "AudioGrabberCommander"};
    MixerCommander mixer{&root, "MixerCommander"};
    AudioMixerCommander commander{&root};
    MixRecorder recorder;

private:
    std::thread m_clock;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stopClock{false};
    std::atomic<bool> m_clockEnded{false};
};

TEST_F(MixerPulse, TheWindowMixesTwoRealSourcesAndFollowsTheServer) {
    const std::string sine = keyOf("tone440");
    const std::string tone = keyOf("tone1k");
    ASSERT_FALSE(sine.empty());
    ASSERT_FALSE(tone.empty());
    // The broadcast starts with the 440 Hz source as the camera's audio, source 0.
    root.settings().GetGlobal()->SetItemContent("audio_devices",
                                                StoredAudioSourceList::toSetting({{false, false, 0, 1.0, sine}}));
    grabber.setCameraIndex(cameraIndexOf(sine));
    startClock();
    ASSERT_TRUE(grabber.captureRunning());
    ASSERT_EQ(sourceOutputs(), 1);

    ShowAudioMixerCmd show;
    show.show = true;
    root.execCommand(&show);
    AudioMixerWindow* window = commander.openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->audioLines.size(), 1u);
    QComboBox* first = window->audioLines[0]->comboSource;
    EXPECT_EQ(first->currentData().toString().toStdString(), sine);
    // Both sine sources and the speakers' audio are offered.
    std::vector<std::string> offered;
    bool speakers = false;
    for (int i = 0; i < first->count(); ++i) {
        offered.push_back(first->itemData(i).toString().toStdString());
        speakers = speakers || first->itemText(i).endsWith(QStringLiteral("Speaker's audio"));
    }
    EXPECT_NE(std::find(offered.begin(), offered.end(), sine), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), tone), offered.end());
    EXPECT_TRUE(speakers) << first->count() << " devices offered";

    // A new line with the 1 kHz source: the server gets a second recording stream.
    window->btnNewSource->click();
    ASSERT_EQ(window->audioLines.size(), 2u);
    AudioMixerLine* toneLine = window->audioLines[1];
    const int pick = toneLine->comboSource->findData(QString::fromStdString(tone));
    ASSERT_GE(pick, 0);
    toneLine->comboSource->setCurrentIndex(pick);
    emit toneLine->comboSource->activated(pick);
    ASSERT_TRUE(pumpUntil([&] { return sourceOutputs() == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return recorder.rate.load() > 0; }));

    // Master 512 against 256: 6.02 dB down.
    ASSERT_EQ(window->sliderVolume->value(), 512);
    const std::vector<int16_t> unity = recordSecond(800ms);
    ASSERT_FALSE(unity.empty());
    window->sliderVolume->setValue(256);
    const std::vector<int16_t> half = recordSecond();
    const double unityRms = soxRms(unity);
    EXPECT_GT(unityRms, 0.1) << "both tones are in the mix";
    const double masterStep = dB(unityRms / soxRms(half));
    EXPECT_NEAR(masterStep, 6.02, 0.1);

    // The 1 kHz line muted: its tone leaves the mix, the 440 Hz one stays.
    window->sliderVolume->setValue(512);
    toneLine = window->audioLines[1];
    toneLine->checkMute->setChecked(true);
    const std::vector<int16_t> muted = recordSecond(600ms);
    const double toneGone = dB(toneLevel(muted, 1000) / toneLevel(unity, 1000));
    const double otherKept = dB(toneLevel(muted, 440) / toneLevel(unity, 440));
    EXPECT_LT(toneGone, -60.0);
    EXPECT_NEAR(otherKept, 0.0, 0.2);

    // The master muted: nothing but the ±1 of the dither.
    window->checkMute->setChecked(true);
    const std::vector<int16_t> silent = recordSecond();
    ASSERT_FALSE(silent.empty());
    int loudest = 0;
    for (int16_t value : silent)
        loudest = std::max(loudest, std::abs(int(value)));
    EXPECT_LE(loudest, 1);
    window->checkMute->setChecked(false);
    std::printf("mix at %d Hz, %d channels: master 512 against 256 %.3f dB; 1 kHz line muted: its tone %.1f dB, "
                "the 440 Hz tone %+.2f dB; master muted: largest value %d\n",
                recorder.rate.load(), recorder.channels.load(), masterStep, toneGone, otherKept, loudest);

    // The 1 kHz source goes from the server: its line and its stream go, and the saved list no longer
    // names it.
    ASSERT_EQ(server.pactl({"unload-module", toneModule}).exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] {
        AudioMixerWindow* open = commander.openWindow();
        return open && open->audioLines.size() == 1;
    }));
    window = commander.openWindow();
    EXPECT_EQ(window->audioLines[0]->comboSource->currentData().toString().toStdString(), sine);
    EXPECT_EQ(window->audioLines[0]->comboSource->findData(QString::fromStdString(tone)), -1);
    EXPECT_EQ(sourceOutputs(), 1);
    root.settings().Save();
    settings::QuorvinSettings reread(root.folder());
    reread.Load();
    const auto stored = StoredAudioSourceList::fromSetting(reread.GetGlobal()->GetItemContent("audio_devices"));
    EXPECT_TRUE(stored.error.empty()) << stored.error;
    std::vector<std::string> keys;
    for (const StoredAudioSource& source : stored.sources)
        keys.push_back(source.key);
    EXPECT_EQ(keys, std::vector<std::string>{sine});

    window->btnClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(commander.openWindow(), nullptr);
    stopClock();
    EXPECT_FALSE(grabber.captureRunning());
}

} // namespace
