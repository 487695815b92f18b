/*
 * Checks that a GenericMediaType describes itself correctly and survives being saved as a text
 * chunk and read back. A type is serialized, another one is filled from the chunk through
 * unserialize, and same compares the two field by field. The refusal cases mostly start from a
 * valid chunk with one item changed, and expect the target to keep its old values.
 */
#include "capture/GenericMediaType.h"

#include "Control/VideoFrame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool unserialize(GenericMediaType& type, const std::string& chunk) {
    return type.Unserialize(chunk.data(), chunk.size());
}

bool same(const GenericMediaType& a, const GenericMediaType& b) {
    return a.name == b.name && a.format == b.format && a.width == b.width && a.height == b.height &&
           a.ticksPerFrame == b.ticksPerFrame && a.ticksPerSec == b.ticksPerSec &&
           a.interlaced == b.interlaced && a.has3D == b.has3D;
}

} // namespace

TEST(GenericMediaType, DisplayNameShowsSizeScanAndRateToTwoDecimals) {
    struct Case {
        int32_t width, height, frameTicks, secondTicks;
        bool interlaced, has3D;
        const char* name;
    };
    // The rate is secondTicks / frameTicks: 60000 / 1001 gives 59.94, and 29999 / 1000 = 29.999
    // must round to 30.00, not be cut to 29.99.
    for (const Case& c : {Case{1280, 720, 1001, 60000, false, false, "1280x720p 59.94fps"},
                          Case{1920, 1080, 1000, 25000, true, true, "1920x1080i 25.00fps (3D)"},
                          Case{640, 480, 1000, 29999, false, false, "640x480p 30.00fps"},
                          Case{720, 486, 1001, 30000, true, false, "720x486i 29.97fps"}}) {
        const GenericMediaType type(VideoFrame::UYVY, c.width, c.height, c.frameTicks, c.secondTicks,
                                    c.interlaced, c.has3D);
        EXPECT_EQ(type.GetName(), c.name);
    }
}

TEST(GenericMediaType, SavedFormReadsBackAsTheSameType) {
    const GenericMediaType saved(VideoFrame::ON2, 640, 480, 1000, 30000, false, false);
    const std::string chunk = saved.Serialize();
    // The items in their order.
    size_t at = 0;
    for (const char* item :
         {"Name", "Format", "Width", "Height", "TicksPerFrame", "TicksPerSec", "Interlaced", "Has3D"}) {
        // Searching from the previous item's position makes an item that is out of order count as
        // not found.
        const size_t found = chunk.find(std::string(item) + "=", at);
        ASSERT_NE(found, std::string::npos) << item << " in " << chunk;
        at = found;
    }
    EXPECT_NE(chunk.find("Format=ON2"), std::string::npos) << chunk;
    EXPECT_EQ(saved.GetSrcFormatName(), "ON2");

    for (int32_t format :
         {VideoFrame::RGB24, VideoFrame::YUVS422, VideoFrame::H264VSOFTS, VideoFrame::V210}) {
        const GenericMediaType original(format, 1920, 1080, 1001, 30000, true, true);
        // Differs from every original in size, ticks and both flags, so a field the read skips
        // shows up in same.
        GenericMediaType read(0, 1, 1, 1, 1, false, false);
        ASSERT_TRUE(unserialize(read, original.Serialize())) << format;
        EXPECT_TRUE(same(read, original)) << format;
    }
}

TEST(GenericMediaType, BadChunksLeaveTheTypeAsItWas) {
    const GenericMediaType good(VideoFrame::UYVY, 720, 576, 1000, 25000, true, false);
    std::string chunk = good.Serialize();
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = chunk;
        // `from` has to occur in the chunk: otherwise find gives npos and replace throws
        // std::out_of_range.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string bad[] = {
        "",
        "not a chunk at all <>",
        replaced("GenericMediaType", "MacMatroxDeviceConfig"),
        replaced("Width=720", "Width=-720"),
        replaced("Width=720", "Width=7x0"),
        replaced("Height=576", "Height=99999999999"),
        replaced("TicksPerFrame=1000", "TicksPerFrame=0"),
        replaced("TicksPerSec=25000", "Other=25000"),
    };
    for (const std::string& text : bad) {
        // Differs from `good` in format, size, rate and scan, so a chunk that is refused halfway
        // through would still betray the fields it had written.
        GenericMediaType type(VideoFrame::RGB24, 640, 480, 1000, 30000, false, false);
        const GenericMediaType before = type;
        EXPECT_FALSE(unserialize(type, text)) << text;
        EXPECT_TRUE(same(type, before)) << text;
    }
    GenericMediaType unknown(VideoFrame::RGB24, 640, 480, 1000, 30000, false, false);
    // An unknown format name is no reason to refuse the chunk: the read succeeds and the format
    // becomes 0.
    ASSERT_TRUE(unserialize(unknown, replaced("Format=UYVY", "Format=UNKNOWN_FORMAT")));
    EXPECT_EQ(unknown.GetFormat(), 0);
}
