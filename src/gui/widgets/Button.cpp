/*
 * Paints a button from four pictures, one per face, with text either drawn into the pictures
 * beforehand or laid over them at each paint. setImages() stores the pictures, and setGeometry()
 * reloads those that have paths and fits all four to the new size. The setTextStyled() functions
 * then draw into the fitted pictures, so they come after images and size. paintEvent() picks the
 * face from the widget's state and adds the other layers over it. Handlers are reached through
 * Qt's button signals.
 */
#include "gui/widgets/Button.h"

#include "gui/widgets/HandledEvent.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBorder = 6;
// Pixels the text moves right, and loses in width, when the button has an icon.
constexpr int kIconPad = 25;
// Pixels displayedText() keeps free for the right icon.
constexpr int kRightIconRoom = 66;

Qt::Alignment horizontalFlag(int align) {
    switch (align) {
    case 0:
        return Qt::AlignLeft;
    case 1:
        return Qt::AlignHCenter;
    case 2:
        return Qt::AlignRight;
    }
    // Any other value sets no flag, which Qt lays out as left; verticalFlag() likewise falls back
    // to the top.
    return {};
}

Qt::Alignment verticalFlag(int align) {
    switch (align) {
    case 0:
        return Qt::AlignTop;
    case 1:
        return Qt::AlignVCenter;
    case 2:
        return Qt::AlignBottom;
    }
    return {};
}

void fire(HandledEvent* handler) {
    if (handler)
        handler->occured();
}

// A picture fitted to a button's size; a picture of that size is used as it is.
QImage fitted(const QImage& picture, QSize size) {
    // A null picture stays null, and paintEvent() then draws no face.
    if (picture.isNull() || picture.size() == size)
        return picture;
    return ImageCroppingResize(picture, size.width(), size.height(), kBorder, kBorder);
}

// The picture drawn over a face at a point.
void drawOver(QImage& target, const QImage& picture, QPoint at) {
    if (target.isNull() || picture.isNull())
        return;
    QPainter painter(&target);
    painter.drawImage(at, picture);
}

// A button's natural palette with a clear Button brush. Buttons side by side share one natural
// palette, so the last one made is kept (GUI thread only, as buttons are).
const QPalette& clearButtonPalette(const QPalette& natural) {
    static QPalette lastNatural;
    static QPalette lastClear;
    static bool made = false;
    // The resolve mask is compared too: palettes with equal brushes can still differ in what they
    // inherit. The returned reference is to a static that the next different palette overwrites,
    // so callers copy it at once, as setPalette() does.
    if (!made || natural.resolveMask() != lastNatural.resolveMask() || natural != lastNatural) {
        lastNatural = natural;
        lastClear = natural;
        lastClear.setBrush(QPalette::Button, QBrush(QColor(255, 255, 255, 0)));
        made = true;
    }
    return lastClear;
}

} // namespace

Button::Button(QWidget* parent) : QAbstractButton(parent), textFont(QStringLiteral("Arial"), 10, -1, false) {
    setDown(false);
    setPalette(clearButtonPalette(palette()));
    // Reached by Tab, not taken by a click: the ring then means the keyboard is here.
    setFocusPolicy(Qt::TabFocus);
}

// The signal is connected once, at the first handler; a second connection would run the handler
// twice per click. Later calls only swap the pointer, and after a null one the connection stays
// but fire() does nothing.
Button* Button::setPressedEvent(HandledEvent* handler) {
    pressedEvent = handler;
    if (handler && !clickedConnected)
        clickedConnected = bool(connect(this, &QAbstractButton::clicked, this, &Button::slotClicked));
    return this;
}

// Runs as the button goes down, while the handler of setPressedEvent() waits for the completed
// click.
Button* Button::setLowPressedEvent(HandledEvent* handler) {
    lowPressedEvent = handler;
    if (handler && !pressedConnected)
        pressedConnected = bool(connect(this, &QAbstractButton::pressed, this, &Button::slotPressed));
    return this;
}

Button* Button::setLowReleasedEvent(HandledEvent* handler) {
    lowReleasedEvent = handler;
    if (handler && !releasedConnected)
        releasedConnected = bool(connect(this, &QAbstractButton::released, this, &Button::slotReleased));
    return this;
}

void Button::slotClicked(bool) {
    fire(pressedEvent);
}

void Button::slotPressed() {
    fire(lowPressedEvent);
}

void Button::slotReleased() {
    fire(lowReleasedEvent);
}

// Returns a reference so that callers can change the stored picture in place. The return after the
// switch covers values outside the enum.
QImage& Button::image(Face face) {
    switch (face) {
    case Face::Normal:
        return normalImage;
    case Face::Hover:
        return hoverImage;
    case Face::Pressed:
        return pressedImage;
    case Face::Disabled:
        return disabledImage;
    }
    return normalImage;
}

const std::string& Button::path(Face face) const {
    switch (face) {
    case Face::Normal:
        return normalPath;
    case Face::Hover:
        return hoverPath;
    case Face::Pressed:
        return pressedPath;
    case Face::Disabled:
        return disabledPath;
    }
    return normalPath;
}

// The cast only reads: the picture is returned by value.
QImage Button::faceImage(Face face) const {
    return const_cast<Button*>(this)->image(face);
}

// The normal picture sets the button's size and the other faces are fitted to it. The paths are
// kept because setGeometry() loads from them again at each call.
void Button::setImages(const std::string& normal, const std::string& hover, const std::string& pressed,
                       const std::string& disabled) {
    normalPath = normal;
    hoverPath = hover;
    pressedPath = pressed;
    disabledPath = disabled;
    SkinCache& skins = SkinCache::instance();
    normalImage = skins.image(QString::fromStdString(normal));
    hoverImage = skins.image(QString::fromStdString(hover));
    pressedImage = skins.image(QString::fromStdString(pressed));
    disabledImage = skins.image(QString::fromStdString(disabled));
    current = Face::Normal;
    setGeometry(x(), y(), normalImage.width(), normalImage.height());
}

void Button::setImages(const QImage& normal, const QImage& hover, const QImage& pressed,
                       const QImage& disabled) {
    normalImage = normal;
    hoverImage = hover;
    pressedImage = pressed;
    disabledImage = disabled;
    current = Face::Normal;
    setGeometry(x(), y(), normalImage.width(), normalImage.height());
}

// QWidget's setGeometry() is not virtual, so only calls made through Button refit the faces; a
// layout resizes the widget without coming here.
void Button::setGeometry(int x, int y, int w, int h) {
    // Faces reloaded from their paths have lost the baked caption; faces fitted to another size
    // have it stretched.
    if (!normalPath.empty() || QSize(w, h) != size())
        bakedText.clear();
    for (const Face face : {Face::Normal, Face::Hover, Face::Pressed, Face::Disabled}) {
        QImage& target = image(face);
        // A face with a path starts again from the unfitted picture, so repeated resizing does not
        // add up. One without a path is fitted from its last size, and a failed load keeps the
        // picture it had.
        if (const std::string& from = path(face); !from.empty()) {
            const QImage loaded = SkinCache::instance().image(QString::fromStdString(from));
            if (!loaded.isNull())
                target = loaded;
        }
        target = fitted(target, QSize(w, h));
    }
    // Comes last because the test at the top compares against the old size().
    QWidget::setGeometry(x, y, w, h);
}

// Painting detaches the implicitly shared QImage, so the marks stay in this button's copy and do
// not show on other buttons with the same skin.
void Button::drawOnFace(Face face, const QImage& picture, QPoint at) {
    drawOver(image(face), picture, at);
}

void Button::bake(const QImage& text, const QImage& disabledText, QPoint at) {
    drawOnFace(Face::Normal, text, at);
    drawOnFace(Face::Hover, text, at);
    drawOnFace(Face::Pressed, text, at);
    drawOnFace(Face::Disabled, disabledText, at);
}

void Button::setTextStyled(const QString& text, const TextStyle* style, const TextStyle* disabledStyle) {
    setTextStyled(text, 0, 0, 0, 0, style, disabledStyle);
}

// Centres the text in what the margins leave. For a 100 x 30 face, left 10, right 20 and a 40 x 12
// text, x is 10 + (100 - 10 - 20 - 40) / 2 = 25 and y is (30 - 12) / 2 = 9. A text wider than that
// room starts left of the margin.
void Button::setTextStyled(const QString& text, int left, int right, int top, int bottom,
                           const TextStyle* style, const TextStyle* disabledStyle) {
    if (!style)
        return;
    const QImage styled = style->GenerateTextImage(text);
    const QPoint at(left + (normalImage.width() - left - right - styled.width()) / 2,
                    top + (normalImage.height() - top - bottom - styled.height()) / 2);
    bakeCaption(text, at, style, disabledStyle);
}

// Draws over whatever the faces already hold, so replacing a caption needs fresh faces first.
// bakedText and bakedRect record what was drawn and where, measured with the normal style; without
// a disabled style the normal one serves both.
void Button::bakeCaption(const QString& text, QPoint at, const TextStyle* style, const TextStyle* disabledStyle) {
    if (!style)
        return;
    const QImage styled = style->GenerateTextImage(text);
    bake(styled, (disabledStyle ? disabledStyle : style)->GenerateTextImage(text), at);
    bakedText = text;
    bakedRect = QRect(at, styled.size());
}

void Button::setTextStyled(const QString& text, const TextStyle* style, const TextStyle* disabledStyle,
                           const QString& iconPath, const QString& disabledIconPath) {
    if (!style)
        return;
    SkinCache& skins = SkinCache::instance();
    const QImage icon = skins.image(iconPath);
    const QImage disabledIcon = skins.image(disabledIconPath.isEmpty() ? iconPath : disabledIconPath);
    const QImage styled = style->GenerateTextImage(text);
    // The text is centred, then moved right by half the icon, and the icon is centred in the space
    // to its left. With a 120 px face, a 40 px text and a 16 px icon, tx is 40 + 8 = 48 and ix is
    // (48 - 16) / 2 = 16. A null icon has width 0 and leaves the text centred.
    const int tx = (normalImage.width() - styled.width()) / 2 + icon.width() / 2;
    const int ty = (normalImage.height() - styled.height()) / 2;
    const int ix = (tx - icon.width()) / 2;
    const int iy = (normalImage.height() - icon.height()) / 2;
    bakeCaption(text, QPoint(tx, ty), style, disabledStyle);
    drawOnFace(Face::Normal, icon, QPoint(ix, iy));
    drawOnFace(Face::Hover, icon, QPoint(ix, iy));
    drawOnFace(Face::Pressed, icon, QPoint(ix, iy));
    drawOnFace(Face::Disabled, disabledIcon, QPoint(ix, iy));
}

void Button::setRightIcon(const QIcon& icon) {
    rightIcon = icon;
    update();
}

// Takes effect at the next paint; no repaint is asked for. A vertical offset of 0 means none and
// selects the baseline from the font's ascent.
void Button::setTextOffset(int x, int y) {
    textOffsetX = x;
    textOffsetY = y;
}

void Button::setTextAlignment(int horizontal, int vertical) {
    textAlignH = horizontal;
    textAlignV = vertical;
}

void Button::setOverlay(const QImage& image, int x, int y) {
    overlayImage = image;
    overlayX = x;
    overlayY = y;
}

// Sets both the down and the checked state, since chooseFace() shows the pressed face for either.
// Setting down from code emits neither pressed() nor clicked(), so those handlers do not run. An
// unknown value changes nothing.
void Button::setState(int state) {
    switch (state) {
    case StateNormal:
    case StateUp:
        setEnabled(true);
        setDown(false);
        if (isCheckable())
            setChecked(false);
        break;
    case StateDown:
        setEnabled(true);
        setDown(true);
        if (isCheckable())
            setChecked(true);
        break;
    case StateDisabled:
        setEnabled(false);
        break;
    default:
        break;
    }
}

// Follows the face last painted or reset by setImages(); without a picture the present size is the
// hint.
QSize Button::sizeHint() const {
    const QImage shown = faceImage(current);
    return shown.isNull() ? size() : shown.size();
}

// The order is the priority: a disabled button shows its disabled face even while checked, and a
// pressed one ignores the mouse being over it.
Button::Face Button::chooseFace(bool enabled, bool down, bool checked, bool hovered) {
    if (!enabled)
        return Face::Disabled;
    if (down || checked)
        return Face::Pressed;
    if (hovered)
        return Face::Hover;
    return Face::Normal;
}

void Button::enterEvent(QEnterEvent*) {
    hovered = true;
    update();
}

void Button::leaveEvent(QEvent*) {
    hovered = false;
    update();
}

void Button::changeEvent(QEvent*) {
    update();
}

// Shortens by the share of characters that fits, an estimate rather than a measurement. At width
// 100 with no icons, margin or offset, room is 90; a text of 20 characters and 120 px gives 0.75,
// so 15 characters and the dots remain. The early return for an empty or zero-width text also
// prevents a division by zero.
QString Button::displayedText() const {
    const QString full = text();
    const int iconPad = icon().isNull() ? 0 : kIconPad;
    const int room =
        width() - textRightMargin - textOffsetX - iconPad - (rightIcon.isNull() ? 0 : kRightIconRoom) - 10;
    const int textWidth = QFontMetrics(textFont).horizontalAdvance(full);
    if (full.isEmpty() || textWidth <= 0)
        return full;
    const double ratio = double(room) / textWidth;
    if (ratio >= 1)
        return full;
    // The clamp covers a negative room on a very narrow button: nothing is kept and only the dots
    // show.
    const auto keep = qsizetype(std::clamp(std::trunc(full.size() * ratio), 0.0, double(full.size())));
    return keep < full.size() ? full.left(keep) + QStringLiteral("...") : full;
}

void Button::drawText(QPainter& painter) {
    painter.setFont(textFont);
    painter.setPen(isEnabled() ? textColor : QColor(128, 128, 128));
    const Qt::Alignment flags = horizontalFlag(textAlignH) | verticalFlag(textAlignV);
    // Laid out with the full text, so a shortened one starts where the full one would.
    const QRect box = painter.boundingRect(rect(), int(flags), text());
    const int iconPad = icon().isNull() ? 0 : kIconPad;
    if (!icon().isNull())
        icon().paint(&painter, QRect(QPoint(10, 0), QPoint(width() - 18, height() - 1)),
                     Qt::AlignLeft | Qt::AlignVCenter, QIcon::Normal, QIcon::Off);
    // Without an offset the baseline sits one ascent below the top of the laid-out box, so the
    // text shows where the alignment put it.
    const int baseline =
        textOffsetY != 0 ? box.top() + textOffsetY : box.top() + QFontMetrics(textFont).ascent();
    painter.drawText(QPoint(box.left() + textOffsetX + iconPad, baseline), displayedText());
}

void Button::paintEvent(QPaintEvent* event) {
    // Kept in a member because sizeHint() reads it as well.
    current = chooseFace(isEnabled(), isDown(), isCheckable() && isChecked(), hovered);
    const QImage& shown = image(current);
    const QRect area = event->rect();
    if (!shown.isNull()) {
        QPainter painter(this);
        // Source and target are the same rectangle: only the exposed part is copied, unscaled.
        painter.drawImage(area, shownCopy.of(shown), area);
    }
    if (!text().isEmpty()) {
        QPainter painter(this);
        drawText(painter);
    }
    if (!overlayImage.isNull()) {
        QPainter painter(this);
        painter.drawImage(QPoint(overlayX, overlayY), overlayImage);
    }
    if (!caption.isEmpty()) {
        QPainter painter(this);
        painter.setFont(textFont);
        painter.setPen(textColor);
        const QFontMetrics metrics(textFont);
        const int x = (shown.width() - metrics.horizontalAdvance(caption)) / 2;
        // Puts the baseline low on the face: for a height of 100 and a font height of 16, (165 +
        // 16) * 0.5 gives 90. The caption is centred on the picture's width, not the widget's.
        const int y = int((shown.height() * 1.65 + metrics.height()) * 0.5);
        painter.drawText(QPoint(x, y), caption);
    }
    if (!rightIcon.isNull()) {
        QPainter painter(this);
        // The icon's right edge lies at width - 28, such as 172 on a button 200 wide.
        rightIcon.paint(&painter, QRect(QPoint(0, 0), QPoint(width() - 28, height() - 1)),
                        Qt::AlignRight | Qt::AlignVCenter, QIcon::Normal, QIcon::Off);
    }
    // Drawn last so that no other layer covers the ring.
    if (hasFocus()) {
        QPainter painter(this);
        DrawFocusRing(painter, rect());
    }
}
