/*
 * Draws the desktop in one pass of the constructor and keeps the connection open until the
 * destructor. patternAt() is both what fills the root and, through screenAt(), what tests compare
 * against, so drawing and expectation cannot drift apart. movePointer() works through a separate
 * program and then asks the server over the painter's own connection where the pointer is.
 */
#include "platform/screen/XDesktopPainter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <vector>

XDesktopPainter::XDesktopPainter(const std::string& display) : m_name(display) {
    m_display = XOpenDisplay(display.c_str());
    // The object is still built, with a null connection that ok() reports; check it before calling
    // movePointer().
    if (!m_display)
        return;
    const int screen = DefaultScreen(m_display);
    const Window root = RootWindow(m_display, screen);
    const int width = DisplayWidth(m_display, screen);
    const int height = DisplayHeight(m_display, screen);

    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = patternAt(x, y);
    }
    const Pixmap background = XCreatePixmap(m_display, root, unsigned(width), unsigned(height),
                                            unsigned(DefaultDepth(m_display, screen)));
    // The image borrows the vector's memory, 4 bytes a pixel with no padding between rows, so the
    // root needs 32-bit pixels.
    XImage* image = XCreateImage(m_display, DefaultVisual(m_display, screen), unsigned(DefaultDepth(m_display, screen)),
                                 ZPixmap, 0, reinterpret_cast<char*>(pixels.data()), unsigned(width),
                                 unsigned(height), 32, 4 * width);
    const GC gc = XCreateGC(m_display, background, 0, nullptr);
    XPutImage(m_display, background, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    // XDestroyImage would free the data too, but the vector owns it.
    image->data = nullptr;
    XDestroyImage(image);
    XFreeGC(m_display, gc);
    XSetWindowBackgroundPixmap(m_display, root, background);
    // Setting a background does not repaint the window; clearing it does.
    XClearWindow(m_display, root);

    XSetWindowAttributes attributes{};
    // Keeps a window manager from moving or framing the window, whose place screenAt() takes as
    // fixed.
    attributes.override_redirect = True;
    attributes.background_pixel = kWindowColour;
    const Window window =
        XCreateWindow(m_display, root, kWindowX, kWindowY, kWindowWidth, kWindowHeight, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(m_display, window);

    // One bit a pixel makes two bytes a row, so row * 2 is the left byte; the right bytes and rows
    // 8 to 15 stay 0.
    unsigned char bits[32] = {};
    for (int row = 0; row < kCursorSquare; ++row)
        bits[row * 2] = 0xFF; // the first 8 pixels of the row, least significant bit first
    const Pixmap shape = XCreateBitmapFromData(m_display, root, reinterpret_cast<char*>(bits), 16, 16);
    XColor white{};
    white.red = white.green = white.blue = 0xFFFF;
    XColor black{};
    // The same bitmap is source and mask: set bits are drawn white, the others are transparent,
    // and black never shows.
    const Cursor cursor = XCreatePixmapCursor(m_display, shape, shape, &white, &black, kHotX, kHotY);
    XDefineCursor(m_display, root, cursor);
    // Waits until the server has handled all requests, so that a reader on another connection
    // finds the desktop finished.
    XSync(m_display, False);
}

XDesktopPainter::~XDesktopPainter() {
    if (m_display)
        XCloseDisplay(m_display);
}

uint32_t XDesktopPainter::patternAt(int32_t x, int32_t y) {
    // Blue holds the high parts of x and y, without which places 256 pixels apart would look
    // alike. At (1300, 600) red is 0x14, green 0x58 and blue 0x52.
    return (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | (uint32_t(x >> 8) << 4) | uint32_t(y >> 8);
}

uint32_t XDesktopPainter::screenAt(int32_t x, int32_t y) {
    if (x >= kWindowX && x < kWindowX + kWindowWidth && y >= kWindowY && y < kWindowY + kWindowHeight)
        return kWindowColour;
    return patternAt(x, y);
}

bool XDesktopPainter::movePointer(int32_t x, int32_t y) {
    const std::string command =
        "DISPLAY=" + m_name + " xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
    if (std::system(command.c_str()) != 0)
        return false;
    Window rootReturn = 0;
    Window child = 0;
    int rootX = -1;
    int rootY = -1;
    int winX = 0;
    int winY = 0;
    unsigned mask = 0;
    // The exit status does not tell where the pointer ended up, so the position is read back and
    // compared.
    XQueryPointer(m_display, DefaultRootWindow(m_display), &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask);
    return rootX == x && rootY == y;
}
