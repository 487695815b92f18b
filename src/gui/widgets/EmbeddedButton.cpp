/*
 * Renders a caption once per state colour and paints each into the matching face of the button.
 */
#include "gui/widgets/EmbeddedButton.h"

#include "gui/widgets/TextStyle.h"

EmbeddedButton::EmbeddedButton(QWidget* parent) : Button(parent) {
    setCheckable(true);
}

void EmbeddedButton::setEmbeddedTextStyled(const QString& text, const TextStyle* style, uint32_t normal,
                                           uint32_t hover, uint32_t pressed, uint32_t disabled) {
    if (!style)
        return;
    const QImage first = style->withColor(normal).GenerateTextImage(text);
    const QImage normalFace = faceImage(Face::Normal);
    // Measured on the normal face and shared by all four, so the caption keeps its place between
    // states: a text 40 wide on a face 100 wide starts at 30.
    const QPoint at((normalFace.width() - first.width()) / 2, (normalFace.height() - first.height()) / 2);
    drawOnFace(Face::Normal, first, at);
    drawOnFace(Face::Hover, style->withColor(hover).GenerateTextImage(text), at);
    drawOnFace(Face::Pressed, style->withColor(pressed).GenerateTextImage(text), at);
    drawOnFace(Face::Disabled, style->withColor(disabled).GenerateTextImage(text), at);
}
