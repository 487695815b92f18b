#pragma once

#include <QPushButton>

class HandledEvent;

// A plain QPushButton that reports its clicks through a HandledEvent.
class ButtonText : public QPushButton {
    Q_OBJECT
public:
    explicit ButtonText(QWidget* parent = nullptr);
    ButtonText(const QString& text, QWidget* parent = nullptr);

    ButtonText* setPressedEvent(HandledEvent* handler);

private slots:
    void slotClicked(bool checked);

private:
    HandledEvent* pressedEvent = nullptr;
};
