/*
 * Keeps one 32-bit pixel buffer of fixed size, which setImage fills and paintEvent draws. m_lock
 * guards the pixels on both sides, because the writer may be on another thread. The size never
 * changes after construction, so the buffer is never reallocated.
 */
#include "monitoring/PnsrPreviewWindow.h"

#include "Control/DebugLog.h"

#include <QIcon>
#include <QImage>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <mutex>

PnsrPreviewWindow::PnsrPreviewWindow(int width, int height)
    : QWidget(nullptr), m_width(std::max(1, width)), m_height(std::max(1, height)) {
    m_pixels.assign(size_t(m_width) * size_t(m_height), 0);
    setWindowIcon(QIcon(QStringLiteral(":/res/transp/vry.png")));
    setGeometry(20, 20, m_width, m_height);
    setWindowIconText(QStringLiteral("Pnsr Preview"));
    setWindowTitle(QStringLiteral("Pnst Preview"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    show();
    fixSize();
}

PnsrPreviewWindow::~PnsrPreviewWindow() = default;

void PnsrPreviewWindow::fixSize() {
    setMinimumSize(m_width, m_height);
    setMaximumSize(m_width, m_height);
}

void PnsrPreviewWindow::setImage(const char* data, int width, int height, int bits) {
    // The loops below read as many pixels as the window holds, so another size must not get past
    // here.
    if (!data || width != m_width || height != m_height) {
        DebugLog("PnsrPreviewWindow::Bad image here !!");
        return;
    }
    {
        std::lock_guard<Mutex> lock(m_lock);
        const auto* bytes = reinterpret_cast<const uint8_t*>(data);
        const size_t count = m_pixels.size();
        if (bits == 12) {
            // Luma 100 becomes 0xFF646464; the chroma planes that follow the luma are not read.
            for (size_t i = 0; i < count; ++i)
                m_pixels[i] = 0xFF000000u | uint32_t(bytes[i]) << 16 | uint32_t(bytes[i]) << 8 | bytes[i];
        } else if (bits == 32) {
            std::memcpy(m_pixels.data(), bytes, count * 4);
        }
    }
    // Widgets are repainted on their own thread only.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

QImage PnsrPreviewWindow::picture() {
    std::lock_guard<Mutex> lock(m_lock);
    // The QImage only wraps m_pixels, so the deep copy has to be made before the lock is released.
    return QImage(reinterpret_cast<const uchar*>(m_pixels.data()), m_width, m_height, m_width * 4,
                  QImage::Format_RGB32)
        .copy();
}

void PnsrPreviewWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    std::lock_guard<Mutex> lock(m_lock);
    const QImage image(reinterpret_cast<const uchar*>(m_pixels.data()), m_width, m_height, m_width * 4,
                       QImage::Format_RGB32);
    const QRect area = event->rect();
    // Source and target rectangles are the same, so the exposed part is drawn unscaled.
    painter.drawImage(area, image, area);
}
