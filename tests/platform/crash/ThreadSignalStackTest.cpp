#include "platform/crash/ThreadSignalStack.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

bool hasAlternateStack() {
    stack_t current{};
    return ::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

} // namespace

// A thread started the ordinary way (std::thread, as the program's own thread class and Qt do)
// runs with an alternate signal stack, and ends without leaving it mapped for the next thread.
TEST(ThreadSignalStack, EveryNewThreadHasOne) {
    for (int round = 0; round < 3; ++round) {
        bool has = false;
        std::thread([&has] { has = hasAlternateStack(); }).join();
        EXPECT_TRUE(has) << "round " << round;
    }
    EXPECT_TRUE(thread_signal_stack::ensureForThisThread());
    EXPECT_TRUE(hasAlternateStack());
}
