#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class VideoSyscalls;

// One user control of a capture node (brightness, white balance, power-line frequency ...).
struct V4l2Control {
    enum class Kind { Integer, Boolean, Menu, Button };
    uint32_t id = 0;
    Kind kind = Kind::Integer;
    std::string name;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    bool readOnly = false;
    std::vector<std::pair<int, std::string>> menu; // index and text, for menus
};

// The controls of an open capture node, read and written through the syscall seam. Kinds the
// dialog cannot show (64-bit, strings, compound controls) and disabled controls are left out;
// names are cut at their field and anything outside printable ASCII becomes '?'.
class V4l2Controls {
public:
    V4l2Controls(VideoSyscalls& calls, int fd) : m_calls(calls), m_fd(fd) {}

    std::vector<V4l2Control> list();
    // Sets the control; false (logged) when the driver refuses.
    bool set(uint32_t id, int value);
    bool get(uint32_t id, int& value);

private:
    int xioctl(unsigned long request, void* argument);

    VideoSyscalls& m_calls;
    int m_fd;
};
