/*
 * Turns the skin images into three ready-made style sheets and switches between them as the handle
 * is pressed, released or disabled. The image setters measure each picture through the skin cache,
 * then rebuild the sheets from the stored lengths and paths. The slider's own signals, connected
 * in the constructor, drive the state, and value changes pass through the snapping step before the
 * optional event is raised.
 */
#include "gui/widgets/Slider.h"

#include "gui/widgets/HandledEvent.h"
#include "gui/widgets/SkinCache.h"

#include <QEvent>

#include <algorithm>
#include <cstdlib>

Slider::Slider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
    QPalette pal = palette();
    for (QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Shadow})
        pal.setColor(QPalette::All, role, QColor(255, 255, 255, 0));
    setPalette(pal);
    setRange(0, 100);
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QSlider::sliderPressed, this, &Slider::onCarriagePressed, Qt::DirectConnection);
    connect(this, &QSlider::sliderReleased, this, &Slider::onCarriageReleased, Qt::DirectConnection);
    connect(this, &QSlider::valueChanged, this, &Slider::onValueChanged, Qt::DirectConnection);
}

// A distance of 0, the default, turns snapping off. Returns the slider so that calls can be
// chained.
Slider* Slider::setSnap(int value, int distance) {
    m_snapValue = value;
    m_snapDistance = distance;
    return this;
}

void Slider::setBackgroundImage(const QString& path) {
    setImage(path, Target::Groove);
    // The path must be stored before updateStyle(), which writes it into the sheets.
    m_backgroundImage = path;
    updateStyle();
}

void Slider::setCarriageImage(const QString& normal, const QString& hover, const QString& pressed,
                              const QString& disabled) {
    const std::array<QString, 4> paths{normal, hover, pressed, disabled};
    for (const QString& path : paths)
        setImage(path, Target::Carriage);
    m_carriageImages = paths;
    updateStyle();
}

void Slider::setImage(const QString& path, Target target) {
    const QImage image = SkinCache::instance().image(path);
    const bool vertical = orientation() == Qt::Vertical;
    // Across its length the slider only grows to fit an image; the length itself is set later, in
    // updateStyle().
    if (vertical)
        setGeometry(x(), y(), std::max(width(), image.width()), height());
    else
        setGeometry(x(), y(), width(), std::max(height(), image.height()));
    if (target == Target::Groove)
        m_grooveLength = vertical ? image.height() : image.width();
    else if (vertical)
        m_carriageLength = image.height();
    else
        m_carriageLength = std::max(m_carriageLength, image.width());
}

QString Slider::sheetFor(HandleState state) const {
    const bool vertical = orientation() == Qt::Vertical;
    const QString o = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    // The images have four entries and HandleState three, so the enum value cannot serve as the
    // index: Pressed is 1 there but its image is at 2.
    const QString& carriage = m_carriageImages[state == HandleState::Normal    ? 0
                                               : state == HandleState::Pressed ? 2
                                                                               : 3];
    // A length of 0 means that no image was set or that it did not load; the sheet then names no
    // picture.
    const QString groove = m_grooveLength > 0 ? QStringLiteral("background: transparent;background-image: "
                                                               "url(%1);background-repeat: no-repeat;")
                                                    .arg(m_backgroundImage)
                                              : QStringLiteral("background: none;");
    const QString handle =
        m_carriageLength > 0
            ? QStringLiteral("background: transparent;background-image: url(%1);").arg(carriage)
            : QStringLiteral("background: none;");
    const QString size =
        (vertical ? QStringLiteral("height: %1px;") : QStringLiteral("width: %1px;")).arg(m_carriageLength);
    return QStringLiteral("QSlider::groove:") + o + QStringLiteral(" {") + groove +
           QStringLiteral("border: none;}QSlider::handle:") + o + QStringLiteral(" {") + handle + size +
           QStringLiteral("}");
}

void Slider::updateStyle() {
    // The longer part decides: a groove of 100 and a handle of 12 give a slider 100 pixels long.
    const int length = std::max(m_grooveLength, m_carriageLength);
    if (orientation() == Qt::Vertical)
        setGeometry(x(), y(), width(), length);
    else
        setGeometry(x(), y(), length, height());
    for (HandleState state : {HandleState::Normal, HandleState::Pressed, HandleState::Disabled})
        m_sheets[static_cast<int>(state)] = sheetFor(state);
    // Applied directly, since showState() would return early: the state is the same, only its
    // sheet has new content.
    setStyleSheet(m_sheets[static_cast<int>(m_state)]);
}

void Slider::showState(HandleState state) {
    // Setting a style sheet makes Qt style the widget again, so an unchanged state must not reach
    // it.
    if (state == m_state)
        return;
    m_state = state;
    setStyleSheet(m_sheets[static_cast<int>(state)]);
}

void Slider::onCarriagePressed() {
    // Snapping looks at this flag, so a value set by code while the handle is not held stays as
    // given.
    m_carriagePressed = true;
    showState(HandleState::Pressed);
}

void Slider::onCarriageReleased() {
    m_carriagePressed = false;
    // When disabling the slider forces the release, isEnabled() is already false here, so the
    // disabled image is chosen.
    showState(isEnabled() ? HandleState::Normal : HandleState::Disabled);
}

void Slider::changeEvent(QEvent* event) {
    // The base class lets go of a held handle when the slider is disabled; that release must not
    // bring back the normal image, so the state is chosen after it.
    QSlider::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        showState(isEnabled() ? HandleState::Normal : HandleState::Disabled);
}

void Slider::onValueChanged(int value) {
    // The comparison is strict: with snap value 50 and distance 3, 48 jumps to 50 but 47 stays.
    // setValue() enters this slot again with 50, where setting the same value emits nothing, so
    // the recursion ends there. The event is then raised for the inner change and again for the
    // outer one, with the slider at 50 both times.
    if (m_snapDistance > 0 && m_carriagePressed && std::abs(m_snapValue - value) < m_snapDistance)
        setValue(m_snapValue);
    if (m_valueChangedEvent)
        m_valueChangedEvent->occured();
}
