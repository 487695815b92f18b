#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>

// How a caption looks: font, size, colour and an optional shadow copy. Captions are rendered once
// into a transparent image (GenerateTextImage) and drawn into skin images or shown as pictures;
// no widget lets Qt draw them at paint time. Only the red, green and blue bytes of the colours
// reach the drawing (both are painted opaque); a shadow colour of exactly 0 draws no shadow copy.
// Immutable after construction. The shared styles below live from static initialisation to exit;
// widgets keep plain pointers to them. Rendering needs a QGuiApplication and runs on the GUI thread.
class TextStyle {
public:
    // dx and dy are stored doubled when doubleSize is set (the offset is in rendering pixels).
    TextStyle(int pixelSize, const QString& fontFamily, bool italic, bool bold, bool doubleSize,
              uint32_t color, uint32_t shadowColor, bool shadow, int dx, int dy);

    // The text in this style, on a transparent ARGB32 image sized to it; a null image for an
    // empty text. Rendered once per style and text, then shared.
    QImage GenerateTextImage(const QString& text) const;

    int pixelSize() const { return m_pixelSize; }
    const QString& fontFamily() const { return m_fontFamily; }
    bool isDoubleSize() const { return m_doubleSize; }
    bool isBold() const { return m_bold; }
    bool isItalic() const { return m_italic; }
    uint32_t color() const { return m_color; }
    // Forgets every rendered caption, so the next ones render again (a cold start in benchmarks).
    static void clearRendered();
    // The texts of the captions rendered since the last clearRendered: what the skinned windows
    // show painted or baked into their faces, for the checks that walk them.
    static QStringList renderedTexts();
    // A copy of this style in another colour.
    TextStyle withColor(uint32_t color) const;

    static const TextStyle style_check_box_gray;
    static const TextStyle style_check_box_white;
    static const TextStyle style_label_gray;
    static const TextStyle style_label_gray_sh;
    static const TextStyle style_label_white;
    static const TextStyle style_label_gray_11;
    static const TextStyle style_label_white_11;
    static const TextStyle style_label_white_12;
    static const TextStyle style_label_white_12sh;
    static const TextStyle style_label_white_14;
    static const TextStyle style_button_white;
    static const TextStyle style_button_white_11;
    static const TextStyle style_button_white_disable_11;
    // A disabled caption on the main window's dark faces, in the grey its disabled channel face
    // shows (#8c8c8c): readable, and plainly not the white of an enabled one.
    static const TextStyle style_button_grey_disable_11;
    static const TextStyle style_button_white_9;
    static const TextStyle style_button_white_disable_9;
    static const TextStyle style_button_white_13;
    static const TextStyle style_button_colored;
    static const TextStyle style_button_colored_11;
    static const TextStyle style_button_colored_disable_11;
    static const TextStyle style_tab_white_11;
    static const TextStyle style_lost_signal;
    static const TextStyle style_certify_white;
    static const TextStyle style_certify_blue;
    static const TextStyle style_status_green;
    static const TextStyle style_status_red;
    static const TextStyle style_status_yellow;

private:
    // GenerateTextImage without the cache of rendered captions.
    QImage renderText(const QString& text) const;

    int m_pixelSize;
    QString m_fontFamily;
    bool m_italic;
    bool m_bold;
    bool m_doubleSize;
    uint32_t m_color;
    uint32_t m_shadowColor;
    bool m_shadow;
    int m_shadowDx;
    int m_shadowDy;
};

// The text drawn at (x, y) in the given font and colour, rendered at double size and halved for
// smoother edges; a null image for an empty text. Used by the check box.
QImage GenerateTextImageSmoothed(const QString& text, int x, int y, int pixelSize, const QString& fontFamily,
                                 bool italic, bool bold, uint32_t color);
