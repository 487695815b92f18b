#include "GuiRootRig.h"

#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainDialogCommander.h"

#include "Control/CommandCatalogue.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Pipeline threads report queue sizes through the root to the window commanders while the GUI
// thread shows and hides the windows.
TEST(GuiRootThreads, QueueNoticesFromTwoThreadsWhileWindowsShowAndHide) {
    GuiRootRig rig;
    constexpr int kNotices = 2000;
    std::atomic<int> running{2};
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
        show.windows = (round++ % 2) ? 0x7F : WAITING_WINDOW;
        rig.root.execCommand(&show);
        QCoreApplication::processEvents();
    }
    one.join();
    two.join();
    MainDialogCommander& dialog = *rig.ui->mainDialogCommander();
    for (const int last : {dialog.videoEncoderQueueSize(), dialog.audioGrabberQueueSize()})
        EXPECT_TRUE(last == kNotices - 1 || last == 100000 + kNotices - 1) << last;
}

} // namespace
