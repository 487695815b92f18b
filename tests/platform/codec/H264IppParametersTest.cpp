/*
 * Reads encoder parameter files through the h264ipp calls, first the shipped ones and then missing
 * and damaged ones. h264ippInitByDefault must come first, since reading only overlays the values
 * that the file sets properly.
 */
#include "platform/codec/H264IppParameters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

TEST(H264IppParameters, ShippedFilesRead) {
    struct Case {
        const char* file;
        int kbps, profile, level;
    } cases[] = {{"h264.par", 700, 77, 30}, {"h264_hd.par", 2500, 100, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        h264ippEncoderParameters parameters;
        h264ippInitByDefault(&parameters);
        // The macro is a string literal, joined to the slash at compile time.
        const std::string path = std::string(OSTRIVANE_SOURCE_RESOURCES "/") + c.file;
        ASSERT_EQ(h264ippReadFromFile(path.c_str(), &parameters), 0);
        EXPECT_EQ(parameters.encoder.rc_kbps, c.kbps);
        EXPECT_EQ(parameters.encoder.profile_idc, c.profile);
        EXPECT_EQ(parameters.encoder.level_idc, c.level);
    }
}

TEST(H264IppParameters, DamagedOrMissingFileKeepsTheDefaults) {
    QTemporaryDir dir;
    h264ippEncoderParameters parameters;
    h264ippInitByDefault(&parameters);
    // Copied before any read, so the later checks compare with untouched values.
    const h264ippEncoderParameters defaults = parameters;
    EXPECT_NE(h264ippReadFromFile((dir.path().toStdString() + "/none.par").c_str(), &parameters), 0);
    EXPECT_EQ(parameters.encoder.rc_kbps, defaults.encoder.rc_kbps);
    EXPECT_NE(h264ippReadFromFile(nullptr, &parameters), 0);

    const std::string path = dir.path().toStdString() + "/h264.par";
    // A file that can be opened counts as read, whatever its lines hold. Bad lines are passed over
    // one at a time: the level after the garbage line still arrives, cut from 9999 to 52.
    std::ofstream(path) << "rc.kbps = lots\nprofile_idc = 100\n\x01\xff garbage\nlevel_idc 9999\n";
    ASSERT_EQ(h264ippReadFromFile(path.c_str(), &parameters), 0);
    EXPECT_EQ(parameters.encoder.rc_kbps, defaults.encoder.rc_kbps); // not a number: kept
    EXPECT_EQ(parameters.encoder.profile_idc, 100);
    EXPECT_EQ(parameters.encoder.level_idc, 52); // clamped
}
