#pragma once

// The program's top-level windows as a whole. GUI thread.

// Brings the program to the front: every visible top-level window is raised and the active one,
// or else the first visible one, gets the focus. Nothing when no window is visible.
void activateApplication();
// True while any of the program's top-level windows is shown (the tray icon is none).
bool anyWindowOpen();
// After a quit has hidden the windows: ends the event loop when none is left on screen. A hidden
// window does not count as closed for Qt, so hiding the last one never ends the loop by itself.
void endLoopWhenNoWindowOpen();
