#pragma once

#include "Control/RateLimitedLog.h"
#include "platform/screen/CursorImage.h"
#include "platform/screen/DesktopGrabberBase.h"

#include <memory>
#include <string>
#include <vector>

struct _XDisplay;
struct _XImage;
class XErrorTrap;

// The reader of an X server: its own Xlib connection, opened in the constructor (on the clock
// thread, at the start of the desktop source) and closed by the destructor.
//
// Displays are the RandR 1.5 monitors, or the root window as one display without them; the list is
// read again every kMonitorRefreshTicks reads. Pixels come from one MIT-SHM read per call of the
// rectangle's part inside the root, into a segment kept between calls and grown with the rectangle,
// then one pass per row that sets the X byte; XGetImage is used where MIT-SHM is missing or refused.
// The pointer image comes from XFixes, repacked once per cursor serial; without XFixes there is no
// pointer image and the position comes from XQueryPointer.
//
// The constructor raises std::runtime_error when no display can be opened or its root visual is
// not 24- or 32-bit TrueColor with 8-bit masks; GetDesktopData raises it when a read fails or the
// connection is lost. No X error or lost connection ends the program.
class DesktopGrabberX11 : public DesktopGrabberBase {
public:
    static constexpr int kMonitorRefreshTicks = 30;

    // displayName null: $DISPLAY.
    DesktopGrabberX11(bool recordCursor, const void* highlightBits, int32_t highlightWidth, int32_t highlightHeight,
                      const char* displayName = nullptr);
    ~DesktopGrabberX11() override;

    void GetDesktopData(void* dst, int32_t x, int32_t y, int32_t width, int32_t height) override;

    bool usesSharedMemory() const { return m_useShm; }
    // Reads with XGetImage from now on (benchmarks compare the two paths).
    void disableSharedMemory();

private:
    struct Rect {
        int32_t x, y, width, height;
    };

    void checkVisual();
    void readMonitors();
    void readRootSize();
    // Reads `part` (inside the root) into m_image; false when the server refused.
    bool readPixels(const Rect& part);
    bool prepareSharedImage(int32_t width, int32_t height);
    bool prepareFallbackImage(int32_t width, int32_t height);
    void releaseSharedImage();
    void releaseFallbackImage();
    void copyMonitors(uint32_t* dst, const Rect& rect, const Rect& part) const;
    // The pointer position and, when the cursor is recorded, its current image.
    SPoint readPointer();
    void fail(const std::string& what);

    _XDisplay* m_display = nullptr;
    std::unique_ptr<XErrorTrap> m_trap;
    unsigned long m_root = 0;
    void* m_visual = nullptr;
    int m_depth = 0;
    Rect m_rootRect{0, 0, 0, 0};
    std::vector<Rect> m_monitors;
    bool m_hasMonitors = false;
    int m_readsSinceMonitors = 0;

    bool m_useShm = false;
    struct SharedSegment;
    std::unique_ptr<SharedSegment> m_shm;
    _XImage* m_image = nullptr; // header over the segment, or the fallback image
    int32_t m_imageWidth = 0;
    int32_t m_imageHeight = 0;
    std::vector<uint8_t> m_fallbackPixels;

    RateLimitedLog m_readFailedLog;

    bool m_hasXFixes = false;
    CursorImage m_cursor;
    unsigned long m_cursorSerial = 0;
    bool m_cursorKnown = false;
};
