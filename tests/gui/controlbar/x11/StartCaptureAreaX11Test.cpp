// The capture region a broadcast starts with, on the region tests' X server (two RandR monitors,
// 1280 x 1024 at (0, 0), the primary, and 1280 x 720 at (1280, 0)): the control bar's commander
// sends it to the desktop source at every start, so the first picture already has a size.

#include "Control/CommandCatalogue.h"
#include "gui/controlbar/BroadcastDialogCommander.h"
#include "gui/controlbar/CornerWindowsContainer.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RegionCase {
    const char* what;
    std::string left, top, width, height; // the stored "capture…" items
    int expected[4];                      // left, top, width, height sent
};

TEST(BroadcastStart, SendsTheStoredCaptureRegionOrTheWholePrimaryDisplay) {
    const RegionCase cases[] = {
        {"nothing stored", "", "", "", "", {0, 0, 1280, 1024}},
        {"no height", "100", "50", "640", "0", {0, 0, 1280, 1024}},
        {"inside the primary", "100", "50", "640", "480", {100, 50, 640, 480}},
        {"on the second monitor", "1400", "100", "320", "240", {1400, 100, 320, 240}},
        {"past the second's bottom", "1400", "600", "320", "240", {1400, 480, 320, 240}},
        {"left of every display", "-500", "10", "640", "480", {0, 10, 640, 480}},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRoot root;
        BroadcastDialogCommander bar(&root, "ControlBarDialogCommander");
        root.addCommandTarget(&bar);
        root.keepExecuted<CaptureAreaCmd>();
        root.setGlobal("captureleft", c.left);
        root.setGlobal("capturetop", c.top);
        root.setGlobal("capturewidth", c.width);
        root.setGlobal("captureheight", c.height);
        bar.initialize();

        StartBroadcastCmd start;
        root.execCommand(&start);
        const auto sent = root.executed<CaptureAreaCmd>();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].left, c.expected[0]);
        EXPECT_EQ(sent[0].top, c.expected[1]);
        EXPECT_EQ(sent[0].width, c.expected[2]);
        EXPECT_EQ(sent[0].height, c.expected[3]);
        // The frame pieces stand around the same region.
        EXPECT_EQ(bar.cornerWindows().GetRegion(),
                  QRect(c.expected[0], c.expected[1], c.expected[2], c.expected[3]));
        StopBroadcastCmd stop;
        root.execCommand(&stop);
        root.removeCommandTarget(&bar);
    }
}

} // namespace
