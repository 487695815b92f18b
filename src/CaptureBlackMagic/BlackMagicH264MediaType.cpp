/*
 * Keeps the audio correction in step with the display mode and the video connection. Either setter
 * stores its value and then looks the correction up again, so their order does not matter.
 */
#include "CaptureBlackMagic/BlackMagicH264MediaType.h"

#include "platform/cards/StreamingApi.h"

namespace {

// Corrections in milliseconds for one mode; hdmi applies to HDMI and other to the remaining
// connections.
struct CorrectionRow {
    uint32_t mode;
    double other;
    double hdmi;
};

constexpr CorrectionRow kCorrections[] = {
    {FourCC("23ps"), -17, 0},   {FourCC("2k23"), -17, 0},   {FourCC("nt23"), -17, 0},
    {FourCC("24ps"), 6, 0},     {FourCC("2k24"), 6, 0},     {FourCC("2k25"), -38, -54},
    {FourCC("Hi50"), -38, -54}, {FourCC("Hp25"), -38, -54}, {FourCC("pal "), -38, -54},
    {FourCC("palp"), -38, -54}, {FourCC("Hi59"), -44, -64}, {FourCC("Hp29"), -44, -64},
    {FourCC("ntsc"), -44, -64}, {FourCC("ntsp"), -44, -64}, {FourCC("Hi60"), 16, 6},
    {FourCC("Hp30"), 16, 6},    {FourCC("Hp50"), -25, -35}, {FourCC("hp50"), -25, -35},
    {FourCC("Hp59"), -24, -35}, {FourCC("hp59"), -24, -35}, {FourCC("Hp60"), -28, -38},
    {FourCC("hp60"), -28, -38},
};

} // namespace

BlackMagicH264MediaType::BlackMagicH264MediaType() {
    setDisplayMode(bmdModeUnknown);
}

// The code is stored first because both sync calls read it. Size is overwritten from the mode
// table, so a setSize has to come after this call.
void BlackMagicH264MediaType::setDisplayMode(uint32_t mode) {
    m_DisplayMode = mode;
    SyncDisplayMode();
    syncAudioCorrection();
}

void BlackMagicH264MediaType::setVideoConnection(int64_t connection) {
    m_VideoConnection = connection;
    syncAudioCorrection();
}

// 'pal ' gives -54 on HDMI and -38 elsewhere; a mode without a row gives 0, leaving audio times
// unchanged.
double BlackMagicH264MediaType::AudioCorrectionFor(uint32_t mode, int64_t connection) {
    for (const CorrectionRow& row : kCorrections)
        if (row.mode == mode)
            return connection == bmdVideoConnectionHDMI ? row.hdmi : row.other;
    return 0;
}
