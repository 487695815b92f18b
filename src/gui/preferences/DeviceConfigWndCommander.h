#pragma once

#include "gui/widgets/EventHandler.h"

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CamPropertiesWindow;
class DeviceConfigDevices;
class DeviceConfigWnd;

// Answers ShowDeviceConfigCmd: configures the current video capture device and, when the user
// confirms, stores its configuration and its two SDI audio channels under the device's path in the
// global settings ("cam_settings"). A capture card runs while its configuration window is open,
// its audio measured for the two meters; any other device gets the camera properties dialog, or
// its own settings dialog when it offers no formats. accepted tells the sender whether anything
// was stored.
//
// One configuration at a time: a request while one runs, or while a broadcast runs (with a notice),
// answers false at once. CANCEL, Escape, the close button, another video source and the program's
// quit, and the device unplugged, end a run without storing, and the card gets back the configuration and channels it had;
// after every run no frame target points at this commander.
//
// Not threaded: built, used and destroyed on the GUI thread; only AddPacket runs on the card's
// capture thread.
class DeviceConfigWndCommander : public CommandTarget {
public:
    static constexpr int kFinish = 0;

    DeviceConfigWndCommander(CommandTarget* parent, const char* name);
    ~DeviceConfigWndCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void AddPacket(Packet* packet) override;

    // The capture front end the configurations go through; the root's unless a test sets its own.
    void setDevices(std::shared_ptr<DeviceConfigDevices> devices) { m_devices = std::move(devices); }
    // The clock of the preview's pace (ms); program time unless a test sets its own. Set before a run.
    void setClock(double (*now)()) { m_now = now; }
    // How many frames reached the preview since the commander was made.
    int previewFramesShown() const { return m_framesShown.load(); }

    DeviceConfigWnd* configWindow() const { return window.get(); }
    CamPropertiesWindow* camWindow() const { return camPropertiesWindow.get(); }
    int runningMode() const { return mode; }

    bool ExecCaptureDeviceConfig(const std::string& path, std::string& config, int& left, int& right);
    bool ExecCameraConfig(const std::string& path, std::string& config);

    void btnOkPressed();
    void btnCancelPressed();
    void btnClosePressed();

private:
    void onShowDeviceConfigCmd(Command* command);
    void onAudioMixerUvMeterValueCmd(Command* command);
    void onSelectedDeviceChangedCmd();
    void onQuitCmd();
    void onDeviceStateEventCmd(Command* command);
    void endCardRun(int result);
    std::shared_ptr<DeviceConfigDevices> devices();

    std::unique_ptr<CommandTarget> uvMeter;
    std::unique_ptr<CommandTarget> sink;
    std::unique_ptr<DeviceConfigWnd> window;
    std::unique_ptr<CamPropertiesWindow> camPropertiesWindow;
    EventHandler<DeviceConfigWndCommander> btnOkHandler{this, &DeviceConfigWndCommander::btnOkPressed};
    EventHandler<DeviceConfigWndCommander> btnCancelHandler{this, &DeviceConfigWndCommander::btnCancelPressed};
    EventHandler<DeviceConfigWndCommander> btnCloseHandler{this, &DeviceConfigWndCommander::btnClosePressed};
    int mode = 0; // 0 idle, 1 the card window runs, 2 a camera configuration runs
    Mutex lock;
    // Read on the capture thread.
    std::atomic<bool> previewEnabled{false};
    std::atomic<double> lastPreviewTime{0.0};

    std::shared_ptr<DeviceConfigDevices> m_devices;
    // The device path and the front end of the configuration that runs.
    std::string m_runningPath;
    std::shared_ptr<DeviceConfigDevices> m_running;
    double (*m_now)() = nullptr;
    std::atomic<int> m_framesShown{0};
    // The sampled preview picture; touched only on the card's capture thread.
    std::vector<uint8_t> m_previewPixels;
};
