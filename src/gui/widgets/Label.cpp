/*
 * Draws a picture under a QLabel's text and keeps the label's own colours in force. A palette set
 * from elsewhere is noted in changeEvent, and the next paintEvent puts labelPalette back before
 * the text is drawn. CreateTextLabel sets up such a label for plain text at a fixed place.
 */
#include "gui/widgets/Label.h"

#include "gui/widgets/SkinCache.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

Label::Label(QWidget* parent) : QLabel(parent) {
    labelPalette = palette();
    labelPalette.setBrush(QPalette::All, QPalette::Window, QColor(255, 255, 255, 0));
    labelPalette.setBrush(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128, 255));
    labelPalette.setBrush(QPalette::Active, QPalette::WindowText, QColor(208, 208, 208, 255));
    labelPalette.setBrush(QPalette::Inactive, QPalette::WindowText, QColor(208, 208, 208, 255));
    // The flag keeps changeEvent from taking this setPalette for a foreign one and asking for
    // another apply.
    applyingPalette = true;
    setPalette(labelPalette);
    applyingPalette = false;
}

void Label::setImage(const QImage& picture) {
    image = picture;
    // A 100 by 20 label given a 60 by 30 picture becomes 100 by 30.
    setGeometry(x(), y(), std::max(width(), image.width()), std::max(height(), image.height()));
}

void Label::setImage(const QString& resourcePath) {
    setImage(SkinCache::instance().image(resourcePath));
}

QSize Label::sizeHint() const {
    return QLabel::sizeHint().expandedTo(image.size());
}

void Label::paintEvent(QPaintEvent* event) {
    // The block ends this painter before QLabel opens its own on the same widget.
    if (!image.isNull()) {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), image);
    }
    if (paletteToApply) {
        applyingPalette = true;
        setPalette(labelPalette);
        applyingPalette = false;
        paletteToApply = false;
    }
    QLabel::paintEvent(event);
}

void Label::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && !applyingPalette)
        paletteToApply = true;
    QLabel::changeEvent(event);
}

Label* CreateTextLabel(QWidget* parent, const QRect& geometry, const QFont& font, const QColor& normal,
                       const QColor& disabled) {
    QPalette colours;
    colours.setColor(QPalette::Active, QPalette::WindowText, normal);
    colours.setColor(QPalette::Inactive, QPalette::WindowText, normal);
    colours.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    auto* label = new Label(parent);
    label->setGeometry(geometry);
    label->setFont(font);
    label->setPalette(colours);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    return label;
}
