#pragma once

#include <cstdint>
#include <memory>

struct CursorImage;

// A screen position in global pixels: origin at the top-left corner of the main display, y down.
struct SPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Reads a rectangle of the desktop, once per frame tick, into a caller-owned buffer, with the
// pointer and an optional highlight around it drawn in.
//
// Buffer contract of GetDesktopData(dst, x, y, width, height): dst holds at least width x height x 4
// bytes; on return it holds the rectangle, given in global pixels, as 32-bit words 0xXXRRGGBB
// (bytes B, G, R, X), top row first, rows of exactly 4 x width bytes, the X byte 0xFF. Pixels no
// display covers are black (0xFF000000). Failures raise std::runtime_error with the reason.
//
// A reader is made at the start of the desktop source on the clock thread and is used and destroyed
// on that thread only. The highlight pixels are borrowed and must outlive the reader.
class DesktopGrabberBase {
public:
    // Non-premultiplied 32-bit pixels (alpha in the fourth byte) of the highlight, rows of
    // 4 x width bytes; null and 0 x 0 without one.
    DesktopGrabberBase(bool recordCursor, const void* highlightBits, int32_t highlightWidth,
                       int32_t highlightHeight);
    virtual ~DesktopGrabberBase();
    DesktopGrabberBase(const DesktopGrabberBase&) = delete;
    DesktopGrabberBase& operator=(const DesktopGrabberBase&) = delete;

    virtual void GetDesktopData(void* dst, int32_t x, int32_t y, int32_t width, int32_t height);

    // The reader of this machine: the X11 reader on $DISPLAY. Raises std::runtime_error when no
    // X server can be used.
    static std::unique_ptr<DesktopGrabberBase> AllocateDesktopGrabber(bool recordCursor, const void* highlightBits,
                                                                      int32_t highlightWidth,
                                                                      int32_t highlightHeight);

    bool recordsCursor() const { return m_recordCursor; }
    bool hasHighlight() const { return m_highlightBits && m_highlightWidth > 0 && m_highlightHeight > 0; }

protected:
    // Draws `cursor` (when recorded and not null) with its hot spot on `pointer`, then the highlight
    // centred on `pointer`, into the rectangle (x, y, width, height) held by dst.
    void drawCursorOverlay(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height, SPoint pointer,
                           const CursorImage* cursor) const;
    // True when the picture needs the pointer's position at all.
    bool wantsPointer() const { return m_recordCursor || hasHighlight(); }

    bool m_recordCursor;
    const uint8_t* m_highlightBits;
    int32_t m_highlightWidth;
    int32_t m_highlightHeight;
};
