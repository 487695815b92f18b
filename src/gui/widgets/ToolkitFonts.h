#pragma once

// Registers the compiled-in skins and fonts: Liberation Sans stands in for every "Arial" the
// widgets ask for, and the seven-segment face for "DS-Digital". Call once, after the
// QGuiApplication exists and before the first widget is built; later calls do nothing. Answers the
// application-font id of the seven-segment face (-1 when it could not be added).
int installToolkitFonts();
