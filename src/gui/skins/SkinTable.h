#pragma once

#include <QRgb>

#include <span>

// The skin images of the widget set. Each row names one compiled-in image (the path under
// ":/res/transp/"), its size, how it is painted and the colours it is painted with. skingen paints
// every row and writes the PNGs and the resource file that names them; the program reads them back
// through the resources, so this table is the one place a skin's size is decided.
enum class SkinKind {
    WindowBackground, // nine-sliced dialog face: 28 px soft shadow, caption, body and button panel
    Logo,
    Edit,        // sunken field, 2 px dark at the top and left, 1 px light at the bottom and right
    Button,      // rounded face with a 1 px rim, everything that must not stretch within 6 px
    CloseCross,  // round close button with a cross
    WarningIcon, // triangle with an exclamation mark
    WaitingFace, // the whole face of the waiting window, with the progress bar's track
    ProgressBar, // the full bar, cut to the progress when shown
    WindowIcon,
    CertifiedMark, // badge with a tick at its left; the word is drawn on it at run time
    CheckBoxOff,   // square tick box with a 1 px rim
    CheckBoxOn,    // the same box with a tick in the accent colour
    MeterBar,      // level meter bar or tick: fill at the empty end, accent at the full end
    RoundButton,   // disc with a rim and an inner ring, lit from the top
    Star,          // five-pointed star on a small disc (fill 0 draws no disc)
    MinimizeBar    // round window button with a bar
};

struct SkinRow {
    const char* path; // below ":/res/transp/", e.g. "button/button_h.png"
    int width;
    int height;
    SkinKind kind;
    QRgb fill;   // main colour of the face
    QRgb accent; // rims, glyphs and highlights
};

std::span<const SkinRow> skinTable();
