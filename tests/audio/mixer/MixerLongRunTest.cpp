#include "MixerRig.h"

#include <gtest/gtest.h>

#include <cmath>

// Ten minutes of two sources on the injected clock, one stamped by a device clock 1 % slow: the
// fast source forces output, the emitted count follows it, and the restart is asked for at the
// 20 s checks.
namespace {

double g_simulatedMs = 0; // the root's clock for posted commands
double simulatedNow() {
    return g_simulatedMs;
}

TEST(MixerLongRun, ASlowDeviceClockForcesOutputAndAsksForRestarts) {
    MixerRig rig;
    rig.root.setTimeSource(&simulatedNow);
    rig.enable(0);
    rig.enable(1);
    rig.start();
    constexpr int kFrames = 441; // 10 ms
    constexpr int64_t kRate = 44100;
    constexpr int64_t kLag = 2940;
    double lastStamp = -1;
    const auto checkStamps = [&](const Packet& packet) {
        EXPECT_GT(packet.time, lastStamp);
        lastStamp = packet.time;
    };
    int64_t worstLead = 0;
    for (int tick = 0; tick < 60000; ++tick) {
        g_simulatedMs = tick * 10.0;
        rig.now = g_simulatedMs;
        rig.feed(0, tick * 10.0, kFrames);
        rig.feed(1, tick * 10.0 * 0.99, kFrames); // its clock runs 1 % slow
        const int64_t lead = rig.mixer.sourcePosition(0) - rig.mixer.emittedCount();
        worstLead = std::max(worstLead, lead);
        // A forced emission needs at least a margin, so the lead may pass the limit by two frames.
        ASSERT_LE(lead, 5 * kRate + kLag + 2 * 2 * kFrames) << "at " << g_simulatedMs << " ms";
        ASSERT_LE(rig.mixer.accumulatorLength(), MixerCommander::kMaxAccumulatorValues);
        if (tick % 100 == 0)
            rig.out.drain(checkStamps);
    }
    EXPECT_GT(worstLead, 5 * kRate); // the forced output did happen

    const std::vector<RecordingRoot::Posted> posted = rig.root.posted();
    std::vector<double> restarts;
    for (size_t k = 0; k < posted.size(); ++k) {
        if (posted[k].command->type() != RestartAudioDevicesCmd::kTypeId)
            continue;
        ASSERT_GT(k, 0u);
        EXPECT_EQ(posted[k - 1].command->type(), WriteStatsToLogCmd::kTypeId); // the statistics first
        restarts.push_back(posted[k].time);
    }
    EXPECT_EQ(rig.root.postedCount(WriteStatsToLogCmd::kTypeId), int(restarts.size()));
    ASSERT_FALSE(restarts.empty());
    for (size_t k = 1; k < restarts.size(); ++k)
        EXPECT_GT(restarts[k] - restarts[k - 1], MixerCommander::m_time_overflow_period);
    EXPECT_EQ(rig.root.logCount("MixerCommander: Audio source have to be restarted"), int(restarts.size()));
}

} // namespace
