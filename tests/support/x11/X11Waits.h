#pragma once

#include <functional>

class QWidget;

// Runs the event loop until `done` answers true or the bound passes; answers `done` at the end.
bool pumpUntil(const std::function<bool()>& done, int boundMs = 15000);
// Runs the event loop for the whole time, for what has no event to wait on (the server's own
// drawing, a pointer the window manager has not yet reported).
void pumpFor(int ms);
// The window is mapped and the server has exposed it.
bool isExposed(const QWidget& window);
// Shows the window and waits until the server exposes it.
bool showExposed(QWidget& window);
