/*
 * Feeds configuration text to the encoder settings reader, from memory and from a file. The reader
 * changes an existing EncoderSettings in place, so a line it cannot use shows as a value that
 * stayed what it was. Numbers outside a key's range are clamped, while malformed ones are dropped.
 */
#include "platform/codec/EncoderSettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

TEST(EncoderSettingsReader, LinesAsUsersWriteThem) {
    struct Case {
        const char* name;
        const char* text;
        // The member that the line should affect. Null stands for svc_layer[1].kbps, which a
        // pointer to an int member of EncoderSettings cannot name.
        int EncoderSettings::*field;
        int expected;
    } cases[] = {
        {"equals sign", "rc.kbps = 2500\n", &EncoderSettings::rc_kbps, 2500},
        {"blanks only", "rc.kbps    900\n", &EncoderSettings::rc_kbps, 900},
        {"leading dash", "-gop.keyframes=50\n", &EncoderSettings::gop_keyframes, 50},
        {"trailing comment", "speed.p = 4 // faster\n", &EncoderSettings::speed_p, 4},
        {"hash comment", "speed.p = 5 # fast\n", &EncoderSettings::speed_p, 5},
        {"line skipped by ;", "; rc.kbps = 100\n", &EncoderSettings::rc_kbps, 1000},
        {"line skipped by #", "#rc.kbps = 100\n", &EncoderSettings::rc_kbps, 1000},
        {"CRLF", "profile_idc = 100\r\n", &EncoderSettings::profile_idc, 100},
        {"later line wins", "rc.kbps = 500\nrc.kbps = 600", &EncoderSettings::rc_kbps, 600},
        {"layer key", "svc.layer[1].kbps = 300\n", nullptr, 300},
        {"clamped above", "rc.qp_max = 99\n", &EncoderSettings::rc_qp_max, 51},
        {"clamped below", "gop.keyframes = 0\n", &EncoderSettings::gop_keyframes, 1},
        {"not a number", "rc.kbps = fast\n", &EncoderSettings::rc_kbps, 1000},
        {"number with junk", "rc.kbps = 12x\n", &EncoderSettings::rc_kbps, 1000},
        {"no value", "rc.kbps\n", &EncoderSettings::rc_kbps, 1000},
        {"unknown key", "rc.kbs = 100\n", &EncoderSettings::rc_kbps, 1000},
        {"layer out of range", "svc.layer[9].kbps = 300\n", &EncoderSettings::rc_kbps, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings for each case, so no value carries over. The default rc_kbps is 1000,
        // which is why skipped or rejected lines expect 1000.
        EncoderSettings settings;
        ApplyEncoderSettingsText(c.text, "test.cfg", settings);
        EXPECT_EQ(c.field ? settings.*c.field : settings.svc_layer[1].kbps, c.expected);
    }
}

TEST(EncoderSettingsReader, MissingFileChangesNothing) {
    QTemporaryDir dir;
    EncoderSettings settings;
    // 777 is not the default, so a reader that reset the settings before failing would be noticed.
    settings.rc_kbps = 777;
    EXPECT_FALSE(ReadEncoderSettingsFile(dir.path().toStdString() + "/none.cfg", settings));
    EXPECT_EQ(settings.rc_kbps, 777);

    const std::string path = dir.path().toStdString() + "/level.cfg";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(path) << "rc.kbps = 1200\nrc.max_kbps = 1560\n";
    EXPECT_TRUE(ReadEncoderSettingsFile(path, settings));
    EXPECT_EQ(settings.rc_kbps, 1200);
    EXPECT_EQ(settings.rc_max_kbps, 1560);
}
