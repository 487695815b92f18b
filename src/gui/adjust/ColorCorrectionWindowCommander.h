#pragma once

#include "gui/adjust/ColorCorrectionWindow.h"

#include "Control/CommandTarget.h"

#include <memory>
#include <string>

namespace settings {
class SettingsBase;
}

// Holds the five colour correction settings of the global section, shows the correction panel
// while live and tells the processing chain which correction to apply with a
// ColorCorrectionSettingsCmd sent through the root: (general * luma, general * chroma, angle, 0)
// while the correction is on, (1, 1, 0, 0) otherwise. It is the panel's observer: each changed
// value is stored, written to the settings and, while enabled, sent at once.
//
// Stored values that do not read as finite numbers fall back to their defaults with a log line, and
// readable ones are clamped to the sliders' ranges, so a damaged file can neither black out the
// picture nor send a matrix the stage would refuse.
//
// GUI thread only: it is created, called and destroyed there, and sends synchronously.
class ColorCorrectionWindowCommander : public CommandTarget, public ColorCorrectionWindow::IObserver {
public:
    ColorCorrectionWindowCommander(CommandTarget* parent, const char* name = "ColorCorrectionWindowCommander");
    ~ColorCorrectionWindowCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    void OnEnabledChanged(bool enabled) override;
    void OnGeneralFactorChanged(double factor) override;
    void OnLumaFactorChanged(double factor) override;
    void OnChromaFactorChanged(double factor) override;
    void OnChromaAngleShiftChanged(double radians) override;

    ColorCorrectionWindow* window() const { return m_window.get(); }
    bool enabled() const { return m_enabled; }
    double generalFactor() const { return m_generalFactor; }
    double lumaFactor() const { return m_lumaFactor; }
    double chromaFactor() const { return m_chromaFactor; }
    double chromaAngleShift() const { return m_chromaAngleShift; }

private:
    void onStartBroadcastFinishedCmd();
    void onStopBroadcastRequestCmd();
    void onShowColorCorrectionCmd();

    void readSettings(settings::SettingsBase& global);
    // Stores a changed value, writes it and sends the correction while enabled.
    void changeValue(double& stored, double value, const char* key);
    void sendCurrent();
    void sendNeutral();
    void send(double luma, double chroma, double angle);
    // The global section; null when the root keeps no settings.
    std::shared_ptr<settings::SettingsBase> globalSettings();

    bool m_enabled = false;
    double m_generalFactor = 1.0;
    double m_lumaFactor = 1.0;
    double m_chromaFactor = 1.0;
    double m_chromaAngleShift = 0.0;
    std::unique_ptr<ColorCorrectionWindow> m_window;
};
