#pragma once

#include <QSlider>
#include <QString>

#include <array>

class HandledEvent;

// A slider drawn from skin images: a groove and a handle with normal, hover, pressed and disabled
// versions; it sizes itself from them. While the handle is held, a value nearer than the snap
// distance to the snap value jumps to it. The style sheet of each handle state (normal, pressed,
// disabled) is built once when the images are set and applied only when the state changes.
// GUI thread only.
class Slider : public QSlider {
    Q_OBJECT
public:
    enum class HandleState { Normal, Pressed, Disabled };

    explicit Slider(Qt::Orientation orientation, QWidget* parent = nullptr);

    Slider* setSnap(int value, int distance);
    void setBackgroundImage(const QString& path);
    void setCarriageImage(const QString& normal, const QString& hover, const QString& pressed,
                          const QString& disabled);

    // The sheet a handle state shows, as the images now set give it.
    QString sheetFor(HandleState state) const;
    HandleState handleState() const { return m_state; }
    int carriageLength() const { return m_carriageLength; }

    // Called on every value change; not owned.
    HandledEvent* m_valueChangedEvent = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onCarriagePressed();
    void onCarriageReleased();
    void onValueChanged(int value);

private:
    enum class Target { Groove, Carriage };
    void setImage(const QString& path, Target target);
    // Fits the length to the images and rebuilds the three sheets.
    void updateStyle();
    void showState(HandleState state);

    int m_grooveLength = 0;
    int m_carriageLength = 0;
    int m_snapValue = 0;
    int m_snapDistance = 0;
    bool m_carriagePressed = false;
    QString m_backgroundImage;
    std::array<QString, 4> m_carriageImages; // normal, hover, pressed, disabled
    std::array<QString, 3> m_sheets;         // by HandleState
    HandleState m_state = HandleState::Normal;
};
