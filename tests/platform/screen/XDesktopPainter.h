#pragma once

#include <cstdint>
#include <string>

struct _XDisplay;

// A client of the test's X server that paints a known desktop: the root filled with patternAt(),
// one solid window, a cursor of its own on the root, and the pointer moved with xdotool. The
// connection stays open while the painter lives, so what it made stays.
class XDesktopPainter {
public:
    static constexpr int32_t kWindowX = 200;
    static constexpr int32_t kWindowY = 150;
    static constexpr int32_t kWindowWidth = 100;
    static constexpr int32_t kWindowHeight = 80;
    static constexpr uint32_t kWindowColour = 0xFF2040;
    // The cursor: an 8 x 8 white square at the top-left of its 16 x 16 image, hot spot (2, 3).
    static constexpr int32_t kCursorSquare = 8;
    static constexpr int32_t kHotX = 2;
    static constexpr int32_t kHotY = 3;

    explicit XDesktopPainter(const std::string& display);
    ~XDesktopPainter();

    bool ok() const { return m_display != nullptr; }
    // The root's pixel at (x, y) without the X byte.
    static uint32_t patternAt(int32_t x, int32_t y);
    // What the screen shows at (x, y), X byte 0: the window or the root.
    static uint32_t screenAt(int32_t x, int32_t y);
    // Moves the pointer with xdotool; false when it did not arrive.
    bool movePointer(int32_t x, int32_t y);

private:
    _XDisplay* m_display = nullptr;
    std::string m_name;
};
