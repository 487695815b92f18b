/*
 * Sends notices from several threads through a complete GUI root while the test's own thread shows
 * windows or refreshes the statistics. The workers build their commands on their own stacks, hand
 * them to the root's execCommand() and count themselves out of an atomic counter when done. The
 * test's thread keeps working until that counter is zero, then joins them. The counters are read
 * only after the joins, when no further notice can change them.
 */
#include "GuiRootRig.h"

#include "gui/main/BroadcastStatistics.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainDialogCommander.h"

#include "Control/CommandCatalogue.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Pipeline threads report queue sizes through the root to the window commanders while the GUI
// thread shows and hides the windows.
TEST(GuiRootThreads, QueueNoticesFromTwoThreadsWhileWindowsShowAndHide) {
    GuiRootRig rig;
    constexpr int kNotices = 2000;
    std::atomic<int> running{2};
    // The two threads use separate ranges, 0 to 1999 and 100000 to 101999, so a stored value shows
    // which thread it came from.
    const auto report = [&](int first) {
        for (int i = 0; i < kNotices; ++i) {
            NotifyVideoEncoderQueueSizeCmd video;
            video.queueSize = first + i;
            rig.root.execCommand(&video);
            NotifyAudioGrabberQueueSizeCmd audio;
            audio.queueSize = first + i;
            rig.root.execCommand(&audio);
            StopBroadcastBreakSourceCmd stop;
            rig.root.execCommand(&stop);
        }
        --running;
    };
    std::thread one(report, 0);
    std::thread two(report, 100000);
    int round = 0;
    while (running.load() > 0) {
        ShowWindowsCmd show;
        // Even rounds ask for the waiting window alone, odd rounds for all seven low bits of the
        // mask.
        show.windows = (round++ % 2) ? 0x7F : WAITING_WINDOW;
        rig.root.execCommand(&show);
        // No event loop runs during the test, so Qt events waiting for this thread are handled
        // here.
        QCoreApplication::processEvents();
    }
    one.join();
    two.join();
    MainDialogCommander& dialog = *rig.ui->mainDialogCommander();
    const BroadcastStatistics& statistics = dialog.statistics();
    // Whichever thread stores last, that store is its own final one, so only 1999 or 101999 can
    // remain.
    for (const int last : {statistics.counter(BroadcastStatistics::VideoEncoderQueue),
                           statistics.counter(BroadcastStatistics::AudioGrabberQueue)})
        EXPECT_TRUE(last == kNotices - 1 || last == 100000 + kNotices - 1) << last;
}

// Four pipeline threads send every store notice through the tree while the GUI thread refreshes
// the shown statistics once per 50 ms of the statistics' clock and the sources stop now and then.
TEST(GuiRootThreads, StoreNoticesFromFourThreadsWhileTheStatisticsRefresh) {
    GuiRootRig rig;
    MainDialogCommander& dialog = *rig.ui->mainDialogCommander();
    std::atomic<double> now{1000};
    // The clock is atomic because the statistics may read it on a worker thread while this thread
    // moves it.
    dialog.statistics().setClock([&now] { return now.load(); });
    DisplayDebugStatsCmd show;
    show.show = true;
    rig.root.execCommand(&show);
    constexpr int kRounds = 1500;
    std::atomic<int> running{4};
    const auto report = [&](int thread) {
        for (int i = 0; i < kRounds; ++i) {
            // The thousands name the thread and the rest is the round modulo 100, so thread 3 ends
            // on 3099.
            const int size = thread * 1000 + i % 100;
            NotifyAudioVideoMuxerQueueSizeCmd muxer;
            muxer.videoQueueSize = size;
            muxer.audioQueueSize = size;
            // Profiles run from 0 up to 3 + 39 = 42, so some lie past the last slot, 31.
            muxer.profileIndex = thread + i % 40;
            NotifyVideoEncoderQueueSizeCmd video;
            video.queueSize = size;
            NotifyAudioEncoderQueueSizeCmd audio;
            audio.queueSize = size;
            NotifyProcessorQueueSizeCmd processor;
            processor.queueSize = size;
            NotifyCameraDropFramesCmd camera;
            camera.missing_frames = i;
            NotifyMuxerInternetDropCmd network;
            network.droppedMs = i;
            NotifyAudioGrabberQueueSizeCmd grabber;
            grabber.queueSize = size;
            NotifyVideoBitrateCmd videoRate;
            videoRate.kbps = size;
            NotifyAudioBitrateCmd audioRate;
            audioRate.kbps = size;
            NotifyMemoryInfoCmd memory;
            memory.usedKb = i;
            Command* notices[] = {&muxer,   &video,   &audio,     &processor, &camera,
                                  &network, &grabber, &videoRate, &audioRate, &memory};
            for (Command* notice : notices)
                rig.root.execCommand(notice);
            // Rounds 0, 500 and 1000 send a stop, three for each thread.
            if (i % 500 == 0) {
                StopBroadcastBreakSourceCmd stop;
                rig.root.execCommand(&stop);
            }
        }
        --running;
    };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back(report, thread);
    int refreshes = 0;
    while (running.load() > 0) {
        // Only this thread writes the clock, so reading and then storing loses no step. A full 50
        // ms makes a refresh due in each round.
        now = now.load() + 50;
        OutPutInfoCmd output;
        output.bytes = refreshes * 4096;
        rig.root.execCommand(&output);
        if (refreshes++ % 50 == 0) {
            WriteStatsToLogCmd log;
            rig.root.execCommand(&log);
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    // One more step and one more output notice bring the workers' final figures into the total
    // checked below.
    now = now.load() + 50;
    OutPutInfoCmd last;
    rig.root.execCommand(&last);
    const BroadcastStatistics& statistics = dialog.statistics();
    const int video = statistics.counter(BroadcastStatistics::VideoEncoderQueue);
    // The last round is 1499, so the remainder is 99 whichever thread stored last.
    EXPECT_TRUE(video % 1000 == (kRounds - 1) % 100) << video;
    EXPECT_GT(statistics.totalQueueSize(), 0);
    EXPECT_GT(refreshes, 0);
}

} // namespace
