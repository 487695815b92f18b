#pragma once

#include "gui/widgets/ImageUtils.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>

#include <string>

class HandledEvent;
class TextStyle;

// The skinned push button of every window. It paints itself from four state images (normal,
// hover, pressed, disabled), each nine-sliced to the button's size with 6-pixel borders by
// setGeometry. A caption rendered with a TextStyle is baked into the images (setTextStyled), so a
// later setGeometry, which reloads the images from their paths, drops it: set the geometry first.
// The Qt text can also be drawn at paint time, shortened with "..." to the room it has, beside the
// Qt icon at the left and a right icon. Clicks, presses and releases go to HandledEvents; each
// signal is connected when its first handler is set (most buttons are wired by their owners'
// own connections), so a handler runs after the receivers connected before it was set.
// GUI thread only.
class Button : public QAbstractButton {
    Q_OBJECT
public:
    // Argument of setState: 0 and 1 enabled and up, 2 enabled and down, 3 disabled.
    enum State { StateNormal = 0, StateUp = 1, StateDown = 2, StateDisabled = 3 };
    enum class Face { Normal, Hover, Pressed, Disabled };

    explicit Button(QWidget* parent = nullptr);

    Button* setPressedEvent(HandledEvent* handler);
    Button* setLowPressedEvent(HandledEvent* handler);
    Button* setLowReleasedEvent(HandledEvent* handler);

    // Resource paths of the four states; the images are loaded and the button takes the normal
    // image's size at its current position.
    void setImages(const std::string& normal, const std::string& hover, const std::string& pressed,
                   const std::string& disabled);
    // The four images themselves; they stay only while no paths were set.
    void setImages(const QImage& normal, const QImage& hover, const QImage& pressed, const QImage& disabled);
    // Reloads the four images from their paths and fits them to w x h. Hides QWidget::setGeometry.
    void setGeometry(int x, int y, int w, int h);

    // Bakes the text in style into the normal, hover and pressed images and in disabledStyle (style
    // when null) into the disabled one, centred.
    void setTextStyled(const QString& text, const TextStyle* style, const TextStyle* disabledStyle = nullptr);
    // The same, centred in the image less the given margins.
    void setTextStyled(const QString& text, int left, int right, int top, int bottom, const TextStyle* style,
                       const TextStyle* disabledStyle);
    // The text beside an icon; an empty disabled icon path means the icon path.
    void setTextStyled(const QString& text, const TextStyle* style, const TextStyle* disabledStyle,
                       const QString& iconPath, const QString& disabledIconPath);

    void setRightIcon(const QIcon& icon);
    void setState(int state);

    // The Qt text's look: font, pen, baseline offsets, alignment (horizontal 0 left, 1 centre,
    // 2 right; vertical 0 top, 1 centre, 2 bottom) and pixels kept free at the right.
    void setTextFont(const QFont& font) { textFont = font; }
    void setTextColor(const QColor& color) { textColor = color; }
    void setTextOffset(int x, int y);
    void setTextAlignment(int horizontal, int vertical);
    void setTextRightMargin(int pixels) { textRightMargin = pixels; }
    void setOverlay(const QImage& image, int x, int y);
    // A plain caption drawn at paint time in the text font.
    void setCaption(const QString& text) { caption = text; }

    QSize sizeHint() const override;

    // Which image a button shows: disabled beats everything, then down or checked, then hover
    // (an enter event seen and no leave since), else normal. The hover comes from those events
    // alone, so a paint asks the window system nothing.
    static Face chooseFace(bool enabled, bool down, bool checked, bool hovered);
    QImage faceImage(Face face) const;
    Face currentFace() const { return current; }
    // The Qt text as the next paint draws it, shortened to the room it has.
    QString displayedText() const;
    // The caption last baked into the faces and the rectangle its image covers on them; empty once
    // a setGeometry has reloaded or refitted the faces.
    const QString& bakedCaption() const { return bakedText; }
    QRect bakedCaptionRect() const { return bakedRect; }
    // Bakes text in style (disabledStyle, or style when null, on the disabled face) with its image's
    // top left at `at`.
    void bakeCaption(const QString& text, QPoint at, const TextStyle* style, const TextStyle* disabledStyle = nullptr);

protected:
    // Draws picture onto one state image at the given point (a baked caption).
    void drawOnFace(Face face, const QImage& picture, QPoint at);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void slotClicked(bool checked);
    void slotPressed();
    void slotReleased();

private:
    QImage& image(Face face);
    const std::string& path(Face face) const;
    void drawText(QPainter& painter);
    void bake(const QImage& text, const QImage& disabledText, QPoint at);

    HandledEvent* lowPressedEvent = nullptr;
    HandledEvent* lowReleasedEvent = nullptr;
    HandledEvent* pressedEvent = nullptr;
    bool clickedConnected = false;
    bool pressedConnected = false;
    bool releasedConnected = false;

    QImage normalImage;
    QImage hoverImage;
    QImage pressedImage;
    QImage disabledImage;
    Face current = Face::Normal;
    PremultipliedCopy shownCopy; // of the face last painted
    QString caption;
    QString bakedText;
    QRect bakedRect;
    std::string normalPath;
    std::string hoverPath;
    std::string pressedPath;
    std::string disabledPath;

    QFont textFont;
    QColor textColor = Qt::white;
    int textOffsetY = 0;
    int textOffsetX = 0;
    QImage overlayImage;
    int overlayX = 0;
    int overlayY = 0;
    int textRightMargin = 0;
    QIcon rightIcon;
    int textAlignH = 0;
    int textAlignV = 1;
    bool hovered = false;
};
