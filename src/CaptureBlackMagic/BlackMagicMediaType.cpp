/*
 * Builds a card's media type from its mode, pixel format and input flags, and translates formats
 * and flags to and from their stored texts. The constructor takes size and timing from the shared
 * mode table, then picks the frame format handed on to processing.
 */
#include "CaptureBlackMagic/BlackMagicMediaType.h"

#include "CaptureBlackMagic/DictionaryStatic.h"
#include "Control/VideoFrame.h"
#include "platform/cards/DeckLinkApi.h"

#include <cstring>

namespace {

// Sorted by stored name in byte order.
constexpr SDictionaryStaticItem<uint32_t> kPixelFormatsByName[] = {
    {"ARGB", bmdFormat8BitARGB}, {"BGRA", bmdFormat8BitBGRA}, {"R210", bmdFormat10BitRGB},
    {"UYVY", bmdFormat8BitYUV},  {"V210", bmdFormat10BitYUV},
};

// The VideoFrame format of the 10-bit RGB frames, which no processing stage names.
constexpr int32_t kFormatR210 = 11;

} // namespace

BlackMagicMediaType::BlackMagicMediaType(uint32_t displayMode, uint32_t pixelFormat, uint32_t inputFlags)
    : m_PixelFormat(pixelFormat), m_InputFlags(inputFlags) {
    m_DisplayMode = displayMode;
    // Has to run before the switch, which reads m_HDColorimetry, and before the 3D suffix is
    // added, since it overwrites m_Name.
    SyncDisplayMode();
    switch (pixelFormat) {
    case bmdFormat8BitARGB:
        m_SrcFormatName = "ARGB";
        m_Format = VideoFrame::ARGB32;
        break;
    case bmdFormat8BitYUV:
        m_SrcFormatName = "8-bit YUV";
        // Same bytes, different colorimetry: Hi50 is marked HD and gives HDYC, while 'pal ' gives
        // UYVY.
        m_Format = m_HDColorimetry ? VideoFrame::HDYC : VideoFrame::UYVY;
        break;
    case bmdFormat8BitBGRA:
        m_SrcFormatName = "BGRA";
        m_Format = VideoFrame::RGB32;
        break;
    case bmdFormat10BitRGB:
        m_SrcFormatName = "R210";
        m_Format = kFormatR210;
        break;
    case bmdFormat10BitYUV:
        m_SrcFormatName = "10-bit YUV";
        m_Format = VideoFrame::V210;
        break;
    // An unlisted pixel format leaves the source format name empty.
    default:
        m_Format = VideoFrame::None;
        break;
    }
    if (Has3D())
        m_Name += " (3D)";
}

// These are the stored names, not the ones GetSrcFormatName shows: bmdFormat8BitYUV is "UYVY" here
// and "8-bit YUV" there.
const char* BlackMagicMediaType::GetPixelFormatName(uint32_t format) {
    for (const auto& row : kPixelFormatsByName)
        if (row.value == format)
            return row.name;
    return "UNKNOWN_PIXEL_FORMAT";
}

uint32_t BlackMagicMediaType::GetPixelFormatByName(const char* name) {
    return GetDictionaryStaticValue(kPixelFormatsByName, int(std::size(kPixelFormatsByName)), name,
                                    bmdFormat8BitYUV);
}

const char* BlackMagicMediaType::GetVideoInputFlagsText(uint32_t flags) {
    return (flags & bmdVideoInputDualStream3D) ? "3D" : "Default";
}

// Reads back both texts that GetVideoInputFlagsText writes; a null text counts as the default.
uint32_t BlackMagicMediaType::GetVideoInputFlagsFromText(const char* text) {
    return text && std::strstr(text, "3D") ? bmdVideoInputDualStream3D : bmdVideoInputFlagDefault;
}
