#include "Control/GuiThread.h"

#include "Control/SystemUtils.h"

#include <atomic>

namespace {
std::atomic<int> g_guiThreadNumber{0};
}

void noteGuiThread() {
    g_guiThreadNumber.store(currentThreadNumber());
}

bool isGuiThread() {
    const int gui = g_guiThreadNumber.load();
    return gui != 0 && gui == currentThreadNumber();
}

int guiThreadNumber() {
    return g_guiThreadNumber.load();
}
