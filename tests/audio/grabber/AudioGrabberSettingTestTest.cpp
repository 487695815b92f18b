/*
 * Runs the grabber's capture for the settings dialog and checks that it gives back the state it
 * borrows. startTest sends the start command, which puts temporary settings in force and sets the
 * broadcast state to 5. The capture comes up while posted GUI requests are served, so the test
 * thread plays the GUI thread in serveUntil. stopTest sends the stop and serves the queue until
 * the finish notice has been posted and handled; expectSaved holds only after that.
 */
#include "GrabberRig.h"
#include "../PassingCamera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class PreferencesAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        CommandTarget::setThreadTimeouts(1000, 2000);
        rig.root.addCommandTarget(&camera);
        rig.inputs = {GrabberRig::input("mic"), GrabberRig::input("speakers", 103)};
        // These values all differ from the temporary ones ("false", "false", "0" and 15 frames per
        // second), so one that is not put back shows up.
        rig.root.setGlobal("source_log", "true");
        rig.root.setGlobal("device_rate", "true");
        rig.root.setGlobal("encode_only_x_frames", "3");
        level = rig.root.settings().GetCurrentSettingsLevel();
        rig.root.settings().GetGeneralLevel(level)->Frames_per_second(25.0);
        rig.grabber->initialize();
        rig.grabber->setCameraIndex(0);
    }
    // The root must forget the camera before the fixture destroys it.
    void TearDown() override { rig.root.removeCommandTarget(&camera); }

    void startTest() {
        auto start = std::make_unique<AudioGrabberStartForSettingCmd>();
        start->flags[0] = false;
        start->flags[1] = true;
        start->flags[2] = true;
        start->flags[3] = false;
        rig.root.execCommand(start.get());
        EXPECT_TRUE(start->started) << "the grabber answers that its capture for the mixer runs";
    }
    // Serves the GUI queue until `done` or the bound.
    bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        // The condition is tested before the time, so a result that is already there counts even
        // when the bound has passed. The yield lets other threads post more work between two
        // deliveries.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            rig.root.deliverPosted();
            std::this_thread::yield();
        }
        return true;
    }
    void stopTest() {
        rig.root.execCommand(std::make_unique<AudioGrabberStopForSettingCmd>().get());
        ASSERT_TRUE(serveUntil([&] { return rig.root.postedCount(StopBroadcastFinishedCmd::kTypeId) > 0; }));
        // The wait ends as soon as the notice has been posted; this delivery makes sure it is
        // handled too before the case goes on.
        rig.root.deliverPosted();
    }
    // One value of a saved file, read back with xmllint.
    static std::string savedValue(const std::string& file, const std::string& section, const std::string& key) {
        // Error output is joined to the result, so a message from xmllint appears in the failed
        // comparison.
        const std::string command =
            "xmllint --xpath 'string(/settings/" + section + "/" + key + ")' '" + file + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return "no xmllint (install libxml2-utils)";
        std::string out;
        char buffer[256];
        // A read of 0 bytes marks the end of the output. The newlines at its end are then cut off,
        // or no value would compare equal.
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    void expectSaved(settings::QuorvinSettings& settings) {
        auto global = settings.GetGlobal();
        EXPECT_EQ(global->GetItemContent("source_log"), "true");
        EXPECT_EQ(global->GetItemContent("device_rate"), "true");
        EXPECT_EQ(global->GetItemContent("encode_only_x_frames"), "3");
        // Reads the level the test began with, which need not be the current one any more.
        EXPECT_DOUBLE_EQ(settings.GetGeneralLevel(level)->Frames_per_second(), 25.0);
    }

    // Must stand before the camera, which is built with this rig's root. Members are destroyed in
    // reverse order, so the root also outlives the camera.
    GrabberRig rig;
    PassingCamera camera{&rig.root};
    int level = 0;
};

TEST_F(PreferencesAudioTest, RunsTheSourcesOnThePrivateGraphAndPutsEverythingBack) {
    startTest();
    EXPECT_EQ(rig.root.broadcastState(), 5);
    EXPECT_TRUE(rig.grabber->settingTestRunning());
    auto global = rig.global();
    EXPECT_EQ(global->GetItemContent("source_log"), "false");
    EXPECT_EQ(global->GetItemContent("device_rate"), "false");
    EXPECT_EQ(global->GetItemContent("encode_only_x_frames"), "0");
    EXPECT_DOUBLE_EQ(rig.root.settings().GetGeneralLevel(level)->Frames_per_second(), 15.0);
    // Camera and screen audio, not started by the test itself, and stored.
    const auto sources = rig.grabber->sources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_DOUBLE_EQ(sources[0].volume, 1.0);
    EXPECT_EQ(rig.storedSources().size(), 2u);

    // The private clock ticks through the camera; the start reaches the grabber's capture.
    ASSERT_TRUE(serveUntil([&] { return rig.grabber->captureRunning() && camera.ticks.load() >= 3; }));
    EXPECT_EQ(rig.backend.started, 2);

    stopTest();
    EXPECT_EQ(rig.root.broadcastState(), 0);
    EXPECT_FALSE(rig.grabber->settingTestRunning());
    expectSaved(rig.root.settings());
    // The private graph is taken apart: neither the camera nor the grabber's two outputs keep a
    // connection.
    EXPECT_EQ(camera.findConnectionById(1), nullptr);
    EXPECT_EQ(rig.grabber->findConnectionById(AudioGrabberCommander::kOutputPin), nullptr);
    EXPECT_EQ(rig.grabber->findConnectionById(AudioGrabberCommander::kTestOutputPin), nullptr);
}

TEST_F(PreferencesAudioTest, NoSavedFileHoldsTheTestValuesAndALevelChangedMeanwhileKeepsItsRate) {
    startTest();
    // A save in the middle of the test must write the user's values, although memory holds the
    // temporary ones at this moment.
    rig.root.settings().Save();
    auto global = rig.global();
    auto general = rig.root.settings().GetGeneralLevel(level);
    EXPECT_EQ(savedValue(global->fileName(), global->sectionName(), "source_log"), "true");
    EXPECT_EQ(savedValue(global->fileName(), global->sectionName(), "device_rate"), "true");
    EXPECT_EQ(savedValue(global->fileName(), global->sectionName(), "encode_only_x_frames"), "3");
    // The file keeps the rate in thousandths, so 25.0 is written as 25000.
    EXPECT_EQ(savedValue(general->fileName(), general->sectionName(), "frames_per_second"), "25000");
    // The test's values stay in force after the save.
    EXPECT_EQ(rig.global()->GetItemContent("source_log"), "false");

    // Takes a level other than the starting one: 2 if that was 1, otherwise 1. The stop has to put
    // 25 back where the test began and leave the 50 set here alone.
    const int other = level == 1 ? 2 : 1;
    rig.root.settings().GetGeneralLevel(other)->Frames_per_second(50.0);
    rig.root.settings().SetCurrentSettingsLevel(other);
    ASSERT_TRUE(serveUntil([&] { return rig.grabber->captureRunning(); }));
    stopTest();
    expectSaved(rig.root.settings());
    EXPECT_DOUBLE_EQ(rig.root.settings().GetGeneralLevel(other)->Frames_per_second(), 50.0);
}

TEST_F(PreferencesAudioTest, AStopWithoutATestIsIgnoredAndTheTestRunsAgain) {
    startTest();
    ASSERT_TRUE(serveUntil([&] { return rig.grabber->captureRunning(); }));
    stopTest();
    // No test runs now. If this stop were acted on, a second finish notice would raise the count
    // to 2.
    rig.root.execCommand(std::make_unique<AudioGrabberStopForSettingCmd>().get());
    rig.root.deliverPosted();
    EXPECT_EQ(rig.root.postedCount(StopBroadcastFinishedCmd::kTypeId), 1);
    // The count of posted notices outlives their delivery. Without clearing it, the wait in the
    // next stopTest would end at once, before that stop had finished.
    rig.root.clearRecords();
    startTest();
    EXPECT_EQ(rig.root.broadcastState(), 5);
    ASSERT_TRUE(serveUntil([&] { return rig.grabber->captureRunning(); }));
    stopTest();
    // A temporary value left over from the first run would have been taken for the user's own by
    // the second, and would show here.
    expectSaved(rig.root.settings());
    EXPECT_EQ(rig.root.broadcastState(), 0);
}

} // namespace
