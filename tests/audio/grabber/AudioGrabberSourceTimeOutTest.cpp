#include "GrabberRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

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

// The program quits while a stop is on its way through the sources: the GUI thread runs no posted
// request any more, so neither the stop's wait under way nor a later one holds the clock thread
// for the time-out.
TEST(AudioGrabberSourceTimeOut, AQuitReleasesTheWaitsTheGuiThreadNoLongerAnswers) {
    GrabberRig rig;
    rig.root.setGlobal("source_time_out", "20000");
    rig.inputs = {GrabberRig::input("mic")};
    rig.grabber->initialize();
    rig.grabber->setCameraIndex(0);
    rig.start();
    std::thread clockThread([&] { rig.sendCode(CommandPacket::Stop); });
    QuitCmd quit;
    rig.grabber->execCommand(&quit);
    clockThread.join();
    rig.sendCode(CommandPacket::Start);
    rig.sendCode(CommandPacket::Stop);

    EXPECT_EQ(rig.root.logCount("error while waiting for audio"), 0);
    const auto codes = rig.root.postedErrorCodes();
    EXPECT_EQ(std::find(codes.begin(), codes.end(), 3), codes.end());
}
