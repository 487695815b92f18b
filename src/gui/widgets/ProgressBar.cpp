/*
 * Paints the left part of one cached skin image, its width worked out again at each paint, so a
 * changed value shows only once the widget is repainted.
 */
#include "gui/widgets/ProgressBar.h"

#include "gui/widgets/FilledColumns.h"
#include "gui/widgets/SkinCache.h"

#include <QPainter>

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {
    QPalette clear = palette();
    clear.setBrush(QPalette::All, QPalette::Window, QColor(255, 255, 255, 0));
    setPalette(clear);
}

void ProgressBar::setImage(const QString& resourcePath) {
    image = SkinCache::instance().image(resourcePath);
    setGeometry(x(), y(), image.width(), image.height());
}

QSize ProgressBar::sizeHint() const {
    return image.size();
}

int ProgressBar::filledWidth() const {
    return filledColumns(value, minimum, maximum, image.width());
}

void ProgressBar::paintEvent(QPaintEvent* event) {
    const int filled = filledWidth();
    // At zero columns no painter is opened and the bar stays empty.
    if (filled != 0) {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), image, QRect(0, 0, filled, image.height()));
    }
    QWidget::paintEvent(event);
}
