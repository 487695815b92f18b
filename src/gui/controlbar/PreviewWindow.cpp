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
        setGeometry(w / 2 - w / 4, h / 2 - h / 4, w / 2, h / 2);
    }
    setWindowIconText(QStringLiteral("Ostrivane Preview"));
    setWindowTitle(QStringLiteral("Ostrivane Preview"));
    setWindowFlags(Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);
    setToolTip(parent
                   ? QStringLiteral("Left-click to toggle big preview")
                   : QStringLiteral("Left-click to toggle small preview, Right-click to toggle full screen"));
    setCursor(Qt::PointingHandCursor);
    connect(this, &PreviewWindow::repaintedInternal, this, &PreviewWindow::repaintInternal,
            Qt::QueuedConnection);
}

PreviewWindow::~PreviewWindow() {
    std::lock_guard<Mutex> lock(m_lock);
    m_view.reset();
}

void PreviewWindow::setImage(const unsigned char* pixels, int width, int height, int bitsPerPixel, bool flip,
                             bool setAlpha, int resizeMethod) {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_view || !pixels || width <= 0 || height <= 0)
        return;
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return;
    copyIntoView(pixels, width, height, bitsPerPixel, resizeMethod);
    if (flip)
        ImageFlipVertical(m_view.get(), 4 * m_viewWidth, m_viewHeight);
    if (setAlpha)
        ColordepthConvertSetAlphaChannel32(m_view.get(), m_viewWidth, m_viewHeight, 255);
    // One queued repaint at a time: pictures coming faster than the GUI thread paints only
    // replace the buffer, and the paint shows the newest.
    if (!m_repaintQueued.exchange(true))
        emit repaintedInternal();
}

void PreviewWindow::copyIntoView(const unsigned char* pixels, int width, int height, int bitsPerPixel,
                                 int resizeMethod) {
    uint8_t* view = m_view.get();
    if (width == m_viewWidth && height == m_viewHeight) {
        const size_t count = size_t(width) * size_t(height);
        if (bitsPerPixel == 32) {
            std::memcpy(view, pixels, count * 4);
            return;
        }
        // Reads no byte past the picture's width x height x 3.
        for (size_t i = 0; i < count; ++i)
            std::memcpy(view + 4 * i, pixels + 3 * i, 3);
        return;
    }
    const double aspect = double(m_viewWidth) / double(m_viewHeight);
    const int rowBytes = bitsPerPixel == 32 ? 4 * m_viewWidth : 3 * m_viewWidth;
    ImageResizeAspect(pixels, width, height, width * bitsPerPixel / 8, 0, 0, width, height, view, m_viewWidth,
                      m_viewHeight, rowBytes, bitsPerPixel, aspect, aspect, resizeMethod, 0, 0, 0);
    if (bitsPerPixel == 24)
        ColordepthConvert_24_32_same(view, m_viewWidth, m_viewHeight);
}

void PreviewWindow::setOfflineMode(const QImage& image) {
    std::lock_guard<Mutex> lock(m_lock);
    m_offlineImage = image;
    m_offline = true;
}

void PreviewWindow::resetOfflineMode() {
    std::lock_guard<Mutex> lock(m_lock);
    m_offline = false;
}

QImage PreviewWindow::viewImage() {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_view)
        return {};
    return QImage(m_view.get(), m_viewWidth, m_viewHeight, 4 * m_viewWidth, QImage::Format_RGB32).copy();
}

void PreviewWindow::repaintInternal() {
    m_repaintQueued.store(false);
    repaint();
}

void PreviewWindow::paintEvent(QPaintEvent* event) {
    const QRect exposed = event->rect();
    if (exposed.width() == 10 && exposed.height() == 18)
        return;
    QPainter painter(this);
    std::lock_guard<Mutex> lock(m_lock);
    if (m_offline && !m_offlineImage.isNull()) {
        painter.drawImage(exposed, m_offlineImage,
                          QRect(exposed.left(), 0, exposed.width(), m_offlineImage.height()));
        return;
    }
    if (!m_view)
        return;
    // Wraps the buffer without copying it.
    const QImage view(m_view.get(), m_viewWidth, m_viewHeight, 4 * m_viewWidth, QImage::Format_RGB32);
    painter.drawImage(exposed, view, QRect(exposed.left(), 0, exposed.width(), m_viewHeight));
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    {
        std::lock_guard<Mutex> lock(m_lock);
        m_viewWidth = std::max(1, width());
        m_viewHeight = std::max(1, height());
        const size_t bytes = size_t(4) * size_t(m_viewWidth) * size_t(m_viewHeight);
        m_view = std::make_unique<unsigned char[]>(bytes);
        std::memset(m_view.get(), 0, bytes);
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

void PreviewWindow::mouseDoubleClickEvent(QMouseEvent*) {}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (m_leftClick)
        m_leftClick->occured();
}
