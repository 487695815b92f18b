/*
 * Keeps the noted GUI thread's number in one atomic and, in debug builds, aborts on a broken
 * thread contract.
 */
#include "Control/GuiThread.h"

#include "Control/SystemUtils.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<int> g_guiThreadNumber{0};
}

void noteGuiThread() {
    g_guiThreadNumber.store(currentThreadNumber());
}

bool isGuiThread() {
    // One load serves both tests; 0 means no thread has been noted.
    const int gui = g_guiThreadNumber.load();
    return gui != 0 && gui == currentThreadNumber();
}

int guiThreadNumber() {
    return g_guiThreadNumber.load();
}

void assertOnGuiThread([[maybe_unused]] const char* where) {
#ifndef NDEBUG
    // The test for 0 lets calls before noteGuiThread pass, where isGuiThread alone would answer
    // false and abort.
    assertThreadContract(g_guiThreadNumber.load() == 0 || isGuiThread(), where);
#endif
}

void assertThreadContract([[maybe_unused]] bool onRightThread, [[maybe_unused]] const char* where) {
#ifndef NDEBUG
    if (onRightThread)
        return;
    std::fprintf(stderr, "thread contract broken: %s called on thread %d\n", where, currentThreadNumber());
    std::abort();
#endif
}
