#include "GrabberRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// A hand-edited "source_time_out" of 0 or less would be no wait at all for the GUI thread's start,
// and every broadcast with audio would end with code 3.
TEST(AudioGrabberSourceTimeOut, ZeroOrLessWaitsTheDefaultAndIsLoggedOnce) {
    for (const char* value : {"0", "-5"}) {
        SCOPED_TRACE(value);
        GrabberRig rig;
        rig.root.setGlobal("source_time_out", value);
        rig.inputs = {GrabberRig::input("mic"), GrabberRig::input("speakers", 103)};
        rig.grabber->initialize();
        rig.grabber->setCameraIndex(0);
        rig.start();
        rig.stop();
        const auto codes = rig.root.postedErrorCodes();
        EXPECT_EQ(std::find(codes.begin(), codes.end(), 3), codes.end());
        EXPECT_EQ(rig.root.logCount(std::string("AudioGrabberCommander: source_time_out ") + value +
                                    " is no wait at all, 30000 ms used"),
                  1);
    }
}
