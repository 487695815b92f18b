#pragma once

#include "platform/screen/CursorImage.h"
#include "platform/screen/DesktopGrabberBase.h"

#include <atomic>
#include <vector>

// A reader over a desktop that exists only in memory, for tests without an X server: displays
// side by side painted with patternAt(), a virtual pointer and a pointer image. It can be told to
// fail, as a reader whose server went away does.
//
// The pointer and the failure switch may be changed from any thread while the clock thread reads.
class DesktopGrabberSimulated : public DesktopGrabberBase {
public:
    struct Display {
        int32_t x, y, width, height;
    };

    DesktopGrabberSimulated(bool recordCursor, const void* highlightBits, int32_t highlightWidth,
                            int32_t highlightHeight,
                            std::vector<Display> displays = {{0, 0, 1280, 1024}, {1280, 0, 1280, 720}});

    void GetDesktopData(void* dst, int32_t x, int32_t y, int32_t width, int32_t height) override;

    // The pixel the pattern puts at a global position covered by a display.
    static uint32_t patternAt(int32_t x, int32_t y);

    void setPointer(SPoint pointer);
    void setCursor(CursorImage cursor) { m_cursor = std::move(cursor); }
    void setFailing(bool failing) { m_failing = failing; }
    int reads() const { return m_reads.load(); }

private:
    bool covered(int64_t x, int64_t y) const;

    const std::vector<Display> m_displays;
    CursorImage m_cursor;
    std::atomic<int32_t> m_pointerX{0};
    std::atomic<int32_t> m_pointerY{0};
    std::atomic<bool> m_failing{false};
    std::atomic<int> m_reads{0};
};
