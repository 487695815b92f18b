/*
 * Checks how the encoder commander turns requested settings into the values the encoder runs with,
 * mostly as tables of inputs and expected results. Corrections, thread counts and profile order
 * are tested without opening an encoder. The time base is read from an encoder that is set up
 * directly, and the last test takes a commander through settings, profile and start packet, in
 * that order, before it looks at the resulting profile. Tests that touch stored settings build
 * their own EncoderTestRoot.
 */
#include "EncoderTestRoot.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "h264vsofts/H264vSoftsEncoder.h"
#include "h264vsofts/H264vSoftsEncoderCommander.h"
#include "settings/QuorvinSettings.h"

#include <gtest/gtest.h>

#include <QFile>

using Commander = H264vSoftsEncoderCommander;

// Widths go up to a multiple of 4 and heights up to an even number, so 637 x 361 becomes 640 x
// 362. The bit rate is held within 16 to 30000 and the key interval within 1 to 1000. Correcting a
// corrected size changes nothing, as 856 x 480 shows.
TEST(H264vSoftsEncoderCommander, SettingsCorrections) {
    struct Case {
        const char* name;
        int width, height, bitrate, keyFrames;
        int outWidth, outHeight, outBitrate, outKeyFrames;
    } cases[] = {
        {"width up to a multiple of 4, height kept", 638, 360, 700, 50, 640, 360, 700, 50},
        {"odd height made even", 640, 361, 700, 50, 640, 362, 700, 50},
        {"854 x 480 keeps its height", 854, 480, 1200, 60, 856, 480, 1200, 60},
        {"both corrected", 637, 361, 700, 50, 640, 362, 700, 50},
        {"a corrected size stays", 856, 480, 1200, 60, 856, 480, 1200, 60},
        {"bit rate floor", 640, 360, 10, 50, 640, 360, 16, 50},
        {"bit rate ceiling", 640, 360, 50000, 50, 640, 360, 30000, 50},
        {"key interval floor", 640, 360, 700, 0, 640, 360, 700, 1},
        {"key interval ceiling", 640, 360, 700, 5000, 640, 360, 700, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TryToApplyVideoSettingsCmd query;
        query.width = c.width;
        query.height = c.height;
        query.videoBitrate = c.bitrate;
        query.keyFramesEvery = c.keyFrames;
        query.fps = 25;
        query.highProfile = true;
        // The query is answered without a root: the results depend only on the values put into the
        // command.
        Commander commander(nullptr, "H264vSoftsEncoderCommander");
        commander.execCommand(&query);
        EXPECT_TRUE(query.handled);
        EXPECT_EQ(query.outWidth, c.outWidth);
        EXPECT_EQ(query.outHeight, c.outHeight);
        EXPECT_EQ(query.outVideoBitrate, c.outBitrate);
        EXPECT_EQ(query.outKeyFramesEvery, c.outKeyFrames);
        EXPECT_EQ(query.outFps, 25);
        EXPECT_TRUE(query.outHighProfile);
    }
}

// Eight cores give a single level 6 threads. With three profiles each gets 2, or 3 when the extra
// flag is set. A configured count of 0 leaves the choice to the cores; a configured 5 is used as
// it stands, whatever the profiles.
TEST(H264vSoftsEncoderCommander, ThreadCounts) {
    struct Case {
        const char* name;
        int cores, profiles;
        bool extra;
        int configured, threads;
    } cases[] = {
        {"8 cores, single level", 8, 0, false, 0, 6},
        {"8 cores, three profiles, not mobile", 8, 3, true, 0, 3},
        {"8 cores, three profiles, mobile", 8, 3, false, 0, 2},
        {"3 cores: no extra thread", 3, 3, true, 0, 0},
        {"1 core", 1, 0, false, 0, 0},
        {"count_encoder_threads wins", 8, 3, true, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Commander::SingleStreamThreads(c.cores, c.profiles, c.extra, c.configured), c.threads);
    }
    EXPECT_EQ(Commander::MultiStreamThreads(8, 0), 6);
    EXPECT_EQ(Commander::MultiStreamThreads(1, 0), 0);
    // A nonzero second argument takes the place of the 6 that eight cores would give.
    EXPECT_EQ(Commander::MultiStreamThreads(8, 2), 2);
}

TEST(H264vSoftsEncoderCommander, ProfilesOrderedByArea) {
    std::vector<H264vSoftsEncoderProfileInfo> profiles;
    for (auto [w, h] : {std::pair{640, 360}, {320, 180}, {1280, 720}, {320, 180}}) {
        H264vSoftsEncoderProfileInfo info;
        info.width = w;
        info.height = h;
        info.index = int(profiles.size());
        // A negative answer means append. The areas arrive as 230400, 57600, 921600 and 57600, so
        // the list grows as 0, then 1 0, then 1 0 2. The second 57600 goes in behind its equal,
        // which gives 1 3 0 2.
        const int at = Commander::get_insert_index(profiles, w * h);
        if (at < 0)
            profiles.push_back(info);
        else
            profiles.insert(profiles.begin() + at, info);
    }
    std::vector<int> order;
    for (const auto& p : profiles)
        order.push_back(p.index);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 2})); // equal areas keep their list order
    EXPECT_EQ(Commander::LevelIdcFor(1920, 1080), 51);
    EXPECT_EQ(Commander::LevelIdcFor(1280, 720), -1);
    // This size pins how far down the answer 51 reaches: 1,025,280 pixels get it, while the
    // 921,600 of 1280 x 720 do not.
    EXPECT_EQ(Commander::LevelIdcFor(1280, 801), 51);
}

// The shipped encoder files carry each level's video bit rate, so the correction at start-up finds
// nothing to change; a level without its file falls back to the encoder's default rate.
TEST(H264vSoftsEncoderCommander, CorrectProfileXmlKeepsShippedRatesAndFallsBack) {
    EncoderTestRoot root;
    std::vector<int> before;
    for (int level = 0; level <= settings::LEVEL_CUSTOM; ++level)
        before.push_back(root.settings().GetH264Level(level)->Video_bitrate());
    Commander::CorrectProfileXml(root.settings());
    for (int level = 0; level <= settings::LEVEL_CUSTOM; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(root.settings().GetH264Level(level)->Video_bitrate(), before[size_t(level)]);
    }

    // The removal is asserted because the fallback check below would prove nothing with the file
    // still in place.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(root.folder() + "v4enc_med.cfg")));
    // The custom level gets a rate of its own, to show that the second correction leaves it alone
    // while the medium level changes.
    root.settings().GetH264Level(settings::LEVEL_CUSTOM)->SetItemContent("video_bitrate", "1234");
    Commander::CorrectProfileXml(root.settings());
    // The expected rate is read from default-constructed settings, so the test follows the
    // encoder's default instead of repeating a number.
    EXPECT_EQ(root.settings().GetH264Level(settings::LEVEL_MEDIUM)->Video_bitrate(),
              EncoderSettings{}.rc_kbps);
    EXPECT_EQ(root.settings().GetH264Level(settings::LEVEL_CUSTOM)->Video_bitrate(), 1234);
}

TEST(H264vSoftsEncoder, TimeBaseFromTheFrameRate) {
    EncoderTestRoot root;
    struct Case {
        const char* name;
        double fps;
        bool detect;
        int numUnits, timeScale;
    } cases[] = {
        {"30 fps", 30, false, 150000, 9000000},
        {"29.97 fps without detection", 29.97, false, 150150, 9000000},
        {"29.97 fps detected", 29.97, true, 1001, 60000},
        {"25 fps detected", 25, true, 1000, 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        H264vSoftsEncoder encoder;
        H264vSoftsEncoderProfileInfo profile;
        profile.profileId = settings::LEVEL_NORMAL;
        profile.width = 640;
        profile.height = 360;
        profile.bitrate = 700;
        profile.maxBitrate = 910;
        // The profile and the overall settings carry the same size and rates, and both go in
        // before Initialize, after which the encoder's settings are read.
        encoder.setProfiles({profile});
        encoder.SetVideoSettings(640, 360, c.fps, 700, 910, 0, 50, 1, false, c.detect);
        ASSERT_TRUE(encoder.Initialize());
        EXPECT_EQ(encoder.encoderSettings().gop_num_units, c.numUnits);
        EXPECT_EQ(encoder.encoderSettings().gop_time_scale, c.timeScale);
        EXPECT_EQ(encoder.encoderSettings().gop_keyframes, 50);
        EXPECT_EQ(encoder.encoderSettings().mt_disable, 1);
    }
}

TEST(H264vSoftsEncoderCommander, CustomLevelPeakFollowsSpiking) {
    for (auto [spiking, peak] : {std::pair{true, 2200}, {false, 1300}}) {
        SCOPED_TRACE(spiking);
        EncoderTestRoot root;
        root.setLevel(settings::LEVEL_CUSTOM);
        root.setGlobal("allow_skiping", spiking ? "true" : "false");
        // The commander is given a pointer to the root and is declared after it, so it is
        // destroyed first.
        Commander commander(&root, "H264vSoftsEncoderCommander");
        ApplyVideoSettingsCmd apply;
        apply.width = 640;
        apply.height = 360;
        apply.fps = 25;
        apply.videoBitrate = 1000;
        apply.keyFramesEvery = 50;
        commander.execCommand(&apply);
        SetEncoderProfileCmd profile;
        profile.profileId = settings::LEVEL_CUSTOM;
        profile.isMainProfile = true;
        commander.execCommand(&profile);
        CommandPacket start(CommandPacket::Start);
        // The start packet comes after both commands, since they supply the size, the rate and the
        // level of the one profile checked below.
        commander.OnStartCommandPacket(&start);
        ASSERT_EQ(commander.profiles().size(), 1u);
        EXPECT_EQ(commander.profiles()[0].bitrate, 1000);
        EXPECT_EQ(commander.profiles()[0].maxBitrate, peak);
        EXPECT_TRUE(commander.encoder()->isOpen());
        // The start left the encoder open, so each round ends with a stop before the commander and
        // its root go out of scope.
        commander.OnStopCommandPacket();
    }
}
