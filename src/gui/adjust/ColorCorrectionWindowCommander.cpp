/*
 * Keeps the colour correction in step with the stored settings, the broadcast commands and the
 * panel's controls. initialize loads the settings into the members, which are what sendCurrent
 * computes from afterwards. Panel changes arrive through the observer methods, which update the
 * member first, then the settings, then the processing chain. Both sendCurrent and sendNeutral go
 * out through send, which hands one command to the root. Without global settings the members still
 * follow the panel, but nothing is stored.
 */
#include "gui/adjust/ColorCorrectionWindowCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/Packet.h"
#include "Control/RootServices.h"
#include "Control/BroadcastState.h"
#include "settings/QuorvinSettings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Same upper end as the panel's factor sliders: 1024 / 512 = 2.0.
constexpr double kFactorMax = 2.0;

// A stored boolean as text; a missing or empty item is written as "false".
bool readFlag(settings::SettingsBase& global, const std::string& key) {
    const std::string text = global.GetItemContent(key);
    if (text.empty()) {
        global.SetItemContent(key, settings::XmlValue(false).text());
        return false;
    }
    return settings::XmlValue(text).ToBool(false);
}

// A stored number: a missing item is written with the default; one that does not read as a finite
// number gives the default and a log line; the rest is clamped to [low, high].
double readNumber(settings::SettingsBase& global, const std::string& key, double fallback, double low,
                  double high) {
    const std::string text = global.GetItemContent(key);
    if (text.empty()) {
        settings::XmlValue value;
        value.FromFloat(fallback);
        global.SetItemContent(key, value.text());
        return fallback;
    }
    // Text that does not parse comes back as NaN, so the one isfinite test below catches it
    // together with infinities. The test has to come before the clamp, because std::clamp hands a
    // NaN through unchanged.
    const double read = static_cast<double>(settings::XmlValue(text).ToFloat(NAN));
    if (!std::isfinite(read)) {
        DebugLog("ColorCorrectionWindowCommander: setting \"" + key + "\" holds \"" + text + "\", read as " +
                 settings::XmlValue(static_cast<int>(fallback)).text());
        return fallback;
    }
    // A stored factor of 3.5 is used as 2.0 and one of -0.2 as 0.0; the clamped number is not
    // written back here.
    return std::clamp(read, low, high);
}

} // namespace

ColorCorrectionWindowCommander::ColorCorrectionWindowCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {}

ColorCorrectionWindowCommander::~ColorCorrectionWindowCommander() = default;

void ColorCorrectionWindowCommander::ReceivePacket(Packet* packet, int) {
    // This class has no use for packets but owns what it receives, so it frees them.
    delete packet;
}

std::shared_ptr<settings::SettingsBase> ColorCorrectionWindowCommander::globalSettings() {
    // Either link may be absent and gives null, so callers test the result before use.
    RootServices* services = RootServices::of(this);
    settings::QuorvinSettings* root = services ? services->settingsRoot() : nullptr;
    return root ? root->GetGlobal() : nullptr;
}

// Not a pure read: missing items are created with their defaults on the way.
void ColorCorrectionWindowCommander::readSettings(settings::SettingsBase& global) {
    m_enabled = readFlag(global, "color_correction_enabled");
    m_generalFactor = readNumber(global, "color_general_factor", 1.0, 0.0, kFactorMax);
    m_lumaFactor = readNumber(global, "color_luma_factor", 1.0, 0.0, kFactorMax);
    m_chromaFactor = readNumber(global, "color_chroma_factor", 1.0, 0.0, kFactorMax);
    m_chromaAngleShift =
        readNumber(global, "color_chroma_angle_shift", 0.0, -std::numbers::pi, std::numbers::pi);
}

void ColorCorrectionWindowCommander::initialize() {
    CommandTarget::initialize();
    const auto global = globalSettings();
    if (!global) {
        sendNeutral();
        return;
    }
    readSettings(*global);
    // An enabled correction takes effect at start only if the panel is also set to be shown;
    // otherwise the picture begins neutral.
    if (m_enabled && global->GetItemValue<bool>("show_color_correction_window", false))
        sendCurrent();
    else
        sendNeutral();
}

void ColorCorrectionWindowCommander::execCommand(Command* command) {
    switch (command->type()) {
    case StartBroadcastFinishedCmd::kTypeId:
        logHandlerEnter(command);
        onStartBroadcastFinishedCmd();
        logHandlerLeave(command);
        break;
    case StopBroadcastRequestCmd::kTypeId:
        logHandlerEnter(command);
        onStopBroadcastRequestCmd();
        logHandlerLeave(command);
        break;
    case ShowColorCorrectionCmd::kTypeId:
        logHandlerEnter(command);
        onShowColorCorrectionCmd();
        logHandlerLeave(command);
        break;
    default:
        break;
    }
}

void ColorCorrectionWindowCommander::onStartBroadcastFinishedCmd() {
    const auto global = globalSettings();
    // Read afresh at each broadcast start, so a change of the setting counts from the next one.
    const bool show = global && readFlag(*global, "show_color_correction_window");
    RootServices* services = RootServices::of(this);
    const bool live = services && services->broadcastState() == BROADCAST_BROADCASTING;
    if (!show || !live) {
        sendNeutral();
        return;
    }
    if (m_enabled)
        sendCurrent();
    else
        sendNeutral();
    onShowColorCorrectionCmd();
}

void ColorCorrectionWindowCommander::onStopBroadcastRequestCmd() {
    // Only hides: the panel object stays for the next show, and no correction is sent.
    if (m_window)
        m_window->setVisible(false);
}

void ColorCorrectionWindowCommander::onShowColorCorrectionCmd() {
    // Built on first use. The constructor already reports its starting values to this object while
    // m_window is still null, so the observer methods must not use m_window. A value between two
    // slider steps is thereby replaced by its quantised form in the member and the settings.
    if (!m_window)
        m_window = std::make_unique<ColorCorrectionWindow>(this, m_enabled, m_generalFactor, m_lumaFactor,
                                                           m_chromaFactor, m_chromaAngleShift);
    m_window->setVisible(true);
}

void ColorCorrectionWindowCommander::changeValue(double& stored, double value, const char* key) {
    if (value == stored) // a NaN always counts as a change
        return;
    // The member must be set before sendCurrent, which reads it.
    stored = value;
    if (const auto global = globalSettings()) {
        settings::XmlValue text;
        text.FromFloat(value);
        global->SetItemContent(key, text.text());
    }
    // While the correction is off the value is only remembered; OnEnabledChanged sends it later.
    if (m_enabled)
        sendCurrent();
}

void ColorCorrectionWindowCommander::OnGeneralFactorChanged(double factor) {
    changeValue(m_generalFactor, factor, "color_general_factor");
}

void ColorCorrectionWindowCommander::OnLumaFactorChanged(double factor) {
    changeValue(m_lumaFactor, factor, "color_luma_factor");
}

void ColorCorrectionWindowCommander::OnChromaFactorChanged(double factor) {
    changeValue(m_chromaFactor, factor, "color_chroma_factor");
}

void ColorCorrectionWindowCommander::OnChromaAngleShiftChanged(double radians) {
    changeValue(m_chromaAngleShift, radians, "color_chroma_angle_shift");
}

void ColorCorrectionWindowCommander::OnEnabledChanged(bool enabled) {
    // The panel reporting the state it was built with ends here, without a write or a send.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (const auto global = globalSettings())
        global->SetItemContent("color_correction_enabled", settings::XmlValue(enabled).text());
    if (m_enabled)
        sendCurrent();
    else
        sendNeutral();
}

void ColorCorrectionWindowCommander::sendCurrent() {
    // The general factor scales both parts: general 1.5, luma 0.8 and chroma 1.0 send 1.2 and 1.5.
    // The angle is not scaled.
    send(m_generalFactor * m_lumaFactor, m_generalFactor * m_chromaFactor, m_chromaAngleShift);
}

void ColorCorrectionWindowCommander::sendNeutral() {
    send(1.0, 1.0, 0.0);
}

void ColorCorrectionWindowCommander::send(double luma, double chroma, double angle) {
    if (!std::isfinite(luma) || !std::isfinite(chroma) || !std::isfinite(angle)) {
        DebugLog("ColorCorrectionWindowCommander: correction not sent, a value is not finite");
        return;
    }
    CommandTarget* root = RootServices::topOf(this);
    // With no node above this one there is nobody to tell.
    if (root == this)
        return;
    // Lives on the stack, so receivers may use it only until execCommand returns.
    ColorCorrectionSettingsCmd command;
    command.lumaFactor = luma;
    command.chromaFactor = chroma;
    command.chromaAngle = angle;
    command.standard = 0;
    root->execCommand(&command);
}
