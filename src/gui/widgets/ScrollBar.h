#pragma once

#include <QPixmap>
#include <QScrollBar>
#include <QString>

#include <array>

// A scroll bar drawn from skin images: a groove, a handle and two arrow buttons, each arrow and the
// handle with normal, hover, pressed and disabled images. It sizes itself from the images (its
// thickness from the widest, its length from the groove). One style shared by every bar draws and
// places the parts: the arrows at the ends, each as long as its image; the groove image between
// them, unrepeated; the handle image tiled over the handle, which is never shorter than a third of
// that image (its three states are stacked); each picture at the top of its part and centred
// across it. The arrows follow the mouse (hover and pressed; a pressed arrow stays pressed until
// the release), the handle shows its pressed image while held; a face change only repaints. The
// images are loaded when first drawn.
// A value change of a visible bar repaints its owner, whose background shows through. GUI thread.
class ScrollBar : public QScrollBar {
    Q_OBJECT
public:
    // Which image of a part is shown.
    enum class Face { Normal = 0, Hover = 1, Pressed = 2 };
    using Images = std::array<QString, 4>; // normal, hover, pressed, disabled

    ScrollBar(Qt::Orientation orientation, QWidget* parent);

    void setBackgroundImage(const QString& groove);
    void setCarriageImage(const QString& normal, const QString& hover, const QString& pressed,
                          const QString& disabled);
    void setTopLeftImage(const QString& normal, const QString& hover, const QString& pressed,
                         const QString& disabled);
    void setBottomRightImage(const QString& normal, const QString& hover, const QString& pressed,
                             const QString& disabled);
    // All images at once, as the four setters above in the order up arrow, down arrow, handle,
    // groove.
    void setImages(const Images& topLeft, const Images& bottomRight, const Images& carriage,
                   const QString& groove);
    // Fits the length to the images, repaints, and hands the bar back to its holder's layout (a
    // list's owner may have moved it).
    void updateStyle();

    QSize sizeHint() const override;

    int grooveLength() const { return m_grooveLength; }
    int carriageLength() const { return m_carriageLength; }
    Face topLeftFace() const { return m_topLeft; }
    Face bottomRightFace() const { return m_bottomRight; }
    Face carriageFace() const { return m_carriage; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void sliderChange(SliderChange change) override;

private slots:
    void onCarriagePressed();
    void onCarriageReleased();

private:
    friend class ScrollBarSkinStyle;
    enum class Target { Groove, Carriage, TopLeft, BottomRight };
    void setImage(const QString& path, Target target);
    void setGroup(Images& group, Target target, const Images& paths);
    // Drops the loaded pictures after an image changed.
    void forgetPixmaps();
    // The picture of a part in its current face (the groove has one); loaded at its first use.
    const QPixmap& pixmap(Target target) const;
    // Shows the given faces; repaints only when one of them changes.
    void show(Face carriage, Face topLeft, Face bottomRight);
    void resetFaces();
    void updateMouseEvent(const QMouseEvent& event);

    QWidget* m_parentWidget;
    int m_grooveLength = 0;
    int m_carriageLength = 0;
    int m_topLeftLength = 0;
    int m_bottomRightLength = 0;
    QString m_backgroundImage;
    Images m_carriageImages;
    Images m_topLeftImages;
    Images m_bottomRightImages;
    Face m_carriage = Face::Normal;
    Face m_topLeft = Face::Normal;
    Face m_bottomRight = Face::Normal;
    bool m_pressed = false;
    bool m_hoverTracking = true;
    // Loaded pictures: the groove, then up arrow, down arrow and handle by face.
    mutable QPixmap m_groovePixmap;
    mutable std::array<std::array<QPixmap, 3>, 3> m_facePixmaps;
};
