/*
 * Draws a scroll bar from skin images, split between the widget, which keeps the paths, lengths
 * and current face of its parts, and a style that turns them into rectangles and pictures. The
 * image setters measure the images, drop the loaded pixmaps and resize the bar. Mouse events and
 * slider signals then choose faces through show(), which asks for a repaint. When the bar paints,
 * the style computes the rectangles from the stored lengths and takes the pictures from pixmap().
 * Drawing and hit testing share those rectangles, so a change to one part's geometry moves both.
 */
#include "gui/widgets/ScrollBar.h"

#include "gui/widgets/ApplicationStyle.h"
#include "gui/widgets/SkinCache.h"

#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <climits>

// Draws and places the parts of every ScrollBar from its images; anything else, and every other
// widget, goes to the application's style.
class ScrollBarSkinStyle : public QProxyStyle {
public:
    static QStyle* instance() { return applicationStyle<ScrollBarSkinStyle>(); }

    // The groove goes first and the handle last, so that the handle lies on top. A part with
    // length 0 is skipped.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const ScrollBar* bar = skinned(control, widget);
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar || !slider) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect& rect = option->rect;
        if (bar->m_grooveLength > 0)
            drawUnrepeated(painter, bar->pixmap(ScrollBar::Target::Groove), grooveRect(*bar, rect));
        if (bar->m_topLeftLength > 0)
            drawUnrepeated(painter, bar->pixmap(ScrollBar::Target::TopLeft), subLineRect(*bar, rect));
        if (bar->m_bottomRightLength > 0)
            drawUnrepeated(painter, bar->pixmap(ScrollBar::Target::BottomRight), addLineRect(*bar, rect));
        const QPixmap& handle = bar->pixmap(ScrollBar::Target::Carriage);
        const QRect handleRect = sliderRects(*bar, *slider)[0];
        if (bar->m_carriageLength > 0 && !handle.isNull() && handleRect.isValid()) {
            // Tiled from a copy placed as the other pictures are.
            const QRect placed = atTopMiddle(handle.size(), handleRect);
            // The offset is the picture point that falls on the rectangle's top left corner. A
            // handle picture 8 wide in a bar 14 wide is placed 3 from the left, so the offset is 8
            // - 3 = 5 and the picture's column 0 lands on x = 3. A rectangle longer than the
            // picture is filled by repeating it.
            painter->drawTiledPixmap(
                handleRect, handle,
                QPoint(handle.width() - (placed.x() - handleRect.x()) % handle.width(),
                       handle.height() - (placed.y() - handleRect.y()) % handle.height()));
        }
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const ScrollBar* bar = skinned(control, widget);
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar || !slider)
            return QProxyStyle::subControlRect(control, option, part, widget);
        switch (part) {
        case SC_ScrollBarGroove:
            return grooveRect(*bar, option->rect);
        case SC_ScrollBarSlider:
            return sliderRects(*bar, *slider)[0];
        case SC_ScrollBarSubPage:
            return sliderRects(*bar, *slider)[1];
        case SC_ScrollBarAddPage:
            return sliderRects(*bar, *slider)[2];
        case SC_ScrollBarSubLine:
            return subLineRect(*bar, option->rect);
        case SC_ScrollBarAddLine:
            return addLineRect(*bar, option->rect);
        default:
            return QRect();
        }
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& at, const QWidget* widget) const override {
        if (!skinned(control, widget))
            return QProxyStyle::hitTestComplexControl(control, option, at, widget);
        // In the order of the parts' flags, the first that holds the point.
        for (uint part = SC_ScrollBarAddLine; part <= SC_ScrollBarGroove; part <<= 1) {
            const QRect r = subControlRect(control, option, SubControl(part), widget);
            // An arrow of length 0 has an invalid rectangle, and so have the first and last flags,
            // which reach the default case of subControlRect(); none of them can be hit.
            if (r.isValid() && r.contains(at))
                return SubControl(part);
        }
        return SC_None;
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        // Reports the minimum that sliderRects() applies, so that anyone asking the style for it
        // agrees with the handle as drawn.
        if (metric == PM_ScrollBarSliderMin)
            if (const ScrollBar* bar = skinned(CC_ScrollBar, widget))
                return bar->m_carriageLength;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    static const ScrollBar* skinned(ComplexControl control, const QWidget* widget) {
        // The cast gives null for a null widget as well as for a plain QScrollBar, so both fall
        // back to the base style.
        return control == CC_ScrollBar ? qobject_cast<const ScrollBar*>(widget) : nullptr;
    }

    // Where a picture of that size starts in the area: at its top, centred across it.
    static QRect atTopMiddle(QSize size, const QRect& area) {
        return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignTop | Qt::AlignHCenter, size, area);
    }

    // The picture at the top of the area, centred across it, cut to it.
    static void drawUnrepeated(QPainter* painter, const QPixmap& picture, const QRect& area) {
        if (picture.isNull())
            return;
        const QRect placed = atTopMiddle(picture.size(), area);
        const QRect shown = placed.intersected(area);
        // Only the overlap is copied, and nothing is scaled. A picture 20 wide over an area 14
        // wide is placed at -3, so its columns 3 to 16 show; a picture shorter than the area
        // leaves the rest unpainted.
        painter->drawPixmap(shown.x(), shown.y(), picture, shown.x() - placed.x(), shown.y() - placed.y(),
                            shown.width(), shown.height());
    }

    // Between the arrows.
    static QRect grooveRect(const ScrollBar& bar, const QRect& rect) {
        // In a vertical bar 200 high with arrows of 16, the groove starts at 16 and is 168 high.
        const int up = bar.m_topLeftLength;
        const int down = bar.m_bottomRightLength;
        return bar.orientation() == Qt::Vertical ? rect.adjusted(0, up, 0, -down)
                                                 : rect.adjusted(up, 0, -down, 0);
    }

    static QRect subLineRect(const ScrollBar& bar, const QRect& rect) {
        const int up = bar.m_topLeftLength;
        return bar.orientation() == Qt::Vertical ? QRect(rect.x(), rect.y(), rect.width(), up)
                                                 : QRect(rect.x(), rect.y(), up, rect.height());
    }

    static QRect addLineRect(const ScrollBar& bar, const QRect& rect) {
        // Measured back from the far end: a bar 200 high with an arrow of 16 gives rows 184 to
        // 199.
        const int down = bar.m_bottomRightLength;
        return bar.orientation() == Qt::Vertical
                   ? QRect(rect.x(), rect.y() + rect.height() - down, rect.width(), down)
                   : QRect(rect.x() + rect.width() - down, rect.y(), down, rect.height());
    }

    // The handle, then the groove before it and after it.
    static std::array<QRect, 3> sliderRects(const ScrollBar& bar, const QStyleOptionSlider& option) {
        const QRect groove = grooveRect(bar, option.rect);
        const bool horizontal = option.orientation == Qt::Horizontal;
        const int room = horizontal ? groove.width() : groove.height();
        // With an empty range there is nothing to scroll, so the handle fills the whole groove.
        int length = room;
        if (option.maximum != option.minimum) {
            const uint range = uint(option.maximum - option.minimum);
            // The handle takes the page's share of the whole content. A range of 100, a page step
            // of 25 and 200 pixels of room give 25 * 200 / 125 = 40. The product is made in 64
            // bits because a large page step would overflow an int.
            length = int((qint64(option.pageStep) * room) / (range + uint(option.pageStep)));
            // The handle never gets shorter than its image length, which also serves for huge
            // ranges. The later cap to the room wins over this minimum, so a small bar keeps its
            // handle inside the groove.
            if (length < bar.m_carriageLength || range > INT_MAX / 2)
                length = bar.m_carriageLength;
            length = std::min(length, room);
        }
        // The handle can travel over the room it leaves free. With 200 pixels of room, a handle of
        // 40 and a position of 50 in 0 to 100, it starts 80 after the groove's start. The position
        // is used rather than the value, so the handle follows a drag even when tracking is off.
        const int start = (horizontal ? groove.left() : groove.top()) +
                          sliderPositionFromValue(option.minimum, option.maximum, option.sliderPosition,
                                                  room - length, option.upsideDown);
        const QRect handle = horizontal ? QRect(start, groove.top(), length, groove.height())
                                        : QRect(groove.left(), start, groove.width(), length);
        // Both corners belong to a QRect, so each page area shares one row of pixels with the
        // handle, or one column in a horizontal bar.
        return {handle, QRect(groove.topLeft(), horizontal ? handle.bottomLeft() : handle.topRight()),
                QRect(horizontal ? handle.topRight() : handle.bottomLeft(), groove.bottomRight())};
    }
};

// The parent is kept because sliderChange() repaints it. The palette's bevel colours are made
// transparent, so that no frame drawn with them shows around the images.
ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent), m_parentWidget(parent) {
    QPalette colours = palette();
    const QColor clear(255, 255, 255, 0);
    for (QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Shadow})
        colours.setColor(QPalette::All, role, clear);
    setPalette(colours);
    connect(this, &QAbstractSlider::sliderPressed, this, &ScrollBar::onCarriagePressed, Qt::DirectConnection);
    connect(this, &QAbstractSlider::sliderReleased, this, &ScrollBar::onCarriageReleased, Qt::DirectConnection);
    // QWidget does not take ownership of a style set this way, so the style object must outlive
    // the bar.
    setStyle(ScrollBarSkinStyle::instance());
}

// Records an image's length along the bar and widens the bar across it when needed. It neither
// drops loaded pixmaps nor repaints; the public setters do that afterwards.
void ScrollBar::setImage(const QString& path, Target target) {
    const QImage image = SkinCache::instance().image(path);
    const bool vertical = orientation() == Qt::Vertical;
    // The bar never gets thinner.
    if (vertical)
        resize(std::max(width(), image.width()), height());
    else
        resize(width(), std::max(height(), image.height()));
    const int along = vertical ? image.height() : image.width();
    switch (target) {
    case Target::Groove:
        m_grooveLength = along;
        m_backgroundImage = path;
        // Once the window colour is transparent the palette is left alone, so later groove images
        // do not set it again.
        if (along > 0 && palette().color(QPalette::Window) != Qt::transparent) {
            // Nothing behind the groove, even where the bar is drawn on its own.
            QPalette colours = palette();
            for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
                colours.setColor(QPalette::All, role, Qt::transparent);
            setPalette(colours);
        }
        break;
    case Target::TopLeft:
        // The longest image of the arrow decides, so changing faces does not move the groove. A
        // later, shorter set does not shrink the arrow either.
        m_topLeftLength = std::max(m_topLeftLength, along);
        break;
    case Target::BottomRight:
        m_bottomRightLength = std::max(m_bottomRightLength, along);
        break;
    case Target::Carriage:
        // A vertical handle image holds three states stacked; the last one set counts.
        m_carriageLength = vertical ? image.height() / 3 : std::max(m_carriageLength, image.width());
        break;
    }
}

// The paths are stored in the order normal, hover, pressed, disabled, and pixmap() uses the face
// as the index, so the Face values must keep this order.
void ScrollBar::setGroup(Images& group, Target target, const Images& paths) {
    for (size_t i = 0; i < paths.size(); ++i) {
        setImage(paths[i], target);
        group[i] = paths[i];
    }
}

void ScrollBar::setBackgroundImage(const QString& groove) {
    setImage(groove, Target::Groove);
    // Needed after every change of path: pixmap() loads only into an empty slot and would
    // otherwise go on returning the old picture.
    forgetPixmaps();
    updateStyle();
}

// Like the two arrow setters, puts the part back to its normal face, so a face chosen by an
// earlier mouse event does not carry over to the new images.
void ScrollBar::setCarriageImage(const QString& normal, const QString& hover, const QString& pressed,
                                 const QString& disabled) {
    setGroup(m_carriageImages, Target::Carriage, {normal, hover, pressed, disabled});
    m_carriage = Face::Normal;
    forgetPixmaps();
    updateStyle();
}

void ScrollBar::setTopLeftImage(const QString& normal, const QString& hover, const QString& pressed,
                                const QString& disabled) {
    setGroup(m_topLeftImages, Target::TopLeft, {normal, hover, pressed, disabled});
    m_topLeft = Face::Normal;
    forgetPixmaps();
    updateStyle();
}

void ScrollBar::setBottomRightImage(const QString& normal, const QString& hover, const QString& pressed,
                                    const QString& disabled) {
    setGroup(m_bottomRightImages, Target::BottomRight, {normal, hover, pressed, disabled});
    m_bottomRight = Face::Normal;
    forgetPixmaps();
    updateStyle();
}

// Sets all the parts but drops the pixmaps and updates the layout only once, at the end.
void ScrollBar::setImages(const Images& topLeft, const Images& bottomRight, const Images& carriage,
                          const QString& groove) {
    setGroup(m_topLeftImages, Target::TopLeft, topLeft);
    setGroup(m_bottomRightImages, Target::BottomRight, bottomRight);
    setGroup(m_carriageImages, Target::Carriage, carriage);
    setImage(groove, Target::Groove);
    m_topLeft = Face::Normal;
    m_bottomRight = Face::Normal;
    m_carriage = Face::Normal;
    forgetPixmaps();
    updateStyle();
}

void ScrollBar::forgetPixmaps() {
    m_groovePixmap = QPixmap();
    for (auto& faces : m_facePixmaps)
        for (QPixmap& face : faces)
            face = QPixmap();
}

// Loads each picture on first use and keeps it until forgetPixmaps(). A part without a path gives
// a null pixmap, which the style does not draw; a path that fails to load is tried again at the
// next call.
const QPixmap& ScrollBar::pixmap(Target target) const {
    if (target == Target::Groove) {
        if (m_groovePixmap.isNull() && !m_backgroundImage.isEmpty())
            m_groovePixmap = QPixmap(m_backgroundImage);
        return m_groovePixmap;
    }
    const Face face = target == Target::Carriage  ? m_carriage
                      : target == Target::TopLeft ? m_topLeft
                                                  : m_bottomRight;
    const Images& paths = target == Target::Carriage  ? m_carriageImages
                          : target == Target::TopLeft ? m_topLeftImages
                                                      : m_bottomRightImages;
    // The groove has its own slot, so the table starts at the target after it and the index is one
    // lower.
    QPixmap& loaded = m_facePixmaps[size_t(target) - 1][size_t(face)];
    if (loaded.isNull() && !paths[size_t(face)].isEmpty())
        loaded = QPixmap(paths[size_t(face)]);
    return loaded;
}

// Sets the length along the bar to the longer of groove and handle, leaves the thickness alone,
// and tells the layout that the size hint may have changed.
void ScrollBar::updateStyle() {
    const int length = std::max(m_grooveLength, m_carriageLength);
    if (orientation() == Qt::Vertical)
        resize(width(), length);
    else
        resize(length, height());
    update();
    updateGeometry();
}

void ScrollBar::show(Face carriage, Face topLeft, Face bottomRight) {
    // Mouse moves arrive in quick succession, and most leave the faces as they are; returning here
    // spares a repaint and a new layout for each.
    if (carriage == m_carriage && topLeft == m_topLeft && bottomRight == m_bottomRight)
        return;
    m_carriage = carriage;
    m_topLeft = topLeft;
    m_bottomRight = bottomRight;
    update();
    updateGeometry();
}

// The thickness is the current one, which setImage() has grown to fit the images; the length is
// the groove image's.
QSize ScrollBar::sizeHint() const {
    return orientation() == Qt::Vertical ? QSize(width(), m_grooveLength) : QSize(m_grooveLength, height());
}

void ScrollBar::resetFaces() {
    show(Face::Normal, Face::Normal, Face::Normal);
}

// Picks the faces of the arrows from the pointer's place and keeps the handle's face, which
// follows the slider signals. Outside the bar all three parts go back to normal. While the left
// button is held this does nothing, so the faces chosen at the press stay until the release.
void ScrollBar::updateMouseEvent(const QMouseEvent& event) {
    if (!m_hoverTracking)
        return;
    const QPoint at = mapFromGlobal(event.globalPosition().toPoint());
    if (at.x() < 0 || at.x() > width() || at.y() < 0 || at.y() > height()) {
        resetFaces();
        return;
    }
    const int along = orientation() == Qt::Vertical ? at.y() : at.x();
    const Face active = m_pressed ? Face::Pressed : Face::Hover;
    // With a groove image of 200 and arrows of 16, positions 0 to 15 are in the first arrow and
    // those from 185 on are in the second.
    const bool inUp = along < m_topLeftLength;
    const bool inDown = along > m_grooveLength - m_bottomRightLength;
    if (m_pressed && inUp) {
        show(m_carriage, Face::Pressed, m_bottomRight);
        return;
    }
    // A press on the first arrow has already returned above, so that arrow can only get the hover
    // face here, while the second can get hover or pressed.
    show(m_carriage, !m_pressed && inUp ? active : Face::Normal, inDown ? active : Face::Normal);
}

void ScrollBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The order matters: the flag makes the update choose the pressed face, and tracking is
        // switched off only afterwards, since the update would return at once without it.
        m_pressed = true;
        updateMouseEvent(*event);
        m_hoverTracking = false;
    }
    // The base class comes last; when the press takes hold of the handle it emits sliderPressed,
    // and onCarriagePressed() then changes the handle alone.
    QScrollBar::mousePressEvent(event);
}

void ScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Both flags change before the update, so an arrow still under the pointer goes from
        // pressed to hover, and a release outside the bar resets all the faces.
        m_hoverTracking = true;
        m_pressed = false;
        updateMouseEvent(*event);
    }
    QScrollBar::mouseReleaseEvent(event);
}

void ScrollBar::mouseMoveEvent(QMouseEvent* event) {
    updateMouseEvent(*event);
    QScrollBar::mouseMoveEvent(event);
}

void ScrollBar::enterEvent(QEnterEvent* event) {
    // Without tracking, Qt sends moves only while a button is held, and the arrows would not show
    // their hover face.
    setMouseTracking(true);
    QScrollBar::enterEvent(event);
}

void ScrollBar::leaveEvent(QEvent* event) {
    setMouseTracking(false);
    resetFaces();
    QScrollBar::leaveEvent(event);
}

void ScrollBar::onCarriagePressed() {
    show(Face::Pressed, m_topLeft, m_bottomRight);
}

void ScrollBar::onCarriageReleased() {
    show(Face::Normal, m_topLeft, m_bottomRight);
}

void ScrollBar::sliderChange(SliderChange change) {
    // The base class handles the change first, so the parent's repaint below happens with the bar
    // already up to date.
    QScrollBar::sliderChange(change);
    // repaint() paints before it returns, unlike update(), so the parent shows the new value
    // within the same call. A hidden bar or one without a parent skips this.
    if (change == SliderValueChange && isVisible() && m_parentWidget)
        m_parentWidget->repaint();
}
