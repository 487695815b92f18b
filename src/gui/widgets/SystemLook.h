#pragma once

#include <QPalette>

// The look of the windows the program does not skin itself: the file choosers, the camera's
// settings box, the tray menu, the separate preview, message boxes and tool tips. They keep the
// desktop's widgets, drawn with the Fusion style in the skins' dark colours, so they sit beside the
// skinned windows as one program. The skinned windows paint their own faces and set the colours
// they use, so the palette leaves their pixels as they were. GUI thread only.

// The skins' colours as a palette: the dialogs' face, dark fields, light text, the skins' blue.
QPalette systemLookPalette();

// Makes the palette and the Fusion style the application's. Call once, after the QApplication
// exists and before the first window is built.
void installSystemLook();
