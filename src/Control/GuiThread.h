#pragma once

// The GUI thread, as the application object notes it at start. Before that, no thread is the GUI
// thread.
void noteGuiThread();
bool isGuiThread();
int guiThreadNumber();
