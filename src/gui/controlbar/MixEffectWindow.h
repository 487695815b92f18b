#pragma once

#include "settings/EffectSurface.h"

#include <QPoint>
#include <QWidget>

#include <vector>

class HandledEvent;

// A small editor view of the surfaces of a mixing effect: outlines each surface (left X1, top Y1,
// width X3, height Y3), highlights the one under the mouse (of overlapping ones the later in the
// list) and tells an owner of every mouse release. Nothing in the program creates it yet; it is
// ready for a layout editor. A surface without a positive width or height is outlined but never
// hovered. GUI thread only.
class MixEffectWindow : public QWidget {
    Q_OBJECT
public:
    explicit MixEffectWindow(QWidget* parent = nullptr);
    ~MixEffectWindow() override;

    void addSurfaces(const std::vector<settings::EffectSurface>& surfaces);
    void setReleaseHandler(HandledEvent* handler) { releaseHandler = handler; }

    int hoveredSurface() const { return hovered; }
    QPoint lastReleasePosition() const { return releasePosition; }
    // Repaints asked for by a change of the hovered surface.
    int hoverRepaints() const { return repaints; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QRect surfaceRect(const settings::EffectSurface& surface);

    HandledEvent* releaseHandler = nullptr;
    std::vector<settings::EffectSurface> surfaces;
    int hovered = -1;
    QPoint releasePosition;
    int repaints = 0;
};
