#include "ControlBarFixture.h"

#include "gui/controlbar/BroadcastWindow.h"
#include "gui/controlbar/PreviewWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The pipeline's preview thread hands pictures of changing sizes and depths to the control bar
// while the GUI thread swaps the previews, resizes the big one and paints both.
TEST(PreviewThreads, PicturesWhileTheGuiSwapsResizesAndPaints) {
    ControlBarBench bench;
    bench.root.setGlobal("display_prewiev_result", "true");
    bench.root.setGlobal("display_prewiev_in_win_result", "false");
    bench.start();
    bench.bar.broadcastWindow()->show();
    QCoreApplication::processEvents();

    constexpr int kPictures = 1000;
    std::atomic<int> sent{0};
    std::thread producer([&] {
        std::vector<uint8_t> pixels(size_t(64 * 48 * 4));
        for (int i = 0; i < kPictures; ++i) {
            const int width = 16 + (i % 5) * 12;
            const int height = 9 + (i % 7) * 5;
            std::fill(pixels.begin(), pixels.end(), uint8_t(i));
            PreviewCmd preview;
            preview.data = pixels.data();
            preview.width = width;
            preview.height = height;
            preview.bitsPerPixel = i % 2 ? 24 : 32;
            preview.flip = i % 3 == 0;
            preview.kind = 2;
            bench.root.execCommand(&preview);
            sent.store(i + 1);
        }
    });
    int round = 0;
    while (sent.load() < kPictures) {
        if (round % 4 == 0)
            bench.bar.onPreviewLeftClick();
        bench.bar.previewWindow()->resize(40 + round % 50, 30 + round % 20);
        QCoreApplication::processEvents();
        ++round;
    }
    producer.join();
    QCoreApplication::processEvents();
    // Every queued repaint was delivered: none is left waiting.
    EXPECT_FALSE(bench.bar.previewWindow()->isRepaintQueued());
    EXPECT_FALSE(bench.bar.broadcastWindow()->preview->isRepaintQueued());
}

} // namespace
