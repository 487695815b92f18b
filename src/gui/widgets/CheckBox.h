#pragma once

#include "gui/widgets/ImageUtils.h"

#include <QCheckBox>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <string>

class HandledEvent;
class TextStyle;

// The skinned check box of every window. It paints one of six state images (ticked or not,
// normal, hover or disabled) and lays a label image over them. The same class serves as an image
// toggle: the images can be scaled to a button shape and carry a caption and an icon drawn into
// them once. It toggles on a mouse release inside itself and reports every change of its check
// state, by the mouse or by setChecked, to one HandledEvent. GUI thread only.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    enum class Face { On, OnHover, OnDisabled, Off, OffHover, OffDisabled };

    explicit CheckBox(QWidget* parent = nullptr);
    ~CheckBox() override;

    // Resource paths of the ticked normal, hover and disabled images, then the unticked three.
    void setImages(const std::string& on, const std::string& onHover, const std::string& onDisabled,
                   const std::string& off, const std::string& offHover, const std::string& offDisabled);
    // The label rendered in style, 3 pixels right of the box and centred on it.
    void setTextStyled(const QString& text, const TextStyle* style);
    void setTextImage(const QImage& image);
    void setTextImage(const std::string& path);
    // Nine-slices each state image to width x height with 6-pixel borders.
    void ScaleImages(int width, int height);
    // Draws a caption into the six images; x or y of -1 centres it in the image right of left and
    // below top. The disabled images get it in dark grey, without the shadow.
    void DrawImageText(const QString& text, int x, int y, int left, int top, int pixelSize,
                       const QString& fontFamily, bool italic, bool bold, uint32_t color, bool shadow);
    void DrawImageIcon(const QString& path, int x, int y);
    CheckBox* setChangedEvent(HandledEvent* handler);

    // Grows the widget to its content; it never shrinks. Hides QWidget::updateGeometry.
    void updateGeometry();
    QSize sizeHint() const override;

    // Which image a box shows: disabled beats hover. The hover is the mouse inside as the enter
    // and leave events tell it, so a paint asks the window system nothing.
    static Face chooseFace(bool checked, bool enabled, bool hover);
    const QImage& faceImage(Face face) const;
    // The image the last paint used; null before setImages.
    const QImage* currentImageShown() const { return currentImage; }
    const QImage* textImageShown() const { return textImage.get(); }
    QPoint textImagePos() const { return textPos; }
    // The caption DrawImageText drew into the faces, where it lies in them, and the room right of
    // the icon's margin it is meant to keep to; empty before a caption is drawn.
    const QString& bakedCaption() const { return bakedText; }
    QRect bakedCaptionRect() const { return bakedRect; }
    QRect bakedCaptionRoom() const { return bakedRoom; }

protected:
    // The keyboard's toggle (Space) and click(): as for the mouse, pressed() comes again once the
    // state has changed, so a handler of pressed() always sees the new state last.
    void nextCheckState() override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void slotStateChanged(int state);

private:
    HandledEvent* changedEvent = nullptr;
    std::unique_ptr<QImage> textImage;
    QString bakedText;
    QRect bakedRect;
    QRect bakedRoom;
    QPoint textPos;
    QImage imageOn;
    QImage imageOnHover;
    QImage imageOnDisabled;
    QImage imageOff;
    QImage imageOffHover;
    QImage imageOffDisabled;
    const QImage* currentImage = nullptr;
    // What the paint draws: premultiplied copies of the face and the label.
    PremultipliedCopy faceCopy;
    PremultipliedCopy textCopy;
    bool hovered = false;
};
