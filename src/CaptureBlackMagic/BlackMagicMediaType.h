#pragma once

#include "CaptureBlackMagic/BlackMagicMediaTypeBase.h"

#include <cstdint>
#include <string>

// A DeckLink card's media type: a display mode, a pixel format and the input flags (2: the
// input carries a right-eye picture as well).
class BlackMagicMediaType : public BlackMagicMediaTypeBase {
public:
    BlackMagicMediaType(uint32_t displayMode, uint32_t pixelFormat, uint32_t inputFlags);

    std::string GetSrcFormatName() const override { return m_SrcFormatName; }
    int32_t GetFormat() const override { return m_Format; }
    bool Has3D() const override { return (m_InputFlags & 2) != 0; }

    uint32_t pixelFormat() const { return m_PixelFormat; }
    uint32_t inputFlags() const { return m_InputFlags; }

    static const char* GetPixelFormatName(uint32_t format);
    // '2vuy' for a name not in the table.
    static uint32_t GetPixelFormatByName(const char* name);
    static const char* GetVideoInputFlagsText(uint32_t flags);
    // 2 when the text holds "3D" anywhere, else 0.
    static uint32_t GetVideoInputFlagsFromText(const char* text);

private:
    uint32_t m_PixelFormat = 0;
    uint32_t m_InputFlags = 0;
    std::string m_SrcFormatName;
    int32_t m_Format = 0;
};
