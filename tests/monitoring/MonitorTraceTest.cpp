/*
 * Replays a scripted broadcast and prints the posted commands as a trace, then checks the few
 * results that matter. One loop moves the clock, sends the notices due at that moment and feeds a
 * video and an audio frame. The trace and most of the expectations read the same records of the
 * root, so a failed check can be followed up in the printed text.
 */
#include "MonitorRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Picks the payload text by the command's run-time type; a type not listed gives an empty text,
// and the trace line then shows the name alone. snprintf cuts longer texts to the buffer.
std::string describe(const Command& command) {
    char text[160];
    if (auto* status = dynamic_cast<const BroadcastStatusMessageCmd*>(&command))
        std::snprintf(text, sizeof text, "(%d, %d)", status->status, status->textIndex);
    else if (auto* info = dynamic_cast<const ControlBarSetInfoCmd*>(&command))
        std::snprintf(text, sizeof text, "bandwidth %d, %d:%02d:%02d, processor %d", info->bandwidth,
                      info->hours, info->minutes, info->seconds, info->processorLoad);
    else if (auto* error = dynamic_cast<const BroadcastErrorNotifyCmd*>(&command))
        std::snprintf(text, sizeof text, "code %d", error->m_error_code);
    else if (auto* stats = dynamic_cast<const SendStatsCmd*>(&command))
        std::snprintf(text, sizeof text, "reconnects %d, ping %d, bandwidth %.4f Mbit/s",
                      stats->reconnectCount, stats->pingTime, stats->averageBandwidth);
    else
        text[0] = '\0';
    return text;
}

// A minute of 25 fps on the test clock: a network drop at 10 s, a lost connection from 20 s to
// 32 s, an encoder queue burst from 40 s to 46 s. Prints every command the monitor handed to the
// GUI thread, except the per-frame and per-check figures, which are counted.
TEST(MonitorTrace, AMinuteWithADropALossAndAQueueBurst) {
    MonitorRig rig;
    // Frame-rate changes are looked up among the executed commands, not the posted ones, so
    // keeping them is requested before the run begins.
    rig.root.keepExecuted<ChangeSourceFpsCmd>();
    rig.writer.bitrateKbps = 1200;
    rig.start();
    int frame = 0;
    // Steps of 40 are exact in a double, and 10000, 20000 and 32000 are multiples of 40, so the
    // equality tests below each hit once. The loop makes 60000 / 40 = 1500 frames.
    for (double media = 0; media < 60000; media += 40) {
        // The wall clock runs 1000 ms ahead of media time, so the drop at media 10 s happens at
        // wall 11 s in the trace.
        g_testNow = 1000 + media;
        if (media == 10000) {
            NotifyMuxerInternetDropCmd drop;
            drop.droppedMs = 480;
            rig.notice(drop);
        }
        if (media == 20000) {
            NotifyConnectionLostCmd lost;
            lost.level = 1;
            rig.notice(lost);
        }
        if (media == 32000) {
            NotifyConnectionLostReconnectSuccessfullCmd back;
            back.level = 1;
            rig.notice(back);
        }
        if (media >= 40000 && media <= 46000 && int(media) % 200 == 0) {
            NotifyVideoEncoderQueueSizeCmd queue;
            // The queue grows from 30 at 40000 to 30 + 58 = 88 at 45800; the notice at 46000
            // reports 5 and ends the burst.
            queue.queueSize = media < 46000 ? 30 + int(media - 40000) / 100 : 5;
            rig.notice(queue);
        }
        rig.video(media, ++frame);
        rig.audio(media + 20);
    }
    rig.stop();

    int perFrame = 0;
    int memoryInfo = 0;
    std::printf("posted-command trace (wall s, command, payload):\n");
    for (const RecordingRoot::Posted& entry : rig.root.posted()) {
        const int type = entry.command->type();
        if (type == OutPutInfoCmd::kTypeId) {
            ++perFrame;
            continue;
        }
        if (type == NotifyMemoryInfoCmd::kTypeId) {
            ++memoryInfo;
            continue;
        }
        std::printf("%8.3f  %-36s %s\n", entry.time / 1000.0, entry.command->typeStr(),
                    describe(*entry.command).c_str());
    }
    std::printf("(and %d OutPutInfoCmd, %d NotifyMemoryInfoCmd)\n", perFrame, memoryInfo);
    std::printf("frame-rate changes executed:");
    for (const ChangeSourceFpsCmd& change : rig.root.executed<ChangeSourceFpsCmd>())
        std::printf(" (%.1f, %.1f)", change.currentFps, change.newFps);
    std::printf("\n");

    EXPECT_EQ(rig.sink.video.load(), frame);
    // The loss lasts 12 s and a reconnect is due after 10 s, so exactly one falls inside it.
    EXPECT_EQ(rig.root.postedCount(ConnectionLostReconnectCmd::kTypeId), 1);
    EXPECT_TRUE(rig.root.postedErrorCodes().empty());
    EXPECT_EQ(rig.root.postedCount(SendStatsCmd::kTypeId), 1);
    const std::vector<ChangeSourceFpsCmd> changes = rig.root.executed<ChangeSourceFpsCmd>();
    // back() on an empty vector would be undefined, so the test stops here if no change was
    // executed.
    ASSERT_FALSE(changes.empty());
    EXPECT_DOUBLE_EQ(changes.back().newFps, 25) << "the rate comes back after the burst";
    std::vector<int> codes;
    for (const BroadcastStatusMessageCmd& status : rig.root.postedOf<BroadcastStatusMessageCmd>()) {
        // Only changes of status are kept: 1, 1, 3, 3, 0 becomes 1, 3, 0. A return to 0 between
        // the drop and the loss would show up as an extra entry and fail the comparison.
        if (codes.empty() || codes.back() != status.status)
            codes.push_back(status.status);
    }
    EXPECT_EQ(codes, (std::vector<int>{1, 3, 0}));
}

} // namespace
