/*
 * Holds the table of display modes and answers lookups by code, stored name or probe index.
 * SyncDisplayMode copies the row for m_DisplayMode into the media type's fields, which is how the
 * derived types get their name, size and timing. A second table maps stored names back to codes,
 * so a new mode needs a row in both.
 */
#include "CaptureBlackMagic/BlackMagicMediaTypeBase.h"

#include "CaptureBlackMagic/DictionaryStatic.h"
#include "platform/cards/CardUnknown.h"

namespace {

// One mode. A frame lasts duration / scale seconds, so 1001 / 30000 is 29.97 frames per second.
// storedName is the key for lookups by name, and typeName is the one a media type shows. For the
// HD interlaced modes the first gives the frame rate and the second the field rate: "HD1080i@25"
// and "HD1080i 50" are the same row.
struct DisplayModeRow {
    uint32_t code;
    const char* storedName;
    const char* typeName;
    int32_t width;
    int32_t height;
    int32_t duration;
    int32_t scale;
    bool interlaced;
    bool hd;
};

// In the order a card is probed for them.
constexpr DisplayModeRow kDisplayModes[] = {
    {FourCC("ntsc"), "NTSC", "NTSC", 720, 486, 1001, 30000, true, false},
    {FourCC("nt23"), "NTSC@23.98", "NTSC 23.98", 720, 486, 1001, 24000, true, false},
    {FourCC("pal "), "PAL", "PAL", 720, 576, 1000, 25000, true, false},
    {FourCC("ntsp"), "NTSCp", "NTSCp", 720, 486, 1001, 30000, false, false},
    {FourCC("palp"), "PALp", "PALp", 720, 576, 1000, 25000, false, false},
    {FourCC("Hi50"), "HD1080i@25", "HD1080i 50", 1920, 1080, 1000, 25000, true, true},
    {FourCC("Hi59"), "HD1080i@29.97", "HD1080i 59.94", 1920, 1080, 1001, 30000, true, true},
    {FourCC("Hi60"), "HD1080i@30", "HD1080i 60", 1920, 1080, 1000, 30000, true, true},
    {FourCC("23ps"), "HD1080p@23.98", "HD1080p 23.98", 1920, 1080, 1001, 24000, false, true},
    {FourCC("24ps"), "HD1080p@24", "HD1080p 24", 1920, 1080, 1000, 24000, false, true},
    {FourCC("Hp25"), "HD1080p@25", "HD1080p 25", 1920, 1080, 1000, 25000, false, true},
    {FourCC("Hp29"), "HD1080p@29.97", "HD1080p 29.97", 1920, 1080, 1001, 30000, false, true},
    {FourCC("Hp30"), "HD1080p@30", "HD1080p 30", 1920, 1080, 1000, 30000, false, true},
    {FourCC("Hp50"), "HD1080p@50", "HD1080p 50", 1920, 1080, 1000, 50000, false, true},
    {FourCC("Hp59"), "HD1080p@59.94", "HD1080p 59.94", 1920, 1080, 1001, 60000, false, true},
    {FourCC("Hp60"), "HD1080p@60", "HD1080p 60", 1920, 1080, 1000, 60000, false, true},
    {FourCC("hp50"), "HD720p@50", "HD720p 50", 1280, 720, 1000, 50000, false, true},
    {FourCC("hp59"), "HD720p@59.94", "HD720p 59.94", 1280, 720, 1001, 60000, false, true},
    {FourCC("hp60"), "HD720p@60", "HD720p 60", 1280, 720, 1000, 60000, false, true},
    {FourCC("2k23"), "HD2K@23.98", "HD2K 23.98", 2048, 1556, 1001, 24000, true, true},
    {FourCC("2k24"), "HD2K@24", "HD2K 24", 2048, 1556, 1000, 24000, true, true},
    {FourCC("2k25"), "HD2K@25", "HD2K 25", 2048, 1556, 1000, 25000, true, true},
};
// Stands in for codes without a row. Its size, duration and scale are 0, so code that divides by
// the time scale has to test it first.
constexpr DisplayModeRow kUnknownMode = {0, "UNKNOWN_DISPLAY_MODE", "No Signal", 0, 0, 0, 0, false, false};

// Sorted by stored name in byte order.
constexpr SDictionaryStaticItem<uint32_t> kModesByName[] = {
    {"HD1080i@25", FourCC("Hi50")},    {"HD1080i@29.97", FourCC("Hi59")}, {"HD1080i@30", FourCC("Hi60")},
    {"HD1080p@23.98", FourCC("23ps")}, {"HD1080p@24", FourCC("24ps")},    {"HD1080p@25", FourCC("Hp25")},
    {"HD1080p@29.97", FourCC("Hp29")}, {"HD1080p@30", FourCC("Hp30")},    {"HD1080p@50", FourCC("Hp50")},
    {"HD1080p@59.94", FourCC("Hp59")}, {"HD1080p@60", FourCC("Hp60")},    {"HD2K@23.98", FourCC("2k23")},
    {"HD2K@24", FourCC("2k24")},       {"HD2K@25", FourCC("2k25")},       {"HD720p@50", FourCC("hp50")},
    {"HD720p@59.94", FourCC("hp59")},  {"HD720p@60", FourCC("hp60")},     {"NTSC", FourCC("ntsc")},
    {"NTSC@23.98", FourCC("nt23")},    {"NTSCp", FourCC("ntsp")},         {"PAL", FourCC("pal ")},
    {"PALp", FourCC("palp")},
};

// Searches by code and falls back to kUnknownMode, so callers need no null check. The reference
// points into constant tables and stays valid for the whole run.
const DisplayModeRow& rowOf(uint32_t mode) {
    for (const DisplayModeRow& row : kDisplayModes)
        if (row.code == mode)
            return row;
    return kUnknownMode;
}

} // namespace

const char* BlackMagicMediaTypeBase::GetDisplayModeName(uint32_t mode) {
    return rowOf(mode).storedName;
}

// The fallback means an unknown mode does not survive a round trip: it is written as
// "UNKNOWN_DISPLAY_MODE" and read back as 'ntsc'.
uint32_t BlackMagicMediaTypeBase::GetDisplayModeByName(const char* name) {
    return GetDictionaryStaticValue(kModesByName, int(std::size(kModesByName)), name, FourCC("ntsc"));
}

int BlackMagicMediaTypeBase::DisplayModeCount() {
    return int(std::size(kDisplayModes));
}

// Valid indexes run from 0 to DisplayModeCount() - 1, here 0 to 21. Others give 0, a code that no
// row in the table uses.
uint32_t BlackMagicMediaTypeBase::DisplayModeAt(int index) {
    return index >= 0 && index < DisplayModeCount() ? kDisplayModes[index].code : 0;
}

// Replaces each field taken from the row, including the name and size. Anything a derived class
// adds, such as a name suffix or its own size, has to be applied again afterwards.
void BlackMagicMediaTypeBase::SyncDisplayMode() {
    const DisplayModeRow& row = rowOf(m_DisplayMode);
    m_Name = row.typeName;
    m_Width = row.width;
    m_Height = row.height;
    m_HDColorimetry = row.hd;
    m_FrameDuration = row.duration;
    m_TimeScale = row.scale;
    m_Interlaced = row.interlaced;
}
