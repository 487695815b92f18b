#pragma once

#include <span>

class QWidget;
class SettingsWindow;

// The catalogue of the preferences window's controls: one row per control, in creation order (which
// is also the stacking order and the order of the page lists). The window's builders walk it; the
// tests read it back. A row names the window member the control is kept in.
enum class ControlKind { Label, Button, Edit, HotKeyEdit, LineEdit, CheckBox, Slider, ComboBox };

// How a control looks, where the kind alone does not say it.
enum class ControlSkin {
    Plain,
    LabelWhite,
    LabelGrey,
    PageButton,
    CloseButton,
    AboutButton,
    BlueButton,
    GreenButton,
    RedButton,
    MixerButton,
    Digits,      // an Edit taking digits only
    DigitsMinus, // an Edit taking digits and a minus sign
    Editable,    // an editable drop-down list
    Languages,   // a drop-down list of the language table's names
};

// Where a control goes; At uses x, y, width and height (a zero width or height keeps the
// control's own size in that direction).
enum class ControlPlacement {
    At,
    ClosePos,          // at buttonClosePos(), own size
    AboutPos,          // at buttonAboutPos(), own size
    AfterSettings,     // x = x + the width of btnVideoSettings, its size
    RightOfPrevious,   // 10 pixels right of the button built before it, own height
    MixerHeight,       // the height of btnRemoveBackground
    AfterPage6Text,    // x = the width of the page-6 row text + 50, then fitted to its items
};

// Which translation a caption, tooltip or item list goes through.
enum class ControlText { Window, None, Global };

struct ControlSpec {
    const char* name = nullptr;
    void (*bind)(SettingsWindow&, QWidget*) = nullptr;
    QWidget* (*control)(const SettingsWindow&) = nullptr;
    ControlKind kind = ControlKind::Label;
    ControlSkin skin = ControlSkin::Plain;
    const char* caption = nullptr;
    ControlText captionText = ControlText::Window;
    const char* tooltip = nullptr;
    ControlText tooltipText = ControlText::Window;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    ControlPlacement placement = ControlPlacement::At;
    // 1 to 6: the page list; 0: in no list and shown on every page; -1: never shown.
    int page = 0;
    int maxLength = 0;   // editable text; 0 when not limited
    int maxVisible = 16; // drop-down lists: items shown at once
    std::span<const char* const> items = {};
    ControlText itemText = ControlText::Window;
    bool itemData = false; // the items carry the data 1, 2, 3...
    const char* icon = nullptr;
};

std::span<const ControlSpec> settingsControls();
