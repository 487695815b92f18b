#pragma once

#include "Control/Mutex.h"

#include <QWidget>

#include <vector>

// The picture window of the PSNR probe: a fixed-size top-level window showing the last picture the
// probe handed it (its graph, or the luma of a difference picture). setImage may come from any
// thread: the picture is taken under the window's lock and the repaint is posted to the window's
// own thread, which paints under the same lock.
class PnsrPreviewWindow : public QWidget {
public:
    // Shows the window at once, for pictures of width x height (each at least 1).
    PnsrPreviewWindow(int width, int height);
    ~PnsrPreviewWindow() override;

    // bits 12: planar YUV data whose luma plane is shown as grey; bits 32: 32-bit RGB pixels.
    // A picture of another size than the window's is refused with a log line.
    void setImage(const char* data, int width, int height, int bits);
    void fixSize();

    // A copy of what the window holds, as 32-bit RGB; for tests and screenshots.
    QImage picture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mutex m_lock;
    std::vector<uint32_t> m_pixels;
    int m_width;
    int m_height;
};
