/*
 * Forwards the interface's calls straight to the kernel through one stateless shared object,
 * leaving results and errno as the system call set them.
 */
#include "platform/videocapture/VideoSyscalls.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

class SystemVideoSyscalls final : public VideoSyscalls {
public:
    // O_CLOEXEC joins the caller's flags so that programs this process starts do not inherit the
    // device descriptor.
    int open(const char* path, int flags) override { return ::open(path, flags | O_CLOEXEC); }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void* argument) override { return ::ioctl(fd, request, argument); }
    void* mmap(size_t length, int protection, int flags, int fd, off_t offset) override {
        // The null address lets the kernel choose the place; failure is MAP_FAILED, not null.
        return ::mmap(nullptr, length, protection, flags, fd, offset);
    }
    int munmap(void* address, size_t length) override { return ::munmap(address, length); }
    int poll(pollfd* fds, unsigned count, int timeoutMs) override { return ::poll(fds, nfds_t(count), timeoutMs); }
    ssize_t read(int fd, void* buffer, size_t count) override { return ::read(fd, buffer, count); }
};

} // namespace

VideoSyscalls& VideoSyscalls::system() {
    static SystemVideoSyscalls calls;
    return calls;
}
