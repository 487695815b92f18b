/*
 * Both constructors end in the one that connects clicked to slotClicked; the handler is looked up
 * at click time, so it may be set late, replaced or null.
 */
#include "gui/widgets/ButtonText.h"

#include "gui/widgets/HandledEvent.h"

ButtonText::ButtonText(QWidget* parent) : ButtonText(QString(), parent) {}

ButtonText::ButtonText(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    connect(this, &QPushButton::clicked, this, &ButtonText::slotClicked);
}

ButtonText* ButtonText::setPressedEvent(HandledEvent* handler) {
    pressedEvent = handler;
    return this;
}

void ButtonText::slotClicked(bool) {
    if (pressedEvent)
        pressedEvent->occured();
}
