/*
 * Runs PulseConnection and PulseRecordStream against a real PulseAudio server that the fixture
 * starts for each test. Streams deliver on the PulseAudio thread into a Recording, whose waiter
 * both guards the data and wakes the test, so the tests wait for conditions instead of sleeping.
 * The connection is one shared instance that outlasts a single test, while server, recordings and
 * streams belong to the test. The cases go from listing sources, through recording, to sources and
 * servers that vanish during a capture.
 */
#include "platform/audiodevices/PulseConnection.h"
#include "platform/audiodevices/PulseRecordStream.h"
#include "support/peers/CaptureWaiter.h"
#include "support/peers/PulseAudioServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What a record stream delivered, gathered on the PulseAudio thread.
struct Recording {
    // Guards the three vectors below: the callbacks fill them under its lock, and a test takes the
    // same lock to read them after a wait.
    CaptureWaiter waiter;
    std::vector<int16_t> samples;
    std::vector<AudioInputBuffer> buffers;
    std::vector<std::string> errors;

    // The callbacks hold a pointer to this object, so it must outlive the stream. Declaring the
    // Recording before the stream gives that order, since locals are destroyed in reverse.
    AudioInputCallbacks callbacks() {
        return {[this](const AudioInputBuffer& buffer) {
                    auto hold = waiter.lock();
                    buffers.push_back(buffer);
                    // Other sample sizes are still counted in buffers but add no samples. For 16
                    // bits, bytes / 2 counts the samples of all channels together: 10 stereo
                    // frames are 40 bytes and give 20 samples.
                    if (buffer.bitsPerChannel == 16) {
                        const auto* first = static_cast<const int16_t*>(buffer.data);
                        samples.insert(samples.end(), first, first + buffer.bytes / 2);
                    }
                    waiter.notify();
                },
                [this](const std::string& reason) {
                    auto hold = waiter.lock();
                    errors.push_back(reason);
                    waiter.notify();
                }};
    }

    int64_t frames() {
        auto hold = waiter.lock();
        int64_t count = 0;
        for (const AudioInputBuffer& b : buffers)
            count += b.frames;
        return count;
    }
};

// Rising zero crossings per second of one channel of interleaved samples.
double crossingsPerSecond(const std::vector<int16_t>& samples, int channels, int rate) {
    int crossings = 0;
    // Steps by whole frames, so both samples compared belong to channel 0. It starts at the second
    // frame because each test looks one frame back.
    for (size_t i = size_t(channels); i < samples.size(); i += size_t(channels))
        crossings += samples[i - size_t(channels)] < 0 && samples[i] >= 0;
    // Samples divided by channels gives the frames, and frames over rate the seconds. With 440
    // crossings in 96000 stereo samples at 48000, that is 48000 frames or one second, hence 440.
    // The samples must not be empty, or this divides zero by zero.
    return crossings * double(rate) / (double(samples.size()) / channels);
}

class PulseLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running without a server.
        ASSERT_TRUE(server.start()) << server.error();
        // Set again for each test because the connection is shared, and a timeout chosen by an
        // earlier test would otherwise still apply.
        PulseConnection::instance().setTimeout(2000ms);
    }

    static bool hasSource(const std::vector<PulseSourceInfo>& sources, const std::string& name) {
        return std::any_of(sources.begin(), sources.end(),
                           [&](const PulseSourceInfo& s) { return s.name == name; });
    }

    PulseAudioServer server;
};

TEST_F(PulseLayer, ListsTheSourcesAndResolvesTheDefaultMonitor) {
    const auto sources = PulseConnection::instance().listSources();
    ASSERT_TRUE(sources);
    const auto sine =
        std::find_if(sources->begin(), sources->end(), [](auto& s) { return s.name == "sine"; });
    // Fatal, because the next lines dereference the iterator.
    ASSERT_NE(sine, sources->end());
    EXPECT_FALSE(sine->isMonitor);
    EXPECT_GT(sine->rate, 0);
    // The special name has to resolve to the monitor of the default sink: the sink is "null", so
    // the source found is "null.monitor".
    const auto monitor = PulseConnection::instance().findSource("@DEFAULT_MONITOR@");
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->name, "null.monitor");
    EXPECT_TRUE(monitor->isMonitor);
    EXPECT_EQ(PulseConnection::instance().serverInfo()->defaultSinkName, "null");
    EXPECT_FALSE(PulseConnection::instance().findSource("no-such-source"));
}

TEST_F(PulseLayer, RecordsTheSineSourceWithContiguousFrameCounts) {
    Recording recording;
    PulseRecordStream stream(PulseConnection::instance(), "sine", 16, recording.callbacks());
    ASSERT_TRUE(stream.start()) << stream.error();
    const int rate = stream.rate();
    // Waits for one second of audio, that is, as many frames as the rate, so the frequency below
    // is measured over enough periods.
    ASSERT_TRUE(recording.waiter.waitFor(
        [&] {
            int64_t n = 0;
            for (auto& b : recording.buffers)
                n += b.frames;
            return n >= rate;
        },
        10s));
    stream.stop();
    auto hold = recording.waiter.lock();
    int64_t expected = 0;
    for (const AudioInputBuffer& b : recording.buffers) {
        // Each buffer must start where the one before ended, counting from zero. If the first
        // holds 480 frames, the second must carry the time 480; a gap or an overlap breaks the
        // chain.
        EXPECT_EQ(b.timeValue, expected);
        EXPECT_EQ(b.timeScale, rate);
        EXPECT_EQ(b.bytes, size_t(b.frames * b.channels * 2));
        expected = b.timeValue + b.frames;
    }
    // Fragments of about 20 ms, not the server's default of seconds.
    EXPECT_LT(recording.buffers.front().frames, rate / 10);
    // Two percent of 440 is 8.8, so anything from 431.2 to 448.8 crossings per second passes.
    EXPECT_NEAR(crossingsPerSecond(recording.samples, stream.channels(), rate), 440.0, 440.0 * 0.02);
    EXPECT_TRUE(recording.errors.empty());
}

TEST_F(PulseLayer, ReportsSourcesComingAndGoingAndEndsAStreamOnARemovedSource) {
    CaptureWaiter changes;
    int changeCount = 0;
    const int listener = PulseConnection::instance().addChangeListener([&] {
        auto hold = changes.lock();
        ++changeCount;
        changes.notify();
    });
    // The listing has to come before the module is loaded, since changes are reported only once
    // the connection is subscribed.
    ASSERT_TRUE(PulseConnection::instance().listSources()); // connected and subscribed
    const auto loaded = server.pactl({"load-module", "module-sine-source", "source_name=extra"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.output;
    ASSERT_TRUE(changes.waitFor([&] { return changeCount >= 1; }, 5s));
    ASSERT_TRUE(hasSource(*PulseConnection::instance().listSources(), "extra"));
    {
        auto hold = changes.lock();
        // One loaded source must give one notification, not a burst of them.
        EXPECT_EQ(changeCount, 1);
    }

    Recording recording;
    PulseRecordStream stream(PulseConnection::instance(), "extra", 16, recording.callbacks());
    ASSERT_TRUE(stream.start()) << stream.error();
    // pactl printed the index of the new module when loading it, and unloading needs that index
    // without the line break. If there were no line break, substr would keep the whole text.
    ASSERT_EQ(server.pactl({"unload-module", loaded.output.substr(0, loaded.output.find('\n'))}).exitCode, 0);
    ASSERT_TRUE(recording.waiter.waitFor([&] { return !recording.errors.empty(); }, 5s));
    // The stream's error and the change notice are awaited separately, so the test does not depend
    // on which of them comes first.
    ASSERT_TRUE(changes.waitFor([&] { return changeCount >= 2; }, 5s));
    EXPECT_FALSE(hasSource(*PulseConnection::instance().listSources(), "extra"));
    stream.stop();
    // The listener captured changes and changeCount by reference, so it has to go before they do.
    PulseConnection::instance().removeChangeListener(listener);
}

TEST_F(PulseLayer, AServerKilledMidCaptureFailsTheStreamAndARestartedOneIsFoundAgain) {
    Recording recording;
    PulseRecordStream stream(PulseConnection::instance(), "sine", 16, recording.callbacks());
    ASSERT_TRUE(stream.start()) << stream.error();
    ASSERT_TRUE(recording.waiter.waitFor([&] { return !recording.buffers.empty(); }, 5s));
    // SIGKILL cannot be caught, so the server has no chance to say goodbye; the stream has to
    // notice the lost connection by itself.
    server.stop(SIGKILL);
    ASSERT_TRUE(recording.waiter.waitFor([&] { return !recording.errors.empty(); }, 5s));
    stream.stop();

    // Shortened because the next two calls are expected to fail, and the test should not spend the
    // long timeout on them.
    PulseConnection::instance().setTimeout(300ms);
    EXPECT_FALSE(PulseConnection::instance().listSources());
    EXPECT_FALSE(stream.start());

    ASSERT_TRUE(server.start()) << server.error();
    PulseConnection::instance().setTimeout(2000ms);
    // A fresh Recording, since buffers from before the kill would satisfy the wait below at once.
    Recording again;
    PulseRecordStream restarted(PulseConnection::instance(), "sine", 16, again.callbacks());
    ASSERT_TRUE(restarted.start()) << restarted.error();
    EXPECT_TRUE(again.waiter.waitFor([&] { return !again.buffers.empty(); }, 5s));
}

} // namespace
