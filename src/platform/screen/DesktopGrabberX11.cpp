/*
 * Copies a rectangle of an X screen into the caller's 32-bit picture. The constructor opens the
 * connection, checks the pixel layout and lists the monitors; GetDesktopData then clips to the
 * root, reads that part into m_image, copies it monitor by monitor and draws the pointer last. Two
 * read paths share m_image, and m_useShm tells whose it is: a header over the shared segment while
 * set, an image over m_fallbackPixels otherwise. The flag therefore changes after the old image is
 * released. A refusal of shared memory clears it for good, and the same frame goes on with the
 * other path.
 */
#include "platform/screen/DesktopGrabberX11.h"

#include "Control/DebugLog.h"
#include "platform/screen/XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <immintrin.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// bytes is set once both this process and the server have attached, so zero tells
// releaseSharedImage that there is nothing to detach.
struct DesktopGrabberX11::SharedSegment {
    XShmSegmentInfo info{};
    size_t bytes = 0;
};

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
// Pictures of this size or more are written past the caches.
constexpr size_t kStreamedPictureBytes = size_t(16) << 20;

// Serves the free functions here, since Rect is private to the class.
struct Span {
    int32_t x, y, width, height;
    bool empty() const { return width <= 0 || height <= 0; }
};

// One row of screen pixels into the frame with the X byte set; SSE2 is part of every x86-64.
void copyRowOpaqueSse2(uint32_t* out, const uint32_t* src, int32_t count) {
    const __m128i opaque = _mm_set1_epi32(int32_t(kOpaque));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // Unaligned loads and stores, because a row may start at any pixel of the screen and of
        // the picture.
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(pixels, opaque));
    }
    for (; i < count; ++i)
        out[i] = src[i] | kOpaque;
}

// The same eight pixels at a time, on processors with AVX2: the pass then runs at the speed of a
// plain memory copy (about 8 % faster at 1080p than the SSE2 one).
__attribute__((target("avx2"))) void copyRowOpaqueAvx2(uint32_t* out, const uint32_t* src, int32_t count) {
    // Must be reached through rowCopy(): a processor without AVX2 would stop on these
    // instructions.
    const __m256i opaque = _mm256_set1_epi32(int32_t(kOpaque));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(pixels, opaque));
    }
    for (; i < count; ++i)
        out[i] = src[i] | kOpaque;
}

using RowCopy = void (*)(uint32_t*, const uint32_t*, int32_t);

// Chosen once for the processor the program runs on.
RowCopy rowCopy() {
    static const RowCopy chosen = __builtin_cpu_supports("avx2") ? copyRowOpaqueAvx2 : copyRowOpaqueSse2;
    return chosen;
}

// The same with stores that bypass the caches, for pictures too big to stay in them: the stores
// need not read the destination lines first. The caller fences after the last row.
void streamRowOpaque(uint32_t* out, const uint32_t* src, int32_t count) {
    int32_t i = 0;
    // Streaming stores need a 16-byte aligned destination, so the first pixels go singly until one
    // is reached: an address ending in 8 takes two of them. The source may stay unaligned.
    for (; i < count && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0; ++i)
        out[i] = src[i] | kOpaque;
    const __m128i opaque = _mm_set1_epi32(int32_t(kOpaque));
    for (; i + 4 <= count; i += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(pixels, opaque));
    }
    for (; i < count; ++i)
        out[i] = src[i] | kOpaque;
}

Span intersect(int32_t ax, int32_t ay, int32_t aw, int32_t ah, int32_t bx, int32_t by, int32_t bw, int32_t bh) {
    // 64 bits: a rectangle far out must not wrap around.
    const int64_t left = std::max<int64_t>(ax, bx);
    const int64_t top = std::max<int64_t>(ay, by);
    const int64_t right = std::min<int64_t>(int64_t(ax) + aw, int64_t(bx) + bw);
    const int64_t bottom = std::min<int64_t>(int64_t(ay) + ah, int64_t(by) + bh);
    // Rectangles that merely touch count as empty. For x, -100 with width 400 against 0 with width
    // 1920 gives 0 with width 300.
    if (right <= left || bottom <= top)
        return {0, 0, 0, 0};
    return {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

} // namespace

DesktopGrabberX11::DesktopGrabberX11(bool recordCursor, const void* highlightBits, int32_t highlightWidth,
                                     int32_t highlightHeight, const char* displayName)
    : DesktopGrabberBase(recordCursor, highlightBits, highlightWidth, highlightHeight) {
    const char* name = displayName ? displayName : std::getenv("DISPLAY");
    if (!name || !*name)
        throw std::runtime_error("no X display: DISPLAY is not set");
    m_display = XOpenDisplay(name);
    if (!m_display)
        throw std::runtime_error(std::string("cannot open X display \"") + name + "\"");
    m_trap = std::make_unique<XErrorTrap>(m_display);
    m_root = DefaultRootWindow(m_display);
    // The destructor does not run when a constructor throws, so the connection is closed here by
    // hand. The trap goes first, while the display it was given is still open.
    try {
        checkVisual();
    } catch (...) {
        m_trap.reset();
        XCloseDisplay(m_display);
        m_display = nullptr;
        throw;
    }
    // The root size comes first because readMonitors falls back to it.
    readRootSize();
    readMonitors();

    // This tells just that the extension exists. Whether the server can attach to our memory shows
    // at the first read, in prepareSharedImage.
    m_useShm = XShmQueryExtension(m_display);
    if (!m_useShm)
        DebugLog("DesktopGrabberX11: the X server has no MIT-SHM, reading with XGetImage");
    m_shm = std::make_unique<SharedSegment>();

    int eventBase = 0;
    int errorBase = 0;
    m_hasXFixes = XFixesQueryExtension(m_display, &eventBase, &errorBase);
    if (!m_hasXFixes)
        DebugLog("DesktopGrabberX11: the X server has no XFixes, the pointer is not drawn");
    DebugLog("DesktopGrabberX11: reading \"%s\", root %dx%d, %d monitors", name, m_rootRect.width,
             m_rootRect.height, int(m_monitors.size()));
}

DesktopGrabberX11::~DesktopGrabberX11() {
    if (!m_display)
        return;
    // Each release checks m_useShm, so just one of the two destroys m_image. Both must run before
    // the connection closes, as the shared one may still send a detach request.
    releaseSharedImage();
    releaseFallbackImage();
    m_trap.reset();
    XCloseDisplay(m_display);
}

// Establishes what the row copies rely on: a screen pixel is a little-endian 32-bit word
// 0x..RRGGBB, so setting the top byte is the whole conversion.
void DesktopGrabberX11::checkVisual() {
    const int screen = DefaultScreen(m_display);
    Visual* visual = DefaultVisual(m_display, screen);
    m_depth = DefaultDepth(m_display, screen);
    m_visual = visual;
    const bool trueColor = visual && visual->c_class == TrueColor;
    const bool masks = visual && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                       visual->blue_mask == 0xFF;
    int formats = 0;
    int bitsPerPixel = 0;
    // The depth does not tell how pixels are stored: a server may pack depth 24 into three bytes.
    // The pixmap format of the same depth gives the real size.
    if (XPixmapFormatValues* list = XListPixmapFormats(m_display, &formats)) {
        for (int i = 0; i < formats; ++i) {
            if (list[i].depth == m_depth)
                bitsPerPixel = list[i].bits_per_pixel;
        }
        XFree(list);
    }
    if (!trueColor || !masks || (m_depth != 24 && m_depth != 32) || bitsPerPixel != 32 ||
        ImageByteOrder(m_display) != LSBFirst) {
        DebugLog("DesktopGrabberX11: root visual of depth %d, %d bits per pixel, masks %x/%x/%x is not 8-bit "
                 "TrueColor; the desktop is not read",
                 m_depth, bitsPerPixel, unsigned(visual ? visual->red_mask : 0),
                 unsigned(visual ? visual->green_mask : 0), unsigned(visual ? visual->blue_mask : 0));
        throw std::runtime_error("the X server's root visual is not 24- or 32-bit TrueColor");
    }
}

void DesktopGrabberX11::readRootSize() {
    const int screen = DefaultScreen(m_display);
    m_rootRect = {0, 0, DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)};
}

void DesktopGrabberX11::readMonitors() {
    m_readsSinceMonitors = 0;
    m_monitors.clear();
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // XRRGetMonitors came with RandR 1.5, so older servers skip it. True asks for active monitors
    // only.
    if (XRRQueryExtension(m_display, &eventBase, &errorBase) && XRRQueryVersion(m_display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        if (XRRMonitorInfo* monitors = XRRGetMonitors(m_display, m_root, True, &count)) {
            for (int i = 0; i < count; ++i)
                m_monitors.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
            XRRFreeMonitors(monitors);
        }
    }
    // Keeps the list from being empty, so copyMonitors has at least one area to copy.
    if (m_monitors.empty())
        m_monitors.push_back(m_rootRect);
}

void DesktopGrabberX11::disableSharedMemory() {
    // The release must come before the flag is cleared. In the other order m_image would survive
    // over a detached segment and be taken for a fallback image.
    releaseSharedImage();
    m_useShm = false;
}

// Does not return: both ways out raise. A lost connection replaces the given reason, since it
// explains the failure better.
void DesktopGrabberX11::fail(const std::string& what) {
    if (m_trap->connectionLost())
        throw std::runtime_error("the connection to the X server was lost");
    throw std::runtime_error(what);
}

void DesktopGrabberX11::GetDesktopData(void* dst, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (m_trap->connectionLost())
        fail("X connection lost");
    if (width <= 0 || height <= 0)
        return;
    // readMonitors resets the counter, so the 30th read after any look at the layout looks again,
    // including a look caused by a failed read.
    if (++m_readsSinceMonitors >= kMonitorRefreshTicks) {
        readRootSize();
        readMonitors();
    }
    auto* out = static_cast<uint32_t*>(dst);
    const Rect rect{x, y, width, height};
    const Span inside = intersect(x, y, width, height, m_rootRect.x, m_rootRect.y, m_rootRect.width,
                                  m_rootRect.height);
    const Rect part{inside.x, inside.y, inside.width, inside.height};

    // A rectangle held by one monitor inside the root is fully overwritten by copyMonitors, so
    // blackening it first would be wasted work. One that spans two monitors is blackened even if
    // they cover it together.
    bool whole = false;
    for (const Rect& m : m_monitors) {
        whole = whole || (x >= m.x && y >= m.y && int64_t(x) + width <= int64_t(m.x) + m.width &&
                          int64_t(y) + height <= int64_t(m.y) + m.height);
    }
    if (!whole)
        std::fill(out, out + size_t(width) * size_t(height), kOpaque);
    // The server refuses a read that reaches outside the root, so just the inner part is
    // requested. With nothing inside, the picture stays as filled.
    if (!inside.empty()) {
        if (!readPixels(part))
            fail("reading the screen failed");
        copyMonitors(out, rect, part);
    }
    // Saves a round trip to the server when neither pointer nor highlight is drawn.
    if (!wantsPointer())
        return;
    const SPoint pointer = readPointer();
    // The pointer request may be the one that finds the connection gone; its position would then
    // mean nothing.
    if (m_trap->connectionLost())
        fail("X connection lost");
    // Without a known image the cursor is null, and a highlight can still be drawn.
    drawCursorOverlay(static_cast<uint8_t*>(dst), x, y, width, height, pointer, m_cursorKnown ? &m_cursor : nullptr);
}

bool DesktopGrabberX11::readPixels(const Rect& part) {
    // When preparation fails it has cleared m_useShm, so this call falls through to the other path
    // and the frame is not lost.
    if (m_useShm && prepareSharedImage(part.width, part.height)) {
        m_trap->takeError();
        if (XShmGetImage(m_display, m_root, m_image, part.x, part.y, AllPlanes))
            return true;
        if (m_trap->connectionLost())
            return false;
        // Most likely the root shrank since the last look: read the layout again for the next frame.
        m_readFailedLog.log("DesktopGrabberX11: XShmGetImage of %dx%d at (%d, %d) failed (X error %d)", part.width,
                            part.height, part.x, part.y, m_trap->takeError());
        readRootSize();
        readMonitors();
        return false;
    }
    if (!prepareFallbackImage(part.width, part.height))
        return false;
    // Drops an error left by an earlier request, which would otherwise be counted against this
    // read.
    m_trap->takeError();
    // The pixels land at (0, 0) of m_image, which may be larger than the part. The returned
    // pointer is m_image itself, so it is not freed.
    XImage* read = XGetSubImage(m_display, m_root, part.x, part.y, unsigned(part.width), unsigned(part.height),
                                AllPlanes, ZPixmap, m_image, 0, 0);
    const int error = m_trap->takeError();
    if (!read || error) {
        if (!m_trap->connectionLost()) {
            m_readFailedLog.log("DesktopGrabberX11: XGetImage of %dx%d at (%d, %d) failed (X error %d)", part.width,
                                part.height, part.x, part.y, error);
            readRootSize();
            readMonitors();
        }
        return false;
    }
    return true;
}

bool DesktopGrabberX11::prepareSharedImage(int32_t width, int32_t height) {
    // XShmGetImage takes the size of its read from the image header, so the header must match
    // exactly, while the segment below need only be large enough. Going from 1920 x 1080 to 1280 x
    // 720 replaces the header and keeps the segment.
    if (m_image && m_imageWidth == width && m_imageHeight == height)
        return true;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (m_image) {
        XDestroyImage(m_image); // the header only: the segment stays
        m_image = nullptr;
    }
    if (bytes > m_shm->bytes) {
        releaseSharedImage();
        XShmSegmentInfo& info = m_shm->info;
        info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (info.shmid < 0) {
            DebugLog("DesktopGrabberX11: shmget of %d bytes refused (%s), reading with XGetImage", int(bytes),
                     std::strerror(errno));
            m_useShm = false;
            return false;
        }
        info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
        if (info.shmaddr == reinterpret_cast<char*>(-1)) {
            DebugLog("DesktopGrabberX11: shmat failed (%s), reading with XGetImage", std::strerror(errno));
            shmctl(info.shmid, IPC_RMID, nullptr);
            info.shmaddr = nullptr;
            m_useShm = false;
            return false;
        }
        info.readOnly = False;
        m_trap->takeError();
        // XShmAttach merely queues the request; a refusal arrives as an X error later. XSync waits
        // for it, so the error is known before the segment is used or marked for removal.
        const bool attached = XShmAttach(m_display, &info) && (XSync(m_display, False), m_trap->takeError() == 0);
        // Marked for removal at once: the segment goes with the last detach, even after a crash.
        shmctl(info.shmid, IPC_RMID, nullptr);
        if (!attached || m_trap->connectionLost()) {
            if (!m_trap->connectionLost())
                DebugLog("DesktopGrabberX11: the X server refused the shared memory, reading with XGetImage");
            // The segment is already marked for removal, so this detach also frees it.
            shmdt(info.shmaddr);
            info.shmaddr = nullptr;
            m_useShm = false;
            return false;
        }
        m_shm->bytes = bytes;
    }
    m_image = XShmCreateImage(m_display, static_cast<Visual*>(m_visual), unsigned(m_depth), ZPixmap,
                              m_shm->info.shmaddr, &m_shm->info, unsigned(width), unsigned(height));
    // The row copies read four bytes per pixel, so another layout is turned down. The release
    // comes before the flag is cleared, as it destroys m_image while m_useShm is set.
    if (!m_image || m_image->bits_per_pixel != 32) {
        releaseSharedImage();
        m_useShm = false;
        return false;
    }
    m_imageWidth = width;
    m_imageHeight = height;
    return true;
}

void DesktopGrabberX11::releaseSharedImage() {
    if (!m_shm)
        return;
    if (m_image && m_useShm) {
        XDestroyImage(m_image);
        m_image = nullptr;
        m_imageWidth = m_imageHeight = 0;
    }
    if (m_shm->bytes > 0) {
        // On a lost connection no request is sent, but the local mapping is still given back.
        if (!m_trap->connectionLost()) {
            XShmDetach(m_display, &m_shm->info);
            XSync(m_display, False);
        }
        shmdt(m_shm->info.shmaddr);
        m_shm->info = {};
        m_shm->bytes = 0;
    }
}

bool DesktopGrabberX11::prepareFallbackImage(int32_t width, int32_t height) {
    // A larger image will do here, unlike on the shared path, because XGetSubImage is given the
    // size to read and copyMonitors steps by the image's own row length.
    if (m_image && width <= m_imageWidth && height <= m_imageHeight)
        return true;
    releaseFallbackImage();
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // The image points into this vector, so it may be resized only after the old image is
    // released, as above.
    m_fallbackPixels.assign(bytes, 0);
    m_image = XCreateImage(m_display, static_cast<Visual*>(m_visual), unsigned(m_depth), ZPixmap, 0,
                           reinterpret_cast<char*>(m_fallbackPixels.data()), unsigned(width), unsigned(height), 32,
                           4 * width);
    if (!m_image || m_image->bits_per_pixel != 32) {
        releaseFallbackImage();
        return false;
    }
    m_imageWidth = width;
    m_imageHeight = height;
    return true;
}

void DesktopGrabberX11::releaseFallbackImage() {
    if (m_useShm || !m_image)
        return;
    m_image->data = nullptr; // the pixels are the vector's
    XDestroyImage(m_image);
    m_image = nullptr;
    m_imageWidth = m_imageHeight = 0;
}

// Source positions count from part, destination positions from rect. With rect.x -100 and a
// monitor at 0, part.x is 0, so source column 0 goes to picture column 100. Gaps between monitors
// are not written and keep the black of the fill.
void DesktopGrabberX11::copyMonitors(uint32_t* dst, const Rect& rect, const Rect& part) const {
    const auto* base = reinterpret_cast<const uint8_t*>(m_image->data);
    const size_t srcRowBytes = size_t(m_image->bytes_per_line);
    // Judged by the whole picture, not by one monitor's share: 1920 x 1080 takes about 8 MB and is
    // copied normally, 3840 x 2160 takes about 33 MB and is streamed.
    const bool stream = size_t(rect.width) * size_t(rect.height) * 4 >= kStreamedPictureBytes;
    const RowCopy copyRowOpaque = rowCopy();
    for (const Rect& m : m_monitors) {
        const Span s = intersect(part.x, part.y, part.width, part.height, m.x, m.y, m.width, m.height);
        if (s.empty())
            continue;
        for (int32_t row = 0; row < s.height; ++row) {
            const auto* src = reinterpret_cast<const uint32_t*>(base + size_t(s.y - part.y + row) * srcRowBytes) +
                              (s.x - part.x);
            uint32_t* out = dst + size_t(s.y - rect.y + row) * size_t(rect.width) + size_t(s.x - rect.x);
            if (stream)
                streamRowOpaque(out, src, s.width);
            else
                copyRowOpaque(out, src, s.width);
        }
    }
    // Streaming stores are weakly ordered; the fence puts them before later stores, such as one
    // telling another thread that the picture is ready.
    if (stream)
        _mm_sfence();
}

SPoint DesktopGrabberX11::readPointer() {
    if (m_recordCursor && m_hasXFixes) {
        // One answer carries both position and image, so the two belong together. The image is
        // repacked when its serial changes; the position is taken on every call, before the answer
        // is freed.
        if (XFixesCursorImage* image = XFixesGetCursorImage(m_display)) {
            if (!m_cursorKnown || image->cursor_serial != m_cursorSerial) {
                m_cursor.assign(image->width, image->height, image->xhot, image->yhot, image->pixels);
                m_cursorSerial = image->cursor_serial;
                m_cursorKnown = true;
            }
            const SPoint pointer{image->x, image->y};
            XFree(image);
            return pointer;
        }
    }
    Window rootReturn = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned mask = 0;
    // Reached when the cursor is not recorded, XFixes is missing or it gave no answer. In the last
    // case an image kept from an earlier call is still drawn, at this position.
    XQueryPointer(m_display, m_root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask);
    return SPoint{rootX, rootY};
}
