#include "platform/crash/ThreadSignalStack.h"

#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <sys/mman.h>

namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct StartRequest {
    void* (*routine)(void*);
    void* argument;
};

// The stack this thread mapped for itself, taken down when the thread ends.
struct OwnStack {
    void* memory = nullptr;
    stack_t previous{};
};

void* mapStack() {
    void* memory = ::mmap(nullptr, thread_signal_stack::kSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

bool installOwn(OwnStack& own) {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return false; // one is set already (a sanitizer's, or the thread's own)
    own.memory = mapStack();
    if (!own.memory)
        return false;
    stack_t stack{};
    stack.ss_sp = own.memory;
    stack.ss_size = thread_signal_stack::kSize;
    if (::sigaltstack(&stack, &own.previous) != 0) {
        ::munmap(own.memory, thread_signal_stack::kSize);
        own.memory = nullptr;
        return false;
    }
    return true;
}

void removeOwn(void* data) {
    OwnStack& own = *static_cast<OwnStack*>(data);
    if (!own.memory)
        return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(own.memory, thread_signal_stack::kSize);
    own.memory = nullptr;
}

void* startWithSignalStack(void* data) {
    const StartRequest request = *static_cast<StartRequest*>(data);
    delete static_cast<StartRequest*>(data);
    OwnStack own;
    installOwn(own);
    void* result = nullptr;
    // Runs also when the thread leaves through pthread_exit or cancellation.
    pthread_cleanup_push(removeOwn, &own);
    result = request.routine(request.argument);
    pthread_cleanup_pop(1);
    return result;
}

// A sanitizer's runtime wraps pthread_create too, and only knows the threads that pass through its
// wrapper: its leak check scans just their stacks. Linked into the program itself (clang's static
// runtime), its wrapper is shadowed by this one and RTLD_NEXT skips it for the C library's, so it
// is asked for by its own name first.
CreateFunction nextCreate() {
    static const CreateFunction next = [] {
        if (void* sanitizer = ::dlsym(RTLD_DEFAULT, "__interceptor_pthread_create"))
            return reinterpret_cast<CreateFunction>(sanitizer);
        return reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
    }();
    return next;
}

} // namespace

bool thread_signal_stack::ensureForThisThread() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return true;
    OwnStack own; // kept for the thread's life: the first thread's stack lives as long as the process
    return installOwn(own);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) noexcept {
    const CreateFunction next = nextCreate();
    if (!next)
        return EAGAIN;
    auto* request = new (std::nothrow) StartRequest{routine, argument};
    if (!request)
        return next(thread, attributes, routine, argument);
    const int result = next(thread, attributes, startWithSignalStack, request);
    if (result != 0)
        delete request;
    return result;
}
