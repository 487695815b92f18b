#pragma once

// The GUI thread, as the application object notes it at start. Before that, no thread is the GUI
// thread.
void noteGuiThread();
bool isGuiThread();
int guiThreadNumber();

// Debug builds check the thread contracts the headers state: each ends the program with a line
// on stderr naming `where` when the caller is on the wrong thread. Release builds check nothing.
// On the GUI thread, once one has been noted.
void assertOnGuiThread(const char* where);
// On the thread the condition names (`onRightThread` is what the caller worked out).
void assertThreadContract(bool onRightThread, const char* where);
