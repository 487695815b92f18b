#pragma once

#include <cstddef>
#include <sys/types.h>

struct pollfd;

// The only way the video capture layer reaches the kernel: the product uses the system calls,
// tests a scripted driver. Each call answers as its system call does, errno included.
class VideoSyscalls {
public:
    virtual ~VideoSyscalls() = default;
    virtual int open(const char* path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual void* mmap(size_t length, int protection, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void* address, size_t length) = 0;
    virtual int poll(pollfd* fds, unsigned count, int timeoutMs) = 0;
    virtual ssize_t read(int fd, void* buffer, size_t count) = 0;

    // The system's own calls.
    static VideoSyscalls& system();
};
