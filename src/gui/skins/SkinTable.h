#pragma once

#include <QRgb>

#include <span>

// The skin images of the widget set. Each row names one compiled-in image (the path under
// ":/res/transp/"), its size, how it is painted and the colours it is painted with. skingen paints
// every row and writes the PNGs and the resource file that names them; the program reads them back
// through the resources, so this table is the one place a skin's size is decided.
enum class SkinKind {
    WindowBackground, // nine-sliced dialog face: 28 px soft shadow, caption, body and button panel
    Logo,        // the icon and the product's name set in the word-mark face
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
    MinimizeBar,   // round window button with a bar
    InfoButton,    // round window button with an "i"
    MixerButton,   // button face with three faders in the glyph colour
    UpButton,      // button face with a triangle pointing up in the glyph colour
    DownButton,    // the same pointing down
    ComboFace,     // button face with a drop-down chevron right of a separator, 27 px from the right
    ScrollUp,      // scroll bar arrows, track and handle: drawn across the middle 15 columns at most, so
    ScrollDown,    // a narrower bar that shows the middle of the picture shows all of it; the track and
    ScrollTrack,   // the handle repeat row for row, as the bar cuts and tiles them to any length
    ScrollHandle,
    PlusIcon,      // plus sign in the accent colour
    ArrowIcon      // arrow pointing right in the accent colour
};

struct SkinRow {
    const char* path; // below ":/res/transp/", e.g. "button/button_h.png"
    int width;
    int height;
    SkinKind kind;
    QRgb fill;   // main colour of the face
    QRgb accent; // rims, glyphs and highlights
    QRgb glyph = 0xFFD6DAE0; // the picture on a button face (arrows, chevrons, faders)
};

std::span<const SkinRow> skinTable();
