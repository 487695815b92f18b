/*
 * Paints a made-up desktop pixel by pixel: covered positions get a colour computed from their
 * global coordinates, the rest opaque black, and the base class then draws pointer and highlight.
 * The pointer image is a plain member, unlike the atomic position, so setCursor must not overlap a
 * read.
 */
#include "platform/screen/DesktopGrabberSimulated.h"

#include <stdexcept>

DesktopGrabberSimulated::DesktopGrabberSimulated(bool recordCursor, const void* highlightBits,
                                                 int32_t highlightWidth, int32_t highlightHeight,
                                                 std::vector<Display> displays)
    : DesktopGrabberBase(recordCursor, highlightBits, highlightWidth, highlightHeight),
      m_displays(std::move(displays)) {}

uint32_t DesktopGrabberSimulated::patternAt(int32_t x, int32_t y) {
    // Red carries x, green y and blue their sum, each modulo 256: (300, 10) gives 0xFF2C0A36.
    return 0xFF000000u | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | uint32_t((x + y) & 0xFF);
}

void DesktopGrabberSimulated::setPointer(SPoint pointer) {
    m_pointerX = pointer.x;
    m_pointerY = pointer.y;
}

bool DesktopGrabberSimulated::covered(int64_t x, int64_t y) const {
    for (const Display& d : m_displays) {
        // Right and bottom edges are exclusive, so adjoining displays do not overlap.
        if (x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height)
            return true;
    }
    return false;
}

void DesktopGrabberSimulated::GetDesktopData(void* dst, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Counted before the failure check, so reads() includes calls that raise.
    ++m_reads;
    if (m_failing)
        throw std::runtime_error("simulated display went away");
    if (width <= 0 || height <= 0)
        return;
    auto* out = static_cast<uint32_t*>(dst);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t col = 0; col < width; ++col) {
            // 64 bits: a rectangle far out must not wrap around onto a display.
            const int64_t gx = int64_t(x) + col;
            const int64_t gy = int64_t(y) + row;
            out[size_t(row) * size_t(width) + size_t(col)] =
                covered(gx, gy) ? patternAt(int32_t(gx), int32_t(gy)) : 0xFF000000u;
        }
    }
    drawCursorOverlay(static_cast<uint8_t*>(dst), x, y, width, height, SPoint{m_pointerX, m_pointerY}, &m_cursor);
}
