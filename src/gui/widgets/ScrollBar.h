#pragma once

#include <QScrollBar>
#include <QString>

#include <array>

// A scroll bar drawn from skin images: a groove, a handle and two arrow buttons, each arrow and the
// handle with normal, hover, pressed and disabled images. It sizes itself from the images (its
// thickness from the widest, its length from the groove) and shows them through a style sheet. The
// arrows follow the mouse (hover and pressed; a pressed arrow stays pressed until the release), the
// handle shows its pressed image while held. The sheet of every state (handle 2 x up arrow 3 x down
// arrow 3) is built when the state is first shown after the images are set, and applied only when
// the state really changes.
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
    // groove, with one sheet applied at the end.
    void setImages(const Images& topLeft, const Images& bottomRight, const Images& carriage,
                   const QString& groove);
    // Fits the length to the images and shows the sheet of the current state; the same sheet is not
    // applied again, but the bar is still repainted and handed back to its holder's layout.
    void updateStyle();

    QSize sizeHint() const override;

    int grooveLength() const { return m_grooveLength; }
    int carriageLength() const { return m_carriageLength; }
    Face topLeftFace() const { return m_topLeft; }
    Face bottomRightFace() const { return m_bottomRight; }
    Face carriageFace() const { return m_carriage; }
    // How often a sheet was applied to the bar (each real state change, each updateStyle whose sheet differs).
    int sheetsApplied() const { return m_sheetsApplied; }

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
    enum class Target { Groove, Carriage, TopLeft, BottomRight };
    void setImage(const QString& path, Target target);
    void setGroup(Images& group, Target target, const Images& paths);
    void rebuildSheets();
    QString buildSheet(Face carriage, Face topLeft, Face bottomRight) const;
    // The sheet of a state, built at its first use.
    const QString& sheet(Face carriage, Face topLeft, Face bottomRight);
    static int stateIndex(Face carriage, Face topLeft, Face bottomRight);
    // Shows the given faces; applies a sheet only when one of them changes.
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
    std::array<QString, 18>
        m_sheets; // by stateIndex, empty until built; the handle shows only normal or pressed
    int m_sheetsApplied = 0;
};
