/*
 * Takes pictures from a producer, fits them to the widget's size and paints the newest one.
 * setImage claims the spare buffer under the lock, fills it unlocked, then swaps it into m_ready
 * and queues a repaint; the paint swaps m_ready with m_shown, and the buffer displaced there comes
 * back as the spare on a later setImage. A resize replaces the shown buffer and discards the ready
 * one, so a picture made for the old size is recognised by its dimensions. An empty m_shown means
 * that no pictures are accepted, which holds before the first resize and during destruction.
 */
#include "gui/controlbar/PreviewWindow.h"

#include "Control/DebugLog.h"
#include "ImageProcessing/ColordepthConvert.h"
#include "ImageProcessing/ImageFlipVertical.h"
#include "ImageProcessing/ImageResize.h"
#include "gui/widgets/HandledEvent.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <mutex>

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent) {
    m_viewWidth = std::max(1, width());
    m_viewHeight = std::max(1, height());
    setWindowIcon(QIcon(QStringLiteral(":/res/transp/vry.png")));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->virtualGeometry();
        const int w = desktop.width();
        const int h = desktop.height();
        // Half the desktop's width and height, in its middle: 1920x1080 starting at 0,0 gives a
        // 960x540 window at 480,270.
        setGeometry(w / 2 - w / 4, h / 2 - h / 4, w / 2, h / 2);
    }
    setWindowIconText(QStringLiteral("Ostrivane Preview"));
    setWindowTitle(QStringLiteral("Ostrivane Preview"));
    // CustomizeWindowHint turns off the default title bar hints, so only those named here appear;
    // the maximize button comes with showFullScreen.
    setWindowFlags(Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);
    setToolTip(parent ? tr("Left-click to toggle big preview")
                      : tr("Left-click to toggle small preview, Right-click to toggle full screen"));
    setCursor(Qt::PointingHandCursor);
    // The connection must be queued: setImage emits while it holds m_lock, and a direct call would
    // paint on the producer's thread and ask for that same lock.
    connect(this, &PreviewWindow::repaintedInternal, this, &PreviewWindow::repaintInternal,
            Qt::QueuedConnection);
}

PreviewWindow::~PreviewWindow() {
    std::unique_lock<Mutex> lock(m_lock);
    // With m_shown empty, a setImage that starts now returns at its first check, and one under way
    // neither hands its picture over nor emits. Those that passed the check earlier are counted in
    // m_writers, and the wait lets them finish with the members.
    m_shown = {};
    m_writersDone.wait(lock, [this] { return m_writers == 0; });
}

PreviewWindow::ViewBuffer PreviewWindow::ViewBuffer::make(int width, int height) {
    ViewBuffer buffer;
    // The factors are widened before multiplying, so a large view does not overflow int.
    buffer.pixels = std::make_unique<unsigned char[]>(size_t(4) * size_t(width) * size_t(height));
    buffer.width = width;
    buffer.height = height;
    return buffer;
}

// The image only refers to the buffer's memory, so it must not outlive the buffer or be kept
// across a swap.
QImage PreviewWindow::ViewBuffer::wrap() const {
    return QImage(pixels.get(), width, height, 4 * width, QImage::Format_RGB32);
}

void PreviewWindow::setImage(const unsigned char* pixels, int width, int height, int bitsPerPixel, bool flip,
                             bool setAlpha, int resizeMethod) {
    if (!pixels || width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return;
    ViewBuffer buffer;
    int viewWidth = 0;
    int viewHeight = 0;
    {
        std::lock_guard<Mutex> lock(m_lock);
        if (!m_shown.pixels)
            return;
        // Taking the spare out under the lock makes this call its sole owner, so the scaling below
        // needs no lock. The view size is read in the same section, so width and height belong
        // together.
        buffer = std::move(m_spare);
        viewWidth = m_viewWidth;
        viewHeight = m_viewHeight;
        ++m_writers;
    }
    // Only a resize (or a second producer) leaves no spare of the view's size.
    if (!buffer.pixels || buffer.width != viewWidth || buffer.height != viewHeight)
        buffer = ViewBuffer::make(viewWidth, viewHeight);
    copyIntoView(buffer, pixels, width, height, bitsPerPixel, resizeMethod);
    // Flipping and alpha work on the scaled result, so their cost follows the view's size, not the
    // picture's.
    if (flip)
        ImageFlipVertical(buffer.pixels.get(), 4 * buffer.width, buffer.height);
    if (setAlpha)
        ColordepthConvertSetAlphaChannel32(buffer.pixels.get(), buffer.width, buffer.height, 255);

    std::lock_guard<Mutex> lock(m_lock);
    // A picture scaled for a size the view no longer has is dropped.
    if (m_shown.pixels && buffer.width == m_viewWidth && buffer.height == m_viewHeight) {
        // After the swap, buffer holds the previous m_ready: a picture never painted, one already
        // painted, or nothing just after a resize.
        std::swap(m_ready, buffer);
        m_readyNew = true;
        // One queued repaint at a time: pictures coming faster than the GUI thread paints only
        // replace the ready buffer, and the paint shows the newest.
        if (!m_repaintQueued.exchange(true))
            emit repaintedInternal();
    }
    // The displaced buffer becomes the spare even if its size is outdated, because the next
    // setImage checks that. If another producer has already returned a spare, this one is freed on
    // return.
    if (!m_spare.pixels)
        m_spare = std::move(buffer);
    // Counted down under the lock, as the last use of the members before it is released; the last
    // writer wakes a waiting destructor.
    if (--m_writers == 0)
        m_writersDone.notify_all();
}

// Source rows are read without padding between them: a 640 pixel wide 24-bit picture has rows of
// 1920 bytes.
void PreviewWindow::copyIntoView(ViewBuffer& view, const unsigned char* pixels, int width, int height,
                                 int bitsPerPixel, int resizeMethod) {
    uint8_t* target = view.pixels.get();
    if (width == view.width && height == view.height) {
        const size_t count = size_t(width) * size_t(height);
        if (bitsPerPixel == 32) {
            std::memcpy(target, pixels, count * 4);
            return;
        }
        // Reads no byte past the picture's width x height x 3.
        for (size_t i = 0; i < count; ++i)
            std::memcpy(target + 4 * i, pixels + 3 * i, 3);
        return;
    }
    const double aspect = double(view.width) / double(view.height);
    // A 24-bit picture is scaled to packed 3-byte pixels in the front of the target and then
    // widened in place. For a 400x300 view that is 360000 of the buffer's 480000 bytes, so no
    // second buffer is needed.
    const int rowBytes = bitsPerPixel == 32 ? 4 * view.width : 3 * view.width;
    ImageResizeAspect(pixels, width, height, width * bitsPerPixel / 8, 0, 0, width, height, target,
                      view.width, view.height, rowBytes, bitsPerPixel, aspect, aspect, resizeMethod, 0, 0, 0);
    if (bitsPerPixel == 24)
        ColordepthConvert_24_32_same(target, view.width, view.height);
}

void PreviewWindow::setOfflineMode(const QImage& image) {
    m_offlineImage = image;
    m_offline = true;
}

void PreviewWindow::resetOfflineMode() {
    m_offline = false;
}

QImage PreviewWindow::viewImage() {
    std::lock_guard<Mutex> lock(m_lock);
    const ViewBuffer& newest = m_readyNew ? m_ready : m_shown;
    if (!newest.pixels)
        return {};
    // A deep copy, because the wrapped memory may be swapped or overwritten as soon as the lock is
    // released.
    return newest.wrap().copy();
}

void PreviewWindow::takeNewestPicture() {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_readyNew)
        return;
    // The buffer painted until now goes to m_ready but is not marked new, so it is not shown
    // again; the next finished picture displaces it there and it can serve as the spare.
    std::swap(m_shown, m_ready);
    m_readyNew = false;
}

void PreviewWindow::repaintInternal() {
    // Cleared before painting: a picture finished while the paint runs then queues another
    // repaint. Cleared afterwards, that picture could stay unpainted until the next one came.
    m_repaintQueued.store(false);
    repaint();
}

void PreviewWindow::paintEvent(QPaintEvent* event) {
    const QRect exposed = event->rect();
    if (exposed.width() == 10 && exposed.height() == 18)
        return;
    takeNewestPicture();
    // The producer never touches the painted buffer, so it is drawn without the lock.
    QPainter painter(this);
    // Offline mode with a null picture falls through to the live buffer.
    if (m_offline && !m_offlineImage.isNull()) {
        painter.drawImage(exposed, m_offlineImage,
                          QRect(exposed.left(), 0, exposed.width(), m_offlineImage.height()));
        return;
    }
    if (!m_shown.pixels)
        return;
    painter.drawImage(exposed, m_shown.wrap(), QRect(exposed.left(), 0, exposed.width(), m_shown.height));
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    {
        std::lock_guard<Mutex> lock(m_lock);
        // At least 1 in each direction, so a collapsed widget still has a real buffer and the
        // aspect ratio in copyIntoView never divides by zero.
        m_viewWidth = std::max(1, width());
        m_viewHeight = std::max(1, height());
        // A fresh black buffer shows until a picture of the new size arrives. The spare is left
        // alone because setImage replaces it when its size does not fit.
        m_shown = ViewBuffer::make(m_viewWidth, m_viewHeight);
        m_ready = {};
        m_readyNew = false;
    }
    QWidget::resizeEvent(event);
}

void PreviewWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (m_leftClick)
            m_leftClick->occured();
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (isFullScreen())
            showNormal();
        else
            showFullScreen();
    }
}

// QWidget's own handler would pass the second press on to mousePressEvent and toggle twice; left
// empty, a double click counts as one click.
void PreviewWindow::mouseDoubleClickEvent(QMouseEvent*) {}

void PreviewWindow::showFullScreen() {
    ensurePolished();
    setWindowFlags(windowFlags() | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | Qt::WindowFullScreen);
    // Changing the window flags hides the widget, so it has to be shown again.
    show();
    activateWindow();
}

void PreviewWindow::close() {
    showNormal();
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // The request is refused and reported like a left click, so the owner decides what becomes of
    // the preview.
    event->ignore();
    if (m_leftClick)
        m_leftClick->occured();
}
