#pragma once

#include "Control/Mutex.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <memory>

class HandledEvent;

// Shows the outgoing video while it is produced. Pictures are handed in on a producer's thread
// (the pipeline's preview thread): setImage scales each one into a buffer of the widget's own size
// and hands it over before it returns, then asks the GUI thread for a repaint through a queued
// signal. Three buffers turn round: the producer writes its own without the lock, the newest
// finished one waits for the paint, and the paint shows the third; the lock is held only to pass
// buffers on, so the producer never waits for painting and the paint never for a picture. While
// offline mode is on, a fixed picture is shown instead. A left click and a close request go to the
// owner's handler.
//
// Threads: setImage on any thread; everything else on the GUI thread, which creates and destroys
// the widget (the destructor waits for a setImage under way). The lock guards the buffers' hand-over
// and the view's size; the offline picture belongs to the GUI thread.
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
    // One picture at the view's size, 32 bits per pixel.
    struct ViewBuffer {
        std::unique_ptr<unsigned char[]> pixels;
        int width = 0;
        int height = 0;
        // Zeroed: black.
        static ViewBuffer make(int width, int height);
        QImage wrap() const;
    };
    // The picture into `view` at its size; no lock is held.
    static void copyIntoView(ViewBuffer& view, const unsigned char* pixels, int width, int height,
                             int bitsPerPixel, int resizeMethod);
    // Moves the newest finished picture to the painted buffer.
    void takeNewestPicture();

    Mutex m_lock;
    std::condition_variable_any m_writersDone;
    int m_writers = 0;  // setImage calls writing their buffer
    ViewBuffer m_shown; // painted; GUI thread, swapped under the lock
    ViewBuffer m_ready; // the newest finished picture, while m_readyNew
    bool m_readyNew = false;
    ViewBuffer m_spare;              // the next setImage writes this one (or a fresh one)
    std::atomic<int> m_viewWidth{1}; // written under the lock, read anywhere
    std::atomic<int> m_viewHeight{1};
    QImage m_offlineImage;              // GUI thread
    std::atomic<bool> m_offline{false}; // written on the GUI thread, read anywhere
    HandledEvent* m_leftClick = nullptr;
    std::atomic<bool> m_repaintQueued{false};
};
