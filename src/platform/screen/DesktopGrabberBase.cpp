/*
 * Holds what the desktop readers share: the borrowed highlight, the choice of reader and the
 * drawing of pointer and highlight. A derived reader fills its buffer first and then calls
 * drawCursorOverlay, which turns global positions into ones relative to the rectangle. These may
 * be negative or past the far edge when an image hangs over the border.
 */
#include "platform/screen/DesktopGrabberBase.h"

#include "ImageProcessing/DirectDraw.h"
#include "platform/screen/CursorImage.h"
#include "platform/screen/DesktopGrabberX11.h"

// Without highlight pixels the size becomes 0 x 0, whatever was passed.
DesktopGrabberBase::DesktopGrabberBase(bool recordCursor, const void* highlightBits, int32_t highlightWidth,
                                       int32_t highlightHeight)
    : m_recordCursor(recordCursor), m_highlightBits(static_cast<const uint8_t*>(highlightBits)),
      m_highlightWidth(highlightBits ? highlightWidth : 0), m_highlightHeight(highlightBits ? highlightHeight : 0) {}

DesktopGrabberBase::~DesktopGrabberBase() = default;

void DesktopGrabberBase::GetDesktopData(void*, int32_t, int32_t, int32_t, int32_t) {}

std::unique_ptr<DesktopGrabberBase> DesktopGrabberBase::AllocateDesktopGrabber(bool recordCursor,
                                                                               const void* highlightBits,
                                                                               int32_t highlightWidth,
                                                                               int32_t highlightHeight) {
    return std::make_unique<DesktopGrabberX11>(recordCursor, highlightBits, highlightWidth, highlightHeight);
}

namespace {

// The picture position of an image placed at a global position; false when it lies so far off the
// rectangle that it cannot reach into it (and the difference would not fit an int).
bool placeInPicture(int64_t global, int32_t origin, int32_t& at) {
    const int64_t offset = global - origin;
    // The limit of 2^30 either way leaves room to add an image size to the position in 32 bits.
    if (offset < -(int64_t(1) << 30) || offset > (int64_t(1) << 30))
        return false;
    at = int32_t(offset);
    return true;
}

} // namespace

void DesktopGrabberBase::drawCursorOverlay(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                                           SPoint pointer, const CursorImage* cursor) const {
    const int rowBytes = 4 * width;
    int32_t left = 0;
    int32_t top = 0;
    // The hot spot, not the image's corner, must land on the pointer: pointer.x 500, hotX 4 and x
    // 100 give left 396.
    if (m_recordCursor && cursor && !cursor->empty() &&
        placeInPicture(int64_t(pointer.x) - cursor->hotX, x, left) &&
        placeInPicture(int64_t(pointer.y) - cursor->hotY, y, top)) {
        DrawImage_32_32premult(dst, width, height, rowBytes, reinterpret_cast<const uint8_t*>(cursor->pixels.data()),
                               cursor->width, cursor->height, 4 * cursor->width, left, top);
    }
    // A highlight 40 wide starts 20 pixels left of the pointer, leaving 19 columns right of it.
    if (hasHighlight() && placeInPicture(int64_t(pointer.x) - m_highlightWidth / 2, x, left) &&
        placeInPicture(int64_t(pointer.y) - m_highlightHeight / 2, y, top)) {
        DrawImage_32_32(dst, width, height, rowBytes, m_highlightBits, m_highlightWidth, m_highlightHeight,
                        4 * m_highlightWidth, left, top);
    }
}
