/*
 * Checks the tables behind the media types: from mode and pixel format codes to names, sizes,
 * rates and frame formats, and from stored names back to codes. No driver is installed, since a
 * media type is built from three plain numbers. Unknown codes and names must give fixed fallbacks,
 * because these lookups have no other way to report a miss.
 */
#include "CaptureBlackMagic/BlackMagicMediaType.h"
#include "Control/VideoFrame.h"
#include "platform/cards/DeckLinkApi.h"

#include <gtest/gtest.h>

namespace {

TEST(BlackMagicMediaType, TypesReadTheModeAndPixelFormatTables) {
    struct Case {
        uint32_t mode;
        uint32_t flags;
        const char* name;
        int32_t format;
        int32_t width, height, duration, scale;
        bool interlaced;
    };
    // The rate is scale / duration: 30000 / 1001 is about 29.97 frames a second. Hi50 has 25000 /
    // 1000 = 25, as its name counts fields, two to a frame. The same 8-bit pixel format gives HDYC
    // in the HD and 2K modes and UYVY in the 720-wide ones. The 3D flag changes the name, but
    // width and height stay those of one eye.
    const Case cases[] = {
        {FourCC("Hi50"), 0, "HD1080i 50", VideoFrame::HDYC, 1920, 1080, 1000, 25000, true},
        {FourCC("Hi50"), 2, "HD1080i 50 (3D)", VideoFrame::HDYC, 1920, 1080, 1000, 25000, true},
        {FourCC("ntsc"), 0, "NTSC", VideoFrame::UYVY, 720, 486, 1001, 30000, true},
        {FourCC("palp"), 0, "PALp", VideoFrame::UYVY, 720, 576, 1000, 25000, false},
        {FourCC("Hp59"), 0, "HD1080p 59.94", VideoFrame::HDYC, 1920, 1080, 1001, 60000, false},
        {FourCC("2k25"), 0, "HD2K 25", VideoFrame::HDYC, 2048, 1556, 1000, 25000, true},
        {FourCC("zzzz"), 0, "No Signal", VideoFrame::UYVY, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlackMagicMediaType t(c.mode, bmdFormat8BitYUV, c.flags);
        EXPECT_EQ(t.GetName(), c.name);
        EXPECT_EQ(t.GetSrcFormatName(), "8-bit YUV");
        EXPECT_EQ(t.GetFormat(), c.format);
        EXPECT_EQ(t.GetWidth(), c.width);
        EXPECT_EQ(t.GetHeight(), c.height);
        // Starting at -1 shows that GetFrameRate really writes the zeros expected for an unknown
        // mode.
        int32_t duration = -1, scale = -1;
        t.GetFrameRate(duration, scale);
        EXPECT_EQ(duration, c.duration);
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(t.IsInterlaced(), c.interlaced);
        EXPECT_EQ(t.Has3D(), c.flags == 2);
    }
}

TEST(BlackMagicMediaType, PixelFormatsMapToFrameFormats) {
    struct Case {
        uint32_t pixel;
        const char* stored;
        const char* source;
        int32_t format;
    };
    // `stored` is the GetPixelFormatName text and `source` the type's own format name; they can
    // differ, as V210 and "10-bit YUV" do. The 8-bit YUV format is not in this table because its
    // frame format also depends on the mode, which the test above varies.
    const Case cases[] = {
        {bmdFormat8BitARGB, "ARGB", "ARGB", VideoFrame::ARGB32},
        {bmdFormat8BitBGRA, "BGRA", "BGRA", VideoFrame::RGB32},
        {bmdFormat10BitRGB, "R210", "R210", 11},
        {bmdFormat10BitYUV, "V210", "10-bit YUV", VideoFrame::V210},
        {FourCC("abcd"), "UNKNOWN_PIXEL_FORMAT", "", VideoFrame::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const BlackMagicMediaType t(FourCC("ntsc"), c.pixel, 0);
        EXPECT_STREQ(BlackMagicMediaType::GetPixelFormatName(c.pixel), c.stored);
        EXPECT_EQ(t.GetSrcFormatName(), c.source);
        EXPECT_EQ(t.GetFormat(), c.format);
    }
}

TEST(BlackMagicMediaType, NamesReadBackExactlyOrFallBack) {
    // Every stored name finds its own code again: the bisection tables are sorted.
    for (int i = 0; i < BlackMagicMediaTypeBase::DisplayModeCount(); ++i) {
        // An entry out of order would be missed by the search and come back as the ntsc fallback,
        // so the failure message names the mode concerned.
        const uint32_t mode = BlackMagicMediaTypeBase::DisplayModeAt(i);
        EXPECT_EQ(
            BlackMagicMediaTypeBase::GetDisplayModeByName(BlackMagicMediaTypeBase::GetDisplayModeName(mode)),
            mode)
            << BlackMagicMediaTypeBase::GetDisplayModeName(mode);
    }
    // Adding or removing a mode has to be matched here.
    EXPECT_EQ(BlackMagicMediaTypeBase::DisplayModeCount(), 22);
    for (uint32_t pixel :
         {bmdFormat8BitARGB, bmdFormat8BitBGRA, bmdFormat10BitRGB, bmdFormat8BitYUV, bmdFormat10BitYUV})
        EXPECT_EQ(BlackMagicMediaType::GetPixelFormatByName(BlackMagicMediaType::GetPixelFormatName(pixel)),
                  pixel);

    // Codes have four characters, so "PAL" maps to "pal " with a trailing space. The match is
    // case-sensitive: "pal" is no stored name and falls back to ntsc.
    EXPECT_EQ(BlackMagicMediaTypeBase::GetDisplayModeByName("PAL"), FourCC("pal "));
    EXPECT_EQ(BlackMagicMediaTypeBase::GetDisplayModeByName("pal"), FourCC("ntsc"));
    EXPECT_EQ(BlackMagicMediaTypeBase::GetDisplayModeByName(""), FourCC("ntsc"));
    EXPECT_STREQ(BlackMagicMediaTypeBase::GetDisplayModeName(FourCC("zzzz")), "UNKNOWN_DISPLAY_MODE");
    EXPECT_EQ(BlackMagicMediaType::GetPixelFormatByName("YUV"), bmdFormat8BitYUV);
    // 3D is recognised next to other words, but writing the flags gives "3D" alone, so this text
    // does not come back unchanged.
    EXPECT_EQ(BlackMagicMediaType::GetVideoInputFlagsFromText("Default 3D"), 2u);
    EXPECT_EQ(BlackMagicMediaType::GetVideoInputFlagsFromText("Default"), 0u);
    EXPECT_STREQ(BlackMagicMediaType::GetVideoInputFlagsText(2), "3D");
    EXPECT_STREQ(BlackMagicMediaType::GetVideoInputFlagsText(0), "Default");
}

} // namespace
