#pragma once

#include <cstddef>

// Every thread of the process gets an alternate signal stack of its own, so that a stack overflow
// on any thread still reaches the crash handler (which runs on that stack) and leaves its marker.
// The program's threads are started by many layers (its own thread class, std::thread, Qt), so
// thread creation itself is wrapped: pthread_create is defined in this library, hands the new
// thread a start routine that sets up the stack (unless one is already set) and removes it when
// the thread ends, and calls the next pthread_create of the process.
namespace thread_signal_stack {

constexpr std::size_t kSize = 64 * 1024;

// Gives the calling thread an alternate signal stack unless it has one; true when one is set.
bool ensureForThisThread();

} // namespace thread_signal_stack
