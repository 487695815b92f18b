#pragma once

#include "gui/widgets/CustomDialog.h"
#include "gui/widgets/EventHandler.h"

#include <QPixmap>

class Button;
class CheckBox;
class Label;
class Slider;

// The frameless panel in which the colour correction of the broadcast picture is adjusted while
// live: an enable box and four vertical sliders (video level, luma level, chroma level as factors
// times 512 from 0 to 1024; chroma shift in whole degrees from -180 to 180), each with its value
// printed above it, a close button and RESET, which puts the four sliders back to a neutral picture
// (factors 1.0, no shift) and leaves the enable box as it is. It keeps no settings: every change of
// a control is reported at once to the observer, also while the constructor sets the starting
// values, so a value that is not a multiple of the slider's step comes back quantised. Escape does
// nothing; the close button and a close from the window manager hide the panel, as btnClosePressed
// does. GUI thread only.
class ColorCorrectionWindow : public CustomDialog {
    Q_OBJECT
public:
    class IObserver {
    public:
        virtual void OnEnabledChanged(bool enabled) = 0;
        virtual void OnGeneralFactorChanged(double factor) = 0;
        virtual void OnLumaFactorChanged(double factor) = 0;
        virtual void OnChromaFactorChanged(double factor) = 0;
        virtual void OnChromaAngleShiftChanged(double radians) = 0;

    protected:
        ~IObserver() = default;
    };

    ColorCorrectionWindow(IObserver* observer, bool enabled, double general, double luma, double chroma,
                          double angle, QWidget* parent = nullptr);
    ~ColorCorrectionWindow() override;

    bool GetEnabled() const;
    double GetGeneralFactor() const;
    double GetLumaFactor() const;
    double GetChromaFactor() const;
    double GetChromaAngleShift() const;

    void SetEnabled(bool enabled);
    void SetGeneralFactor(double factor);
    void SetLumaFactor(double factor);
    void SetChromaFactor(double factor);
    void SetChromaAngleShift(double radians);

    void btnClosePressed();
    void btnResetPressed();

    QRect captionRect() const override;
    QSize sizeHint() const override;

    // The controls, for the tests and the commander.
    Button* btnClose = nullptr;
    Button* btnReset = nullptr;
    CheckBox* enableBox = nullptr;
    Slider* generalSlider = nullptr;
    Slider* lumaSlider = nullptr;
    Slider* chromaSlider = nullptr;
    Slider* shiftSlider = nullptr;
    Label* generalValue = nullptr;
    Label* lumaValue = nullptr;
    Label* chromaValue = nullptr;
    Label* shiftValue = nullptr;

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SyncEnabled(bool enabled);
    void SyncGeneralFactor(double factor);
    void SyncLumaFactor(double factor);
    void SyncChromaFactor(double factor);
    void SyncChromaAngleShift(int degrees);

    void checkEnabledChanged();
    void sliderGeneralFactorChanged();
    void sliderLumaFactorChanged();
    void sliderChromaFactorChanged();
    void sliderChromaAngleShiftChanged();

    Slider* makeSlider(int x, int minimum, int maximum, int value, int snapDistance, HandledEvent* changed);
    Label* makeValueLabel(const QRect& geometry);
    // The caption above the slider at sliderX, inside the slider's column.
    void makeCaption(const QString& text, int sliderX);

    IObserver* observer;
    QPixmap background;
    EventHandler<ColorCorrectionWindow> m_enabledHandler{this, &ColorCorrectionWindow::checkEnabledChanged};
    EventHandler<ColorCorrectionWindow> m_generalHandler{this,
                                                         &ColorCorrectionWindow::sliderGeneralFactorChanged};
    EventHandler<ColorCorrectionWindow> m_lumaHandler{this, &ColorCorrectionWindow::sliderLumaFactorChanged};
    EventHandler<ColorCorrectionWindow> m_chromaHandler{this, &ColorCorrectionWindow::sliderChromaFactorChanged};
    EventHandler<ColorCorrectionWindow> m_shiftHandler{this,
                                                       &ColorCorrectionWindow::sliderChromaAngleShiftChanged};
    EventHandler<ColorCorrectionWindow> m_closeHandler{this, &ColorCorrectionWindow::btnClosePressed};
    EventHandler<ColorCorrectionWindow> m_resetHandler{this, &ColorCorrectionWindow::btnResetPressed};
};
