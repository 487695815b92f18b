#include "audio/AudioPlayBase.h"
#include "audio/AudioQueuePlayer.h"
#include "platform/audiodevices/PulseConnection.h"
#include "support/peers/ChildProcess.h"
#include "support/peers/PulseAudioServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// The platform player on a private PulseAudio server's null sink, recorded from its monitor.
namespace {

constexpr int kRate = 44100;
constexpr int kFrameSamples = 1014; // 22.993 ms
constexpr double kSeconds = 30.0;

double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The value between the bursts: never 0, so that the silence the server plays while the stream
// runs dry (on a loaded machine) stands out from the media.
constexpr int16_t kBed = 500;

// Stereo 16-bit media: a 5 ms 1 kHz burst at every whole second on the bed.
std::vector<int16_t> burstTrack(double seconds = kSeconds) {
    std::vector<int16_t> samples(size_t(seconds * kRate) * 2, kBed);
    for (int second = 0; second < int(seconds); ++second) {
        for (int k = 0; k < kRate / 200; ++k) {
            const auto value = int16_t(kBed + 16000.0 * std::sin(2.0 * M_PI * 1000.0 * k / kRate));
            samples[size_t(second * kRate + k) * 2] = value;
            samples[size_t(second * kRate + k) * 2 + 1] = value;
        }
    }
    return samples;
}

// What was heard of the media: the recorded frames without the server's silence (runs of at least
// two all-zero frames: before the start, after the end and wherever the stream ran dry), and for
// every recorded frame the number of media frames heard before it.
struct Heard {
    std::vector<int16_t> media;
    std::vector<int64_t> mediaBefore;
    std::vector<int64_t> silenceBefore; // silent frames within the media before each recorded frame
    std::vector<int64_t> silenceAt;     // media frames heard before each silence within the media
    int64_t silenceWithin = 0;          // silent frames between the first and the last media frame
};
Heard heardOf(const std::vector<int16_t>& stereo) {
    Heard heard;
    const size_t frames = stereo.size() / 2;
    auto silent = [&](size_t frame) {
        return frame < frames && stereo[frame * 2] == 0 && stereo[frame * 2 + 1] == 0;
    };
    int64_t pendingSilence = 0;
    for (size_t frame = 0; frame < frames; ++frame) {
        heard.mediaBefore.push_back(int64_t(heard.media.size() / 2));
        heard.silenceBefore.push_back(heard.silenceWithin + pendingSilence);
        if (silent(frame) && (silent(frame + 1) || (frame > 0 && silent(frame - 1)))) {
            pendingSilence += heard.media.empty() ? 0 : 1;
            continue;
        }
        if (pendingSilence > 0)
            heard.silenceAt.push_back(int64_t(heard.media.size() / 2));
        heard.silenceWithin += pendingSilence;
        pendingSilence = 0;
        heard.media.push_back(stereo[frame * 2]);
        heard.media.push_back(stereo[frame * 2 + 1]);
    }
    return heard;
}

// Sample indices (per channel) where the left channel leaves the bed by more than the threshold
// after 100 ms on it.
std::vector<int64_t> onsets(const std::vector<int16_t>& stereo) {
    std::vector<int64_t> found;
    int64_t quiet = kRate;
    for (size_t frame = 0; frame * 2 < stereo.size(); ++frame) {
        if (std::abs(int(stereo[frame * 2]) - kBed) > 2000) {
            if (quiet >= kRate / 10)
                found.push_back(int64_t(frame));
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

// The recorder is connected once its file grows.
bool waitForRecorder(const std::string& recording) {
    const auto bound = std::chrono::steady_clock::now() + 10s;
    std::error_code ignored;
    while (std::chrono::steady_clock::now() < bound) {
        if (std::filesystem::file_size(recording, ignored) > size_t(kRate / 10 * 4) && !ignored)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The player's clock read every 100 ms of the wall clock while it plays; a read that took longer
// than this is not a reading of one moment and is left out.
constexpr double kReadingSpreadMs = 2.0;
struct Reading {
    double wall;
    double clock;
};

// A dropout of the sound heard: the source delivers nothing, or the sound server stands still (it is
// stopped, as a machine short of CPU leaves it) while the source goes on.
enum class Dropout { SourceSilent, ServerStands };

// Plays `track` on the player as a source delivers it, keeping 150 ms buffered, reading the clock
// from the fourth buffer on. At `dropoutAt` (a sample index per channel; none when negative) the
// dropout lasts `dropoutMs` (`server`: the process to stop), while the readings go on.
std::vector<Reading> playTrack(AudioPlayBase& player, const std::vector<int16_t>& track,
                               int64_t dropoutAt = -1, double dropoutMs = 0,
                               Dropout kind = Dropout::SourceSilent, pid_t server = -1) {
    const size_t frameValues = kFrameSamples * 2;
    std::vector<Reading> readings;
    double nextReading = 0;
    double resumeAt = -1;
    bool started = false;
    for (size_t at = 0; at < track.size();) {
        if (dropoutAt >= 0 && resumeAt < 0 && int64_t(at / 2) >= dropoutAt) {
            resumeAt = wallMs() + dropoutMs;
            if (kind == Dropout::ServerStands)
                ::kill(server, SIGSTOP);
        }
        const bool inDropout = resumeAt >= 0 && wallMs() < resumeAt;
        if (kind == Dropout::ServerStands && resumeAt >= 0 && !inDropout && server > 0) {
            ::kill(server, SIGCONT);
            server = -1;
        }
        const bool delivering = kind == Dropout::ServerStands || !inDropout;
        if (delivering && player.BufferedDuration() < 150.0) {
            const size_t values = std::min(frameValues, track.size() - at);
            player.PlayAudio(track.data() + at, int(values * 2), double(at / 2) * 1000.0 / kRate);
            at += values;
            started = started || at >= 4 * frameValues;
            continue;
        }
        if (started && wallMs() >= nextReading) {
            // A reading is taken at one moment only if the clock answered at once: on a busy machine
            // the thread may be preempted, or wait for the player's lock, between the two reads.
            const double before = wallMs();
            const double clock = player.PlayingTimeStamp();
            const double after = wallMs();
            if (after - before <= kReadingSpreadMs)
                readings.push_back({(before + after) / 2.0, clock});
            nextReading = before + 100.0;
        }
        std::this_thread::sleep_for(2ms);
    }
    return readings;
}

// Waits until the recorder's file holds `seconds` of sound (bounded), stops it and reads it.
std::vector<int16_t> stopAndRead(pid_t recorder, const std::string& recording, double seconds) {
    const auto written = std::chrono::steady_clock::now() + 10s;
    std::error_code ignored;
    while (std::filesystem::file_size(recording, ignored) < size_t(seconds * kRate * 4) &&
           std::chrono::steady_clock::now() < written)
        std::this_thread::sleep_for(20ms);
    stopChildProcess(recorder, SIGTERM);
    std::ifstream file(recording, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> recorded(bytes.size() / 2);
    std::memcpy(recorded.data(), bytes.data(), recorded.size() * 2);
    return recorded;
}

// How far the player's clock strayed from the media heard at the same moment, aligned at its first
// reading (the server's clock runs with the wall clock). It may run on through the silence heard
// since the last 100 ms of media, as it runs from the last buffer that finished until the next one
// does; that silence is not counted.
double worstClockError(const std::vector<Reading>& readings, const Heard& heard) {
    // The recorded frame that plays media frame `media`.
    auto frameOf = [&](int64_t media) {
        const auto after = std::lower_bound(heard.mediaBefore.begin(), heard.mediaBefore.end(), media + 1);
        return size_t(std::max<ptrdiff_t>(0, after - heard.mediaBefore.begin() - 1));
    };
    const auto alignedFrame =
        double(frameOf(int64_t(std::max(0.0, readings.front().clock) * kRate / 1000.0)));
    double worst = 0;
    for (const Reading& reading : readings) {
        const auto frame = size_t(alignedFrame + (reading.wall - readings.front().wall) * kRate / 1000.0);
        if (frame >= heard.mediaBefore.size()) {
            ADD_FAILURE() << "a reading after the end of the recording";
            return 1e9;
        }
        const double heardMedia = double(heard.mediaBefore[frame]) * 1000.0 / kRate;
        const auto recent = size_t(std::lower_bound(heard.mediaBefore.begin(), heard.mediaBefore.end(),
                                                    heard.mediaBefore[frame] - kRate / 10) -
                                   heard.mediaBefore.begin());
        const double dry = double(heard.silenceBefore[frame] - heard.silenceBefore[recent]) * 1000.0 / kRate;
        worst = std::max(worst, std::abs(reading.clock - heardMedia) - dry);
    }
    return worst;
}

TEST(PulsePlayback, ThirtySecondsOfBurstsPlayOnTimeAndTheClockFollows) {
    PulseAudioServer server;
    ASSERT_TRUE(server.start()) << server.error();
    const std::string recording = server.folder() + "/monitor.raw";
    pid_t recorder = server.spawn("parec", {"--device=null.monitor", "--raw", "--format=s16le",
                                            "--rate=44100", "--channels=2", "--latency-msec=20", recording});
    ASSERT_GT(recorder, 0);
    ASSERT_TRUE(waitForRecorder(recording)) << "parec records nothing";

    std::unique_ptr<AudioPlayBase> player = AudioPlayBase::AllocateAudioPlay();
    ASSERT_TRUE(player->Create(kRate, 2, 16));
    const std::vector<int16_t> track = burstTrack();
    const std::vector<Reading> readings = playTrack(*player, track);
    const auto drained = std::chrono::steady_clock::now() + 2s;
    while (player->BufferedDuration() > 0 && std::chrono::steady_clock::now() < drained)
        std::this_thread::sleep_for(10ms);
    // The queue runs dry at the end; the last three buffers or fewer wait for audio that never comes.
    EXPECT_LE(player->BufferedDuration(), 3 * kFrameSamples * 1000.0 / kRate + 0.01);
    auto* queuePlayer = dynamic_cast<AudioQueuePlayer*>(player.get());
    ASSERT_NE(queuePlayer, nullptr);
    EXPECT_LE(queuePlayer->allocatedBufferCount(), 12);
    player->Destroy();
    // The recorder writes behind the sink: wait until it holds the whole track.
    const Heard heard = heardOf(stopAndRead(recorder, recording, kSeconds + 0.5));
    // Every sample played once and in order: the bursts lie exactly a second apart in what was
    // heard, however long the server played silence between them; where it did, it also drops up to
    // a millisecond of what comes next (a lost or repeated buffer is 23 ms).
    const std::vector<int64_t> found = onsets(heard.media);
    std::string where;
    for (int64_t onset : found)
        where += std::to_string(double(onset) * 1000.0 / kRate) + " ";
    ASSERT_EQ(found.size(), size_t(kSeconds))
        << "heard " << heard.media.size() / 2 << " frames, bursts at " << where;
    int dryIntervals = 0;
    for (size_t k = 1; k < found.size(); ++k) {
        const bool dry = std::any_of(heard.silenceAt.begin(), heard.silenceAt.end(),
                                     [&](int64_t at) { return at > found[k - 1] && at <= found[k]; });
        dryIntervals += dry ? 1 : 0;
        EXPECT_NEAR(double(found[k] - found[k - 1]), double(kRate), dry ? kRate / 1000.0 : 0.0)
            << "burst " << k << (dry ? ", after the stream ran dry" : "");
    }

    // The player's clock must stay within 50 ms of the media heard.
    ASSERT_GT(readings.size(), 100u);
    const double worst = worstClockError(readings, heard);
    EXPECT_LE(worst, 50.0);
    std::printf(
        "the clock within %.1f ms of the media heard; the server played %.1f ms of silence within it, "
        "in %d of %zu seconds\n",
        worst, double(heard.silenceWithin) * 1000.0 / kRate, dryIntervals, found.size() - 1);
}

// A dropout of 2 s: the source delivers nothing (the stream runs dry and the server plays silence),
// or the server stands still. Once the sound is back, the clock follows what is heard again,
// neither ahead by the dropout nor jumping.
TEST(PulsePlayback, AfterATwoSecondDropoutTheClockFollowsWhatIsHeard) {
    constexpr double kTrackSeconds = 6.0;
    constexpr double kDropoutMs = 2000.0;
    for (const Dropout kind : {Dropout::SourceSilent, Dropout::ServerStands}) {
        SCOPED_TRACE(kind == Dropout::SourceSilent ? "the source silent" : "the server standing still");
        PulseAudioServer server;
        ASSERT_TRUE(server.start()) << server.error();
        const std::string recording = server.folder() + "/monitor.raw";
        pid_t recorder =
            server.spawn("parec", {"--device=null.monitor", "--raw", "--format=s16le", "--rate=44100",
                                   "--channels=2", "--latency-msec=20", recording});
        ASSERT_GT(recorder, 0);
        ASSERT_TRUE(waitForRecorder(recording)) << "parec records nothing";

        std::unique_ptr<AudioPlayBase> player = AudioPlayBase::AllocateAudioPlay();
        ASSERT_TRUE(player->Create(kRate, 2, 16));
        const std::vector<Reading> readings =
            playTrack(*player, burstTrack(kTrackSeconds), kRate * 2, kDropoutMs, kind, server.pid());
        const auto drained = std::chrono::steady_clock::now() + 2s;
        while (player->BufferedDuration() > 3 * kFrameSamples * 1000.0 / kRate + 0.01 &&
               std::chrono::steady_clock::now() < drained)
            std::this_thread::sleep_for(10ms);
        player->Destroy();
        const Heard heard =
            heardOf(stopAndRead(recorder, recording, kTrackSeconds + kDropoutMs / 1000.0 + 0.5));
        ASSERT_GT(readings.size(), 50u);
        const double worst = worstClockError(readings, heard);
        EXPECT_LE(worst, 50.0);
        std::printf(
            "after a dropout of %.0f ms (%.1f ms of silence heard) the clock within %.1f ms of the media "
            "heard\n",
            kDropoutMs, double(heard.silenceWithin) * 1000.0 / kRate, worst);
    }
}

TEST(PulsePlayback, AServerGoneMidPlayGivesTheBuffersBackAtOnce) {
    PulseAudioServer server;
    ASSERT_TRUE(server.start()) << server.error();
    std::unique_ptr<AudioPlayBase> player = AudioPlayBase::AllocateAudioPlay();
    ASSERT_TRUE(player->Create(kRate, 2, 16));
    std::vector<int16_t> tone(kFrameSamples * 2, 1000);
    for (int k = 0; k < 8; ++k)
        player->PlayAudio(tone.data(), int(tone.size() * 2), k * 23.0);
    auto* queuePlayer = dynamic_cast<AudioQueuePlayer*>(player.get());
    ASSERT_NE(queuePlayer, nullptr);
    EXPECT_GT(queuePlayer->enqueuedCount(), 0);
    server.stop(SIGKILL);
    const auto bound = std::chrono::steady_clock::now() + 3s;
    while (queuePlayer->enqueuedCount() > 0 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(queuePlayer->enqueuedCount(), 0);
    const auto before = std::chrono::steady_clock::now();
    player->Destroy();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s); // no 5 s wait
}

TEST(PulsePlayback, NoServerFailsCreate) {
    PulseAudioServer server;
    ASSERT_TRUE(server.start()) << server.error();
    server.stop();
    PulseConnection::instance().setTimeout(300ms);
    std::unique_ptr<AudioPlayBase> player = AudioPlayBase::AllocateAudioPlay();
    EXPECT_FALSE(player->Create(kRate, 2, 16));
    player->Destroy();
    PulseConnection::instance().setTimeout(2000ms);
}

} // namespace
