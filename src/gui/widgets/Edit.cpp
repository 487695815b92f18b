#include "gui/widgets/Edit.h"
#include "gui/widgets/HandledEvent.h"
#include "gui/widgets/SkinCache.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

void fire(HandledEvent* hook) {
    if (hook)
        hook->occured();
}

// Key codes above this are keys without a character: arrows, Backspace, Delete, Tab, Return, ...
constexpr int kLastCharacterKey = 0xFFFFFF;

} // namespace

const QString Edit::StyleSheet = QStringLiteral(
    "QLineEdit {border: none;background-color: transparent;color: #D0D0D0;}"
    "QLineEdit:disabled {color: grey;}"
    "QMenu {border: none;background-color: black;}"
    "QMenu::item {background-color: transparent;color: white;}"
    "QMenu::item:selected:!disabled {color: #316AC5;}"
    "QMenu::item:disabled {color: gray;}"
    "QMenu::separator {background: white;height: 1px;}");

Edit::Edit(QWidget* parent) : QLineEdit(parent) {
    basePalette = palette();
    setStyleSheet(StyleSheet);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(this, &QLineEdit::textChanged, this, &Edit::onTextChanged, Qt::DirectConnection);
    connect(this, &QLineEdit::textEdited, this, &Edit::onTextEdited, Qt::DirectConnection);
}

Edit::~Edit() = default;

Edit* Edit::setOnlyDigital(bool on) {
    onlyDigital = on;
    return this;
}

Edit* Edit::SetFloatPointMode(bool on) {
    floatPointMode = on;
    return this;
}

Edit* Edit::allowMinus(bool on) {
    minusAllowed = on;
    return this;
}

Edit* Edit::disableZero(bool on) {
    zeroDisabled = on;
    return this;
}

void Edit::setBackgroundImage(const QImage& normal, const QImage& disabled) {
    bgImage = normal;
    bgImageDisabled = disabled;
    showBackground(&bgImage);
}

void Edit::setBackgroundImage(const QString& normalPath, const QString& disabledPath) {
    setBackgroundImage(SkinCache::instance().image(normalPath), SkinCache::instance().image(disabledPath));
}

void Edit::showBackground(const QImage* image) {
    currentBg = image;
    resize(image->size());
    update();
}

QSize Edit::sizeHint() const {
    return currentBg ? currentBg->size() : size();
}

bool Edit::keyAllowed(const QKeyEvent& event) const {
    const QString text = event.text();
    bool good = false;
    if (floatPointMode) {
        text.toDouble(&good);
        if (!good && text == QLatin1String(".")) {
            bool numberBefore = false;
            this->text().toDouble(&numberBefore);
            good = !this->text().contains(QLatin1Char('.')) && numberBefore;
        }
    } else {
        text.toInt(&good, 10);
    }
    if (good && zeroDisabled && event.key() == Qt::Key_0)
        good = false;
    if (good)
        return true;
    return text == QLatin1String("-") && minusAllowed && !this->text().contains(QLatin1Char('-')) &&
           cursorPosition() == 0;
}

void Edit::keyPressEvent(QKeyEvent* event) {
    if (onlyDigital && event->key() <= kLastCharacterKey && !keyAllowed(*event))
        return;
    const bool wasAccepted = event->isAccepted();
    event->setAccepted(false);
    fire(keyPressedEvent);
    if (event->isAccepted())
        return;
    event->setAccepted(wasAccepted);
    QLineEdit::keyPressEvent(event);
}

void Edit::focusOutEvent(QFocusEvent* event) {
    fire(focusLostEvent);
    QLineEdit::focusOutEvent(event);
}

void Edit::paintEvent(QPaintEvent* event) {
    if (currentBg) {
        QPainter painter(this);
        const QRect area = event->rect();
        painter.drawImage(area.topLeft(), *currentBg, area);
        if (overlayImage)
            painter.drawImage(area.topLeft(), *overlayImage, area.translated(-overlayPos));
    }
    if (palette() != basePalette)
        setPalette(basePalette);
    QLineEdit::paintEvent(event);
}

void Edit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && currentBg)
        showBackground(isEnabled() ? &bgImage : &bgImageDisabled);
    QLineEdit::changeEvent(event);
}

void Edit::onTextChanged() {
    fire(textChangedEvent);
}

void Edit::onTextEdited() {
    fire(textEditedEvent);
}
