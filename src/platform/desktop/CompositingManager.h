#pragma once

#include <optional>

// Whether a compositing manager runs on the application's X screen: some client owns the
// "_NET_WM_CM_S<screen>" selection, which every compositing manager takes when it starts. Asks the
// server each time (two round trips), so a manager started or ended since is seen. Empty when the
// application does not run on X11 (Wayland always composites; offscreen has no desktop). GUI
// thread, after the QGuiApplication exists.
std::optional<bool> compositingManagerRunning();
