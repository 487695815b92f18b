/*
 * Passes each mouse event to the caption drag before QDialog handles it.
 */
#include "gui/widgets/CustomDialog.h"

#include "gui/widgets/SkinShadow.h"

CustomDialog::CustomDialog(QWidget* parent) : QDialog(parent) {
    SkinShadow::follow(*this);
}

void CustomDialog::mousePressEvent(QMouseEvent* event) {
    // The caption is asked for anew at every press, so it may change with the layout.
    drag.press(*this, *event, captionRect());
    QDialog::mousePressEvent(event);
}

void CustomDialog::mouseReleaseEvent(QMouseEvent* event) {
    drag.release(*event);
    QDialog::mouseReleaseEvent(event);
}

void CustomDialog::mouseMoveEvent(QMouseEvent* event) {
    drag.move(*this, *event);
    QDialog::mouseMoveEvent(event);
}
