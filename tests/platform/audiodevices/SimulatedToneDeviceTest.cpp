/*
 * Checks the simulated tone device without waiting in real time. The options replace the device's
 * wait with a function that only notes when each buffer was due, so the device runs as fast as its
 * thread allows, and spacing is judged from the noted times. Gathered collects buffers, due times
 * and errors under one lock, because they arrive while the test is waiting. The tests stop the
 * device before they go through what was gathered.
 */
#include "platform/audiodevices/SimulatedToneDevice.h"

#include "Control/SyncPattern.h"
#include "support/peers/CaptureWaiter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// Shared by the wait function and the callbacks, which keep references to it, so it must be
// declared before the device that uses them.
struct Gathered {
    CaptureWaiter waiter;
    std::vector<AudioInputBuffer> buffers;
    std::vector<float> firstBuffer;
    std::vector<SimulatedToneDevice::Clock::time_point> dues;
    int errors = 0;
};

SimulatedToneDevice::Options fastOptions(Gathered& gathered, double speed) {
    SimulatedToneDevice::Options options;
    options.speed = speed;
    // Returns at once instead of sleeping until the due time. The noted times still show the pace
    // the device meant to keep.
    options.waitUntil = [&gathered](SimulatedToneDevice::Clock::time_point due) {
        auto hold = gathered.waiter.lock();
        gathered.dues.push_back(due);
    };
    return options;
}

AudioInputCallbacks gather(Gathered& gathered) {
    return {[&gathered](const AudioInputBuffer& buffer) {
                auto hold = gathered.waiter.lock();
                // Only the first buffer's samples are copied. Dividing bytes by the size of a
                // float counts both planes, which is why 480 frames in two channels give 960
                // values.
                if (gathered.buffers.empty()) {
                    const auto* first = static_cast<const float*>(buffer.data);
                    gathered.firstBuffer.assign(first, first + buffer.bytes / sizeof(float));
                }
                gathered.buffers.push_back(buffer);
                gathered.waiter.notify();
            },
            [&gathered](const std::string&) {
                auto hold = gathered.waiter.lock();
                ++gathered.errors;
                gathered.waiter.notify();
            }};
}

TEST(SimulatedToneDevice, DeliversPlanarToneBuffersWithContiguousTimes) {
    Gathered gathered;
    SimulatedToneDevice device(fastOptions(gathered, 1.0), gather(gathered));
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(gathered.waiter.waitFor([&] { return gathered.buffers.size() >= 10; }, 10s));
    device.stop();
    auto hold = gathered.waiter.lock();
    for (size_t i = 0; i < gathered.buffers.size(); ++i) {
        // Each buffer holds 480 frames, 10 ms at 48000, so the buffer at index 3 has to start at
        // 1440.
        EXPECT_EQ(gathered.buffers[i].timeValue, int64_t(i) * 480);
        EXPECT_EQ(gathered.buffers[i].timeScale, 48000);
        EXPECT_TRUE(gathered.buffers[i].planar);
    }
    // Planes: the second channel starts where the first one's 480 samples end, with the same tone.
    ASSERT_EQ(gathered.firstBuffer.size(), 960u);
    // Sample 100 lies 440 * 100 / 48000 = 0.9167 turns into the tone, or 330 degrees, where the
    // sine is -0.5. At half amplitude that makes -0.25.
    const float expected = float(0.5 * std::sin(2.0 * M_PI * 440.0 * 100 / 48000));
    EXPECT_FLOAT_EQ(gathered.firstBuffer[100], expected);
    EXPECT_FLOAT_EQ(gathered.firstBuffer[480 + 100], expected);
}

TEST(SimulatedToneDevice, ASlowClockSpacesItsBuffersOnePercentWider) {
    Gathered gathered;
    SimulatedToneDevice device(fastOptions(gathered, 0.99), gather(gathered));
    ASSERT_TRUE(device.start());
    // 101 due times enclose 100 gaps of 10 ms, one second on the device's own clock. At speed 0.99
    // this second has to take 1 / 0.99, about 1.0101 s, of the steady clock.
    ASSERT_TRUE(gathered.waiter.waitFor([&] { return gathered.dues.size() >= 101; }, 10s));
    device.stop();
    auto hold = gathered.waiter.lock();
    const double seconds = std::chrono::duration<double>(gathered.dues[100] - gathered.dues[0]).count();
    EXPECT_NEAR(seconds, 1.0 / 0.99, 1e-6);
}

TEST(SimulatedToneDevice, UnpluggedEndsWithOneErrorAndRefusesAStart) {
    Gathered gathered;
    SimulatedToneDevice device(fastOptions(gathered, 1.0), gather(gathered));
    ASSERT_TRUE(device.start());
    // Makes sure the device is really delivering before it is unplugged, so the error comes from a
    // running capture.
    ASSERT_TRUE(gathered.waiter.waitFor([&] { return !gathered.buffers.empty(); }, 10s));
    device.unplug();
    ASSERT_TRUE(gathered.waiter.waitFor([&] { return gathered.errors == 1; }, 10s));
    device.stop();
    // Stopping does not undo the unplugging: a new start is still refused, and error() has a text
    // to show for it.
    EXPECT_FALSE(device.start());
    EXPECT_FALSE(device.error().empty());
}

// Two marks' worth of samples: each click starts on the first sample taken at or after a mark of
// the steady clock, lasts 10 ms at full scale, and the clicks lie exactly two seconds apart.
TEST(SimulatedToneDevice, SyncClicksStartAtTheMarksOfTheSteadyClock) {
    Gathered gathered;
    std::vector<float> left;
    SimulatedToneDevice::Options options = fastOptions(gathered, 1.0);
    options.syncClicks = true;
    AudioInputCallbacks callbacks = gather(gathered);
    // Replaces only the buffer callback and keeps the error callback from gather. The whole
    // capture is needed here, not just the first buffer.
    callbacks.onBuffer = [&](const AudioInputBuffer& buffer) {
        auto hold = gathered.waiter.lock();
        const auto* first = static_cast<const float*>(buffer.data);
        // The buffers are planar, so the first frames values are the left channel alone.
        left.insert(left.end(), first, first + buffer.frames);
        gathered.buffers.push_back(buffer);
        gathered.waiter.notify();
    };
    SimulatedToneDevice device(options, callbacks);
    ASSERT_TRUE(device.start());
    // 430 buffers of 480 samples are 206400 samples, or 4.3 s.
    ASSERT_TRUE(gathered.waiter.waitFor([&] { return gathered.buffers.size() >= 430; }, 20s));
    device.stop();
    auto hold = gathered.waiter.lock();
    // The first buffer is due once its 10 ms have passed on the device's clock.
    const int64_t beginNs = SyncPattern::steadyNs(gathered.dues[0]) - 10'000'000;
    std::vector<size_t> starts;
    for (size_t i = 0; i < left.size(); ++i) {
        // A click begins where a full scale sample follows one that is not. Index 0 counts as a
        // beginning too, because nothing before it can be checked; the loop below leaves that one
        // out.
        if (std::fabs(left[i]) == 1.0f && (i == 0 || std::fabs(left[i - 1]) != 1.0f))
            starts.push_back(i);
    }
    // 4.3 s hold at least two whole clicks, wherever the capture began.
    size_t previousWhole = 0;
    int whole = 0;
    for (size_t n = 0; n < starts.size(); ++n) {
        const size_t start = starts[n];
        if (start == 0 || start + 480 > left.size())
            continue; // a click cut by the ends of the capture: its first sample is not its start
        // Turns a sample index into steady clock time: index 48000 lies 1,000,000,000 ns after the
        // beginning. Multiplying before dividing keeps the fraction from being lost.
        const int64_t takenNs = beginNs + int64_t(start) * 1'000'000'000 / 48000;
        // The first sample at or after a mark is less than one sample period late. The period is
        // 20833 ns in whole numbers, and the extra 1 allows for rounding.
        EXPECT_LE(SyncPattern::sinceMark(takenNs), 1'000'000'000 / 48000 + 1) << "click " << n;
        size_t length = 0;
        while (start + length < left.size() && std::fabs(left[start + length]) == 1.0f)
            ++length;
        EXPECT_NEAR(double(length), 480.0, 1.0) << "click " << n;
        // The first whole click has no predecessor to measure from, so the distance of 96000
        // samples, two seconds at 48000, is checked from the second one on.
        if (whole++ > 0) {
            EXPECT_EQ(start - previousWhole, 96000u) << "click " << n;
        }
        previousWhole = start;
    }
    // Without this, a capture with no clicks at all would pass, as the loop would check nothing.
    EXPECT_GE(whole, 2);
}

} // namespace
