#pragma once

#include <QPoint>
#include <QWidget>

class CornerWindowsContainer;

// One of the fourteen pieces of the green frame around the capture region: an arm, a corner square
// or one of the two grips that show the region's width and height. A piece never moves itself: it
// reports drags to its container, which changes the region and places every piece again.
//
// Frameless, on top, translucent, a tool window that never takes the focus and that the window
// manager leaves alone, so no piece is ever moved into the captured picture. GUI thread only.
class CornerWindow : public QWidget {
    Q_OBJECT
public:
    enum Type {
        TopLeftH = 0,
        TopRightH = 1,
        BottomLeftH = 2,
        BottomRightH = 3,
        TopGrip = 4,
        LeftGrip = 5,
        TopLeftV = 6,
        BottomLeftV = 7,
        TopRightV = 8,
        BottomRightV = 9,
        TopLeftCorner = 10,
        TopRightCorner = 11,
        BottomLeftCorner = 12,
        BottomRightCorner = 13,
    };

    // Appends itself to the container's pieces.
    CornerWindow(int type, CornerWindowsContainer* container, QWidget* parent = nullptr);

    int type() const { return m_type; }
    // The piece's size for its type (30 x 30 for a type above 13).
    static QSize sizeOf(int type);

    // On X11 the window manager draws no shadow for these windows; the hint says so to those that
    // would.
    static void WidgetDisableShadow(QWidget* widget);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void drawGrip(class QPainter& painter);

    bool m_dragging = false;
    QPoint m_lastPos;
    const int m_type;
    CornerWindowsContainer* m_container;
};
