#pragma once

#include "Control/Mutex.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <memory>

class HandledEvent;

// Shows the outgoing video while it is produced. Pictures are handed in on a producer's thread
// (the pipeline's preview thread): setImage copies each one into a view buffer of the widget's own
// size under the window's lock before it returns and asks the GUI thread for a repaint through a
// queued signal, so the producer never waits for painting. While offline mode is on, a fixed
// picture is shown instead. A left click and a close request go to the owner's handler.
//
// Threads: setImage on any thread; everything else on the GUI thread, which creates and destroys
// the widget. The lock guards the view buffer, its size, the offline picture and the offline flag.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // Copies a 24- or 32-bit picture into the view buffer, scaled to the view with its own shape
    // kept (black bars) when its size differs; flip: rows stored bottom row first; setAlpha: every
    // fourth byte becomes 255. Dropped before the widget has a view buffer (its first resize).
    void setImage(const unsigned char* pixels, int width, int height, int bitsPerPixel, bool flip,
                  bool setAlpha, int resizeMethod);
    void setOfflineMode(const QImage& image);
    void resetOfflineMode();
    bool IsOfflineMode() const { return m_offline; }
    int ViewWidth() const { return m_viewWidth; }
    int ViewHeaight() const { return m_viewHeight; }
    // Told of left clicks and close requests; not owned, null for none.
    void SetLeftClickHandler(HandledEvent* handler) { m_leftClick = handler; }

    // Full screen with the title, minimize and maximize hints, shown and activated. Hides
    // QWidget::showFullScreen.
    void showFullScreen();
    // Leaves full screen; the window stays open. Hides QWidget::close.
    void close();

    // True while a repaint asked for by setImage waits for the GUI thread.
    bool isRepaintQueued() const { return m_repaintQueued.load(); }
    // A copy of the view buffer as it stands (a null image before the first resize).
    QImage viewImage();

signals:
    void repaintedInternal();

private slots:
    void repaintInternal();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The picture into the view buffer at the view's size, 32 bits per pixel; the lock is held.
    void copyIntoView(const unsigned char* pixels, int width, int height, int bitsPerPixel, int resizeMethod);

    Mutex m_lock;
    std::unique_ptr<unsigned char[]> m_view;
    std::atomic<int> m_viewWidth{1}; // written under the lock, read anywhere
    std::atomic<int> m_viewHeight{1};
    QImage m_offlineImage;
    std::atomic<bool> m_offline{false}; // written under the lock, read anywhere
    HandledEvent* m_leftClick = nullptr;
    std::atomic<bool> m_repaintQueued{false};
};
