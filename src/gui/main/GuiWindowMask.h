#pragma once

// The windows named by ShowWindowsCmd: a window whose bit is set is shown, every other one is
// hidden. GetVisibleWindowsCmd answers the same bits but the corner and preview windows, with
// those of the boxes and hints shown (0x80 and above, which ShowWindowsCmd leaves alone).
enum GuiWindowMask : int {
    WAITING_WINDOW = 0x01,
    LOGIN_WINDOW = 0x02,
    MAIN_WINDOW = 0x04,
    CONTROL_BAR_WINDOW = 0x08,
    SETTINGS_WINDOW = 0x10,
    CORNER_WINDOWS = 0x20,
    PREVIEW_WINDOW = 0x40,
    MESSAGE_BOX_WINDOW = 0x80,
    UPDATE_BOX_WINDOW = 0x100,
    QUALITY_SUGGESTION_WINDOW = 0x200,
    MEMORY_SUGGESTION_WINDOW = 0x400,
};
