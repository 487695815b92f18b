/*
 * Puts a numeric filter, a skin and owner hooks around QLineEdit. A key press passes the filter
 * first, then the owner's hook, and only then reaches the base class that edits the text. Painting
 * runs the same way: skin and overlay go down first, then the base draws the text over them.
 * currentBg points at one of the edit's own two images, and showBackground() changes it together
 * with the widget's size.
 */
#include "gui/widgets/Edit.h"
#include "gui/widgets/HandledEvent.h"
#include "gui/widgets/SkinCache.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace {

void fire(HandledEvent* hook) {
    if (hook)
        hook->occured();
}

// Key codes above this are keys without a character: arrows, Backspace, Delete, Tab, Return, ...
constexpr int kLastCharacterKey = 0xFFFFFF;

// Select all, copy, cut, paste, undo and redo work in the numeric modes too; the owner corrects
// what a paste brings.
bool isEditingShortcut(const QKeyEvent& event) {
    for (QKeySequence::StandardKey key : {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut,
                                          QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo}) {
        if (event.matches(key))
            return true;
    }
    return false;
}

} // namespace

const QString Edit::MenuStyleSheet =
    QStringLiteral("QMenu {border: none;background-color: black;}"
                   "QMenu::item {background-color: transparent;color: white;}"
                   "QMenu::item:selected:!disabled {color: #316AC5;}"
                   "QMenu::item:disabled {color: gray;}"
                   "QMenu::separator {background: white;height: 1px;}");

void Edit::applySharedLook(QLineEdit& edit) {
    edit.setFrame(false);
    // The roles a "transparent, color" sheet sets, for the enabled and the disabled groups alike.
    QPalette colours = edit.palette();
    // Alpha 0 lets the skin that paintEvent() has drawn show through the base's own painting.
    const QBrush clear(QColor(0, 0, 0, 0));
    const auto fill = [&](QPalette::ColorGroup group, const QColor& text) {
        for (QPalette::ColorRole role :
             {QPalette::Base, QPalette::Button, QPalette::Window, edit.backgroundRole()})
            colours.setBrush(group, role, clear);
        for (QPalette::ColorRole role :
             {QPalette::ButtonText, QPalette::WindowText, QPalette::Text, edit.foregroundRole()})
            colours.setColor(group, role, text);
        // Half the opacity of the text (128 of 255) sets the hint apart from typed text.
        QColor placeholder = text;
        placeholder.setAlpha(128);
        colours.setColor(group, QPalette::PlaceholderText, placeholder);
    };
    fill(QPalette::Active, QColor(0xD0, 0xD0, 0xD0));
    fill(QPalette::Inactive, QColor(0xD0, 0xD0, 0xD0));
    fill(QPalette::Disabled, QColor(0x80, 0x80, 0x80));
    edit.setPalette(colours);
}

void Edit::showContextMenu(QLineEdit& edit, const QPoint& globalPos) {
    QMenu* menu = edit.createStandardContextMenu();
    if (!menu)
        return;
    menu->setStyleSheet(MenuStyleSheet);
    // popup() returns while the menu is still open, so the menu has to live on the heap and free
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

Edit::Edit(QWidget* parent) : QLineEdit(parent) {
    applySharedLook(*this);
    // Taken after the shared look is applied: paintEvent() puts this palette back, so an earlier
    // snapshot would undo the look.
    basePalette = palette();
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Direct connections run the hooks inside the call that changes the text. textChanged also
    // comes from setText(), textEdited only from the user's editing.
    connect(this, &QLineEdit::textChanged, this, &Edit::onTextChanged, Qt::DirectConnection);
    connect(this, &QLineEdit::textEdited, this, &Edit::onTextEdited, Qt::DirectConnection);
}

Edit::~Edit() = default;

// The other three switches count only while this one is on, since keyPressEvent() asks
// keyAllowed() only then.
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
    // Shows the member, not the argument: the pointer is kept and the caller's image may be gone
    // later.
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

// Judges the character the key brings, not the text that would result.
bool Edit::keyAllowed(const QKeyEvent& event) const {
    const QString text = event.text();
    bool good = false;
    if (floatPointMode) {
        text.toDouble(&good);
        // A point needs a number before it and no other point: 12 takes one, while 1.2, a lone
        // minus and an empty field do not.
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
    // With the cursor before the 5 a minus gives -5; after the 5 it is refused.
    return text == QLatin1String("-") && minusAllowed && !this->text().contains(QLatin1Char('-')) &&
           cursorPosition() == 0;
}

void Edit::keyPressEvent(QKeyEvent* event) {
    if (onlyDigital && event->key() <= kLastCharacterKey && !isEditingShortcut(*event) && !keyAllowed(*event))
        return;
    const bool wasAccepted = event->isAccepted();
    // The flag is cleared so that finding it set after the hook means the key was dealt with
    // there, and the base must not type it. The hook runs before the edit, so its owner still
    // reads the old text.
    event->setAccepted(false);
    fire(keyPressedEvent);
    if (event->isAccepted())
        return;
    event->setAccepted(wasAccepted);
    QLineEdit::keyPressEvent(event);
}

void Edit::focusOutEvent(QFocusEvent* event) {
    // Fires whatever the reason for the loss, and before the base emits editingFinished().
    fire(focusLostEvent);
    QLineEdit::focusOutEvent(event);
}

void Edit::contextMenuEvent(QContextMenuEvent* event) {
    showContextMenu(*this, event->globalPos());
}

void Edit::paintEvent(QPaintEvent* event) {
    if (currentBg) {
        // This painter must end with the block, before the base class opens its own on the same
        // widget.
        QPainter painter(this);
        const QRect area = event->rect();
        painter.drawImage(area.topLeft(), *currentBg, area);
        if (overlayImage)
            painter.drawImage(area.topLeft(), *overlayImage, area.translated(-overlayPos));
    }
    // A palette set from outside lasts only until the next paint; lasting colours must go into
    // basePalette too.
    if (palette() != basePalette)
        setPalette(basePalette);
    QLineEdit::paintEvent(event);
}

void Edit::changeEvent(QEvent* event) {
    // An edit without a skin is left alone, as showing its empty image would resize it to 0 x 0.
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
