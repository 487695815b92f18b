#pragma once

#include "gui/widgets/CaptionDrag.h"

#include <QDialog>

// Base of the application's frameless dialogs: the derived window says where its caption is
// and is moved by dragging it (see CaptionDrag). The derived window sets its own window flags and
// translucent background; the base sets none, and drops the translucent margin while no
// compositing manager runs (see SkinShadow). GUI thread only.
class CustomDialog : public QDialog {
    Q_OBJECT
public:
    explicit CustomDialog(QWidget* parent = nullptr);

    // The caption in the window's own coordinates, edges included.
    virtual QRect captionRect() const = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CaptionDrag drag;
};
