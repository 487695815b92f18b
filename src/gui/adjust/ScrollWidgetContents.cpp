/*
 * Keeps a list background as a pixmap and sizes the widget to match it, so painting can copy the
 * exposed rectangle one to one.
 */
#include "gui/adjust/ScrollWidgetContents.h"

#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/SkinCache.h"

#include <QPaintEvent>
#include <QPainter>

ScrollWidgetContents::ScrollWidgetContents(QWidget* parent) : QWidget(parent) {
    setBackgroundImage(QStringLiteral(":/res/transp/AudioMixWnd/scroll_area.png"), 0);
}

ScrollWidgetContents::~ScrollWidgetContents() = default;

void ScrollWidgetContents::setBackgroundImage(const QString& path, int lineCount) {
    QImage image = SkinCache::instance().image(path);
    if (lineCount > 3) {
        // Four lines ask for 325 rows. An image already taller than the wanted height grows by 65
        // rows instead, so its height is not reduced here.
        int wanted = 65 * lineCount + 65;
        if (wanted < image.height())
            wanted = image.height() + 65;
        image = resizeImageHeightByCropping(image, wanted);
    }
    background = QPixmap::fromImage(image);
    setGeometry(x(), y(), background.width(), background.height());
}

void ScrollWidgetContents::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawPixmap(event->rect(), background, event->rect());
    painter.end();
    QWidget::paintEvent(event);
}
