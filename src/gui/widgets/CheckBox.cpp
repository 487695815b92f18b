/*
 * Draws a check box from six images held as members and lays the label over them as a separate
 * image. setImages comes first, because the label's place, the scaling and the baked captions
 * start from the loaded images. Captions and icons are painted into the images themselves, so
 * ScaleImages belongs before DrawImageText and DrawImageIcon. The face is chosen anew in each
 * paint, while stateChanged carries a change of state to the handler.
 */
#include "gui/widgets/CheckBox.h"

#include "gui/widgets/HandledEvent.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

QImage loadSkin(const std::string& path) {
    return SkinCache::instance().image(QString::fromStdString(path));
}

// QPainter cannot begin on a null image, so a skin that did not load is skipped. Painting detaches
// the target, so other QImage copies that shared its pixels keep theirs.
void drawInto(QImage& target, const QImage& picture, int x, int y) {
    if (target.isNull() || picture.isNull())
        return;
    QPainter p(&target);
    p.drawImage(x, y, picture);
}

} // namespace

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
    setCheckable(true);
    setChecked(false);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::TabFocus);
    QFont f = font();
    f.setPixelSize(10);
    f.setWeight(QFont::Bold);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Button, QColor(255, 255, 255, 0));
    pal.setColor(QPalette::All, QPalette::ButtonText, QColor(153, 153, 153));
    setPalette(pal);
    // stateChanged fires for a real change by mouse, keyboard or setChecked alike, and not when
    // the same state is set again.
    connect(this, &QCheckBox::stateChanged, this, &CheckBox::slotStateChanged);
}

CheckBox::~CheckBox() = default;

void CheckBox::setImages(const std::string& on, const std::string& onHover, const std::string& onDisabled,
                         const std::string& off, const std::string& offHover,
                         const std::string& offDisabled) {
    imageOn = loadSkin(on);
    imageOnHover = loadSkin(onHover);
    imageOnDisabled = loadSkin(onDisabled);
    imageOff = loadSkin(off);
    imageOffHover = loadSkin(offHover);
    imageOffDisabled = loadSkin(offDisabled);
    // This points at a member, so later assignments to the images, as in ScaleImages, leave it
    // valid. It also gives updateGeometry a face to measure before the first paint picks the right
    // one.
    currentImage = &imageOff;
    updateGeometry();
}

void CheckBox::setTextStyled(const QString& text, const TextStyle* style) {
    if (!style)
        return;
    const QImage label = style->GenerateTextImage(text);
    const QSize box = imageOn.size().isValid() ? imageOn.size() : QSize(0, 0);
    const int dy = (box.height() - label.height()) / 2;
    // The overlay spans the box as well, so the label is already clear of it when painted: a 16 x
    // 16 box and a 40 x 10 label give dy 3 and an overlay of 59 x 13.
    QImage overlay(label.width() + box.width() + 3, std::max(label.height() + dy, 1), QImage::Format_ARGB32);
    // A new QImage holds arbitrary pixels until it is filled.
    overlay.fill(0);
    drawInto(overlay, label, box.width() + 3, dy);
    setTextImage(overlay);
}

void CheckBox::setTextImage(const QImage& image) {
    textImage = std::make_unique<QImage>(image);
    updateGeometry();
}

void CheckBox::setTextImage(const std::string& path) {
    setTextImage(loadSkin(path));
}

void CheckBox::ScaleImages(int width, int height) {
    for (QImage* image :
         {&imageOn, &imageOnHover, &imageOnDisabled, &imageOff, &imageOffHover, &imageOffDisabled})
        if (!image->isNull())
            *image = ImageCroppingResize(*image, width, height, 6, 6);
    updateGeometry();
}

void CheckBox::DrawImageText(const QString& text, int x, int y, int left, int top, int pixelSize,
                             const QString& fontFamily, bool italic, bool bold, uint32_t color, bool shadow) {
    const QImage main = GenerateTextImageSmoothed(text, 0, 0, pixelSize, fontFamily, italic, bold, color);
    const QImage dark = GenerateTextImageSmoothed(text, 0, 0, pixelSize, fontFamily, italic, bold, 0);
    const QImage grey = GenerateTextImageSmoothed(text, 0, 0, pixelSize, fontFamily, italic, bold, 0x404040);
    // With an image 100 wide, left 20 and a caption 40 wide, x becomes 20 + (100 - 20 - 40) / 2 =
    // 40.
    if (x == -1)
        x = left + (imageOn.width() - left - main.width()) / 2;
    if (y == -1)
        y = top + (imageOn.height() - top - main.height()) / 2;
    bakedText = text;
    bakedRect = QRect(QPoint(x, y), main.size());
    bakedRoom = QRect(left, top, imageOn.width() - left, imageOn.height() - top);
    // The shadow goes first, one pixel right and down, so the caption covers it where they
    // overlap. The pixels are merged for good: a second call draws over the first caption until
    // setImages loads fresh faces.
    for (QImage* image : {&imageOn, &imageOnHover, &imageOff, &imageOffHover}) {
        if (shadow)
            drawInto(*image, dark, x + 1, y + 1);
        drawInto(*image, main, x, y);
    }
    drawInto(imageOnDisabled, grey, x, y);
    drawInto(imageOffDisabled, grey, x, y);
}

void CheckBox::DrawImageIcon(const QString& path, int x, int y) {
    const QImage icon = SkinCache::instance().image(path);
    for (QImage* image :
         {&imageOn, &imageOnHover, &imageOnDisabled, &imageOff, &imageOffHover, &imageOffDisabled})
        drawInto(*image, icon, x, y);
}

CheckBox* CheckBox::setChangedEvent(HandledEvent* handler) {
    changedEvent = handler;
    return this;
}

void CheckBox::updateGeometry() {
    int w = 0;
    int h = 0;
    if (currentImage) {
        w = currentImage->width();
        h = currentImage->height();
    }
    if (!text().isEmpty()) {
        const QFontMetrics metrics(font());
        // The 7 is the gap paintEvent leaves between the face and the Qt text.
        w += metrics.horizontalAdvance(text()) + 7;
        h = std::max(h, metrics.height());
    }
    if (textImage) {
        // The label image already includes the width of the box, so the larger width counts and
        // not the sum.
        w = std::max(w, textImage->width());
        h = std::max(h, textImage->height());
    }
    setGeometry(x(), y(), std::max(width(), w), std::max(height(), h));
}

QSize CheckBox::sizeHint() const {
    return size();
}

CheckBox::Face CheckBox::chooseFace(bool checked, bool enabled, bool hover) {
    if (checked)
        return !enabled ? Face::OnDisabled : hover ? Face::OnHover : Face::On;
    return !enabled ? Face::OffDisabled : hover ? Face::OffHover : Face::Off;
}

const QImage& CheckBox::faceImage(Face face) const {
    switch (face) {
    case Face::On:
        return imageOn;
    case Face::OnHover:
        return imageOnHover;
    case Face::OnDisabled:
        return imageOnDisabled;
    case Face::Off:
        return imageOff;
    case Face::OffHover:
        return imageOffHover;
    case Face::OffDisabled:
        break;
    }
    return imageOffDisabled;
}

// The base class handler is not called, so a mouse release toggles and signals from here.
// setChecked runs first, so the changed handler and the receivers of pressed and clicked see the
// new state.
void CheckBox::mouseReleaseEvent(QMouseEvent* /*event*/) {
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (!rect().contains(at))
        return;
    setChecked(!isChecked());
    emit pressed();
    emit clicked(isChecked());
}

void CheckBox::nextCheckState() {
    QCheckBox::nextCheckState();
    emit pressed();
}

void CheckBox::enterEvent(QEnterEvent* /*event*/) {
    hovered = true;
    repaint();
}

void CheckBox::leaveEvent(QEvent* /*event*/) {
    hovered = false;
    repaint();
}

// Enabling or disabling arrives here as a change event, and the repaint then picks the matching
// face.
void CheckBox::changeEvent(QEvent* /*event*/) {
    repaint();
}

void CheckBox::paintEvent(QPaintEvent* event) {
    currentImage = &faceImage(chooseFace(isChecked(), isEnabled(), hovered));
    QPainter p(this);
    if (!currentImage->isNull()) {
        // Face and widget share their origin and the face is drawn unscaled, so one rectangle
        // serves as both source and target, and a partial repaint copies just the exposed pixels.
        const QRect area = event->rect().intersected(currentImage->rect());
        p.drawImage(area.topLeft(), faceCopy.of(*currentImage), area);
    }
    if (!text().isEmpty()) {
        const int x = currentImage->isNull() ? 7 : currentImage->width() + 7;
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(QRect(x, 0, std::max(width() - x, 0), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    if (textImage)
        p.drawImage(textPos, textCopy.of(*textImage));
    // The ring sits two pixels outside the face, cut to the widget; without a face it goes round
    // the whole widget.
    if (hasFocus())
        DrawFocusRing(p,
                      currentImage->isNull() ? rect() : currentImage->rect().adjusted(-2, -2, 2, 2) & rect());
}

void CheckBox::slotStateChanged(int /*state*/) {
    if (changedEvent)
        changedEvent->occured();
}
