#pragma once

// The windows named by ShowWindowsCmd: a window whose bit is set is shown, every other one is
// hidden. GetVisibleWindowsCmd answers the same bits, with those of the boxes and hints shown.
enum GuiWindowMask : int {
    WAITING_WINDOW = 0x01,
    LOGIN_WINDOW = 0x02,
    MAIN_WINDOW = 0x04,
    CONTROL_BAR_WINDOW = 0x08,
    PREFERENCES_WINDOW = 0x10,
    CORNER_WINDOWS = 0x20,
    PREVIEW_WINDOW = 0x40,
    MESSAGE_BOX_WINDOW = 0x80,
    QUALITY_SUGGESTION_WINDOW = 0x200,
    MEMORY_SUGGESTION_WINDOW = 0x400,
};
