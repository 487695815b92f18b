/*
 * Builds one dark palette and installs it with the Fusion style for the whole application and, in
 * a second call, for tool tips, which keep a palette of their own.
 */
#include "gui/widgets/SystemLook.h"

#include <QApplication>
#include <QStyleFactory>
#include <QToolTip>

QPalette systemLookPalette() {
    const QColor face(0x33, 0x37, 0x3D);
    const QColor field(0x1B, 0x1D, 0x20);
    const QColor text(0xE8, 0xE8, 0xE8);
    const QColor dimmed(0x6A, 0x6F, 0x76);
    // The selection's blue of the skinned fields, which take it from the application.
    const QColor selection(0x30, 0x8C, 0xC6);
    QPalette palette(text, face, face.lighter(140), face.darker(160), face.darker(120), text, Qt::white, field,
                     face);
    palette.setColor(QPalette::AlternateBase, QColor(0x24, 0x27, 0x2B));
    palette.setColor(QPalette::Button, QColor(0x3A, 0x3E, 0x44));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x24, 0x27, 0x2B));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Link, QColor(0x3F, 0xB0, 0xF0));
    palette.setColor(QPalette::LinkVisited, QColor(0x8A, 0xA8, 0xD8));
    palette.setColor(QPalette::PlaceholderText, dimmed);
    // setColor without a group writes the active, inactive and disabled colours alike, so the
    // disabled ones have to come after the general ones or they would be overwritten.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x4A, 0x4F, 0x57));
    return palette;
}

void installSystemLook() {
    // An unavailable style gives null and leaves the current one in place; the palette is set
    // either way. The application takes ownership of the style.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(systemLookPalette());
    QToolTip::setPalette(systemLookPalette());
}
