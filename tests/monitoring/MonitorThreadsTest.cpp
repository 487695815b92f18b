/*
 * Puts one monitor under load from seven threads: two video encoders, two audio encoders, two
 * queue reporters and the test's own thread. A flag releases them together, and the reporters keep
 * going until the encoders have been joined, so notices arrive during the whole packet flow. The
 * sink's counters then show whether each packet came through.
 */
#include "MonitorRig.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Encoder threads feed packets, worker threads report queue sizes and this thread, standing for
// the GUI thread, moves the clock and delivers loss, camera and statistics notices, all at once.
// Meant for the ThreadSanitizer build; in the others it checks that nothing is lost.
TEST(MonitorThreads, PacketsNoticesAndGuiCommandsTogether) {
    MonitorRig rig;
    rig.start();
    constexpr int kPackets = 1500;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int encoder = 0; encoder < 4; ++encoder) {
        // The index is captured by value, since the loop variable changes while the thread runs.
        threads.emplace_back([&, encoder] {
            // Creating threads takes time; waiting here keeps the first one from finishing before
            // the last one exists.
            while (!go.load()) {
            }
            for (int i = 0; i < kPackets; ++i) {
                // Encoders 0 and 2 send video, 1 and 3 audio, hence 2 * kPackets of each at the
                // end.
                if (encoder % 2 == 0)
                    rig.video(i * 40.0, i);
                else
                    rig.audio(i * 40.0);
            }
        });
    }
    std::atomic<bool> encodersDone{false};
    for (int worker = 0; worker < 2; ++worker) {
        threads.emplace_back([&, worker] {
            while (!go.load()) {
            }
            for (int i = 0; !encodersDone.load(); ++i) {
                if (worker == 0) {
                    NotifyVideoEncoderQueueSizeCmd queue;
                    queue.queueSize = i % 60;
                    rig.notice(queue);
                } else {
                    NotifyAudioVideoMuxerQueueSizeCmd queue;
                    queue.videoQueueSize = i % 400;
                    queue.audioQueueSize = i % 300;
                    rig.notice(queue);
                    NotifyProcessorQueueSizeCmd processor;
                    processor.queueSize = i % 40;
                    rig.notice(processor);
                }
            }
        });
    }
    go = true;
    for (int step = 0; step < 400; ++step) {
        // 400 steps of 150 ms take the clock from 1000 to 60850.
        g_testNow = 1000 + step * 150.0;
        NotifyConnectionLostCmd lost;
        lost.level = step % 11;
        rig.notice(lost);
        NotifyConnectionLostReconnectSuccessfullCmd back;
        // Runs five levels ahead of the losses, so a level lost at one step is reported back six
        // steps, or 900 ms, later: level 0 is lost at step 0 and back at step 6.
        back.level = (step + 5) % 11;
        rig.notice(back);
        NotifyCameraDropFramesCmd camera;
        camera.device_dropped = step;
        camera.deviceIndex = step % 2;
        rig.notice(camera);
        NotifyMuxerInternetDropCmd drop;
        drop.droppedMs = step * 3;
        rig.notice(drop);
        GetTotalFramesCmd total;
        rig.notice(total);
        if (step % 100 == 0) {
            SendStatsCmd stats;
            rig.notice(stats);
        }
    }
    for (int encoder = 0; encoder < 4; ++encoder)
        threads[size_t(encoder)].join();
    // Set only after the encoders are joined and before the reporters are, whose loops have no
    // other end.
    encodersDone = true;
    for (size_t i = 4; i < threads.size(); ++i)
        threads[i].join();
    rig.stop();
    EXPECT_EQ(rig.sink.video.load(), 2 * kPackets);
    EXPECT_EQ(rig.sink.audio.load(), 2 * kPackets);
}

} // namespace
