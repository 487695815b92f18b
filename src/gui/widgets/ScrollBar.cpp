#include "gui/widgets/ScrollBar.h"
#include "gui/widgets/SkinCache.h"

#include <QMouseEvent>

#include <algorithm>

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent), m_parentWidget(parent) {
    QPalette colours = palette();
    const QColor clear(255, 255, 255, 0);
    for (QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Shadow})
        colours.setColor(QPalette::All, role, clear);
    setPalette(colours);
    connect(this, &QAbstractSlider::sliderPressed, this, &ScrollBar::onCarriagePressed, Qt::DirectConnection);
    connect(this, &QAbstractSlider::sliderReleased, this, &ScrollBar::onCarriageReleased, Qt::DirectConnection);
    rebuildSheets();
}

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
        break;
    case Target::TopLeft:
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

void ScrollBar::setGroup(Images& group, Target target, const Images& paths) {
    for (size_t i = 0; i < paths.size(); ++i) {
        setImage(paths[i], target);
        group[i] = paths[i];
    }
}

void ScrollBar::setBackgroundImage(const QString& groove) {
    setImage(groove, Target::Groove);
    rebuildSheets();
    updateStyle();
}

void ScrollBar::setCarriageImage(const QString& normal, const QString& hover, const QString& pressed,
                                 const QString& disabled) {
    setGroup(m_carriageImages, Target::Carriage, {normal, hover, pressed, disabled});
    m_carriage = Face::Normal;
    rebuildSheets();
    updateStyle();
}

void ScrollBar::setTopLeftImage(const QString& normal, const QString& hover, const QString& pressed,
                                const QString& disabled) {
    setGroup(m_topLeftImages, Target::TopLeft, {normal, hover, pressed, disabled});
    m_topLeft = Face::Normal;
    rebuildSheets();
    updateStyle();
}

void ScrollBar::setBottomRightImage(const QString& normal, const QString& hover, const QString& pressed,
                                    const QString& disabled) {
    setGroup(m_bottomRightImages, Target::BottomRight, {normal, hover, pressed, disabled});
    m_bottomRight = Face::Normal;
    rebuildSheets();
    updateStyle();
}

int ScrollBar::stateIndex(Face carriage, Face topLeft, Face bottomRight) {
    return (carriage == Face::Pressed ? 9 : 0) + int(topLeft) * 3 + int(bottomRight);
}

void ScrollBar::setImages(const Images& topLeft, const Images& bottomRight, const Images& carriage,
                          const QString& groove) {
    setGroup(m_topLeftImages, Target::TopLeft, topLeft);
    setGroup(m_bottomRightImages, Target::BottomRight, bottomRight);
    setGroup(m_carriageImages, Target::Carriage, carriage);
    setImage(groove, Target::Groove);
    m_topLeft = Face::Normal;
    m_bottomRight = Face::Normal;
    m_carriage = Face::Normal;
    rebuildSheets();
    updateStyle();
}

void ScrollBar::rebuildSheets() {
    for (QString& sheet : m_sheets)
        sheet.clear();
}

const QString& ScrollBar::sheet(Face carriage, Face topLeft, Face bottomRight) {
    QString& built = m_sheets[size_t(stateIndex(carriage, topLeft, bottomRight))];
    if (built.isEmpty())
        built = buildSheet(carriage, topLeft, bottomRight);
    return built;
}

QString ScrollBar::buildSheet(Face carriage, Face topLeft, Face bottomRight) const {
    const auto image = [](const QString& path) {
        return QStringLiteral("background: transparent;background-image: url(%1);background-repeat: no-repeat;")
            .arg(path);
    };
    const QString none = QStringLiteral("background: none;");
    const bool vertical = orientation() == Qt::Vertical;
    const int g = m_grooveLength;
    const int c = m_carriageLength;
    const int u = m_topLeftLength;
    const int d = m_bottomRightLength;
    const QString o = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    const QString groove = g > 0 ? image(m_backgroundImage) : none;
    const QString handle =
        c > 0 ? QStringLiteral("background: transparent;background-image: url(%1);")
                    .arg(m_carriageImages[size_t(carriage)])
              : none;
    const QString up = u > 0 ? image(m_topLeftImages[size_t(topLeft)]) : none;
    const QString down = d > 0 ? image(m_bottomRightImages[size_t(bottomRight)]) : none;
    const QString margin = vertical ? QStringLiteral("margin: %1px 0px %2px 0px;").arg(u).arg(d)
                                    : QStringLiteral("margin: 0px %1px 0px %2px;").arg(d).arg(u);
    const QString minimum = (vertical ? QStringLiteral("min-height: %1px;") : QStringLiteral("min-width: %1px;")).arg(c);
    const QString size = vertical ? QStringLiteral("height: %1px;") : QStringLiteral("width: %1px;");
    return QStringLiteral("QScrollBar:") + o + " {" + groove + "border: none;" + margin + "}QScrollBar::handle:" + o +
           " {" + handle + minimum + "}QScrollBar::sub-line:" + o + " {" + up + "border: none;" + size.arg(u) +
           "subcontrol-origin: margin;" +
           (vertical ? "subcontrol-position: top;" : "subcontrol-position: left;") + "}QScrollBar::add-line:" + o +
           " {" + down + "border: none;" + size.arg(d) + "subcontrol-origin: margin;" +
           (vertical ? "subcontrol-position: bottom;" : "subcontrol-position: right;") + "}";
}

void ScrollBar::updateStyle() {
    const int length = std::max(m_grooveLength, m_carriageLength);
    if (orientation() == Qt::Vertical)
        resize(width(), length);
    else
        resize(length, height());
    const QString& wanted = sheet(m_carriage, m_topLeft, m_bottomRight);
    if (styleSheet() == wanted) {
        // The same sheet again would only be parsed and polished again; what its re-polish does
        // besides is to repaint and to ask the holder's layout to place the bar again (a list's
        // owner may have moved it).
        update();
        updateGeometry();
        return;
    }
    setStyleSheet(wanted);
    ++m_sheetsApplied;
}

void ScrollBar::show(Face carriage, Face topLeft, Face bottomRight) {
    if (carriage == m_carriage && topLeft == m_topLeft && bottomRight == m_bottomRight)
        return;
    m_carriage = carriage;
    m_topLeft = topLeft;
    m_bottomRight = bottomRight;
    setStyleSheet(sheet(carriage, topLeft, bottomRight));
    ++m_sheetsApplied;
}

QSize ScrollBar::sizeHint() const {
    return orientation() == Qt::Vertical ? QSize(width(), m_grooveLength) : QSize(m_grooveLength, height());
}

void ScrollBar::resetFaces() {
    show(Face::Normal, Face::Normal, Face::Normal);
}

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
    const bool inUp = along < m_topLeftLength;
    const bool inDown = along > m_grooveLength - m_bottomRightLength;
    if (m_pressed && inUp) {
        show(m_carriage, Face::Pressed, m_bottomRight);
        return;
    }
    show(m_carriage, !m_pressed && inUp ? active : Face::Normal, inDown ? active : Face::Normal);
}

void ScrollBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        updateMouseEvent(*event);
        m_hoverTracking = false;
    }
    QScrollBar::mousePressEvent(event);
}

void ScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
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
    QScrollBar::sliderChange(change);
    if (change == SliderValueChange && isVisible() && m_parentWidget)
        m_parentWidget->repaint();
}
