#pragma once

#include "gui/widgets/Button.h"

#include <cstdint>

// A checkable Button whose caption has one colour per state.
class EmbeddedButton : public Button {
    Q_OBJECT
public:
    explicit EmbeddedButton(QWidget* parent = nullptr);

    // Bakes the text in style, recoloured for each state, into the four state images.
    void setEmbeddedTextStyled(const QString& text, const TextStyle* style, uint32_t normal, uint32_t hover,
                               uint32_t pressed, uint32_t disabled);
};
