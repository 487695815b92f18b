#pragma once

#include "capture/MediaTypeBase.h"

#include <cstdint>
#include <string>

// A card display mode as a media type: name, size, frame timing, scan and colorimetry. Shared by
// the DeckLink cards and the streaming boxes; a derived class sets m_DisplayMode and calls
// SyncDisplayMode whenever the mode changes.
class BlackMagicMediaTypeBase : public MediaTypeBase {
public:
    std::string GetName() const override { return m_Name; }
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    void GetFrameRate(int32_t& frameDuration, int32_t& timeScale) const override {
        frameDuration = m_FrameDuration;
        timeScale = m_TimeScale;
    }
    bool IsInterlaced() const override { return m_Interlaced; }

    uint32_t displayMode() const { return m_DisplayMode; }
    bool hdColorimetry() const { return m_HDColorimetry; }

    // The stored name of a mode code ("UNKNOWN_DISPLAY_MODE" for a code not in the table).
    static const char* GetDisplayModeName(uint32_t mode);
    // The code of a stored name; 'ntsc' for a name not in the table.
    static uint32_t GetDisplayModeByName(const char* name);
    // The modes in the order a card is probed for them.
    static int DisplayModeCount();
    static uint32_t DisplayModeAt(int index);

protected:
    void SyncDisplayMode();

    uint32_t m_DisplayMode = 0;
    std::string m_Name;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_FrameDuration = 0;
    int32_t m_TimeScale = 0;
    bool m_Interlaced = false;
    bool m_HDColorimetry = false;
};
