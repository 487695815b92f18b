#pragma once

#include "Control/CaptureDeviceInfo.h"
#include "Control/DeviceNameInfo.h"
#include "Control/Mutex.h"
#include "capture/DeviceCallbackHandlerVideo.h"
#include "capture/DeviceHandle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CommandTarget;
class MediaTypeBase;
class QImage;
class RootServices;

// The system capture devices (cameras) reached through the streaming device-handle back end: the
// device list in the form the back end gives and the form the rest of the program sees, the
// selection by device path, the monitored device with its frame handler, and the hot-plug notices.
//
// Threads: the list, the selection and the open device belong to the caller's thread (the GUI
// thread, or the clock's when a lost camera restarts); the capture manager's lock keeps callers
// apart. Frames arrive on the back end's thread and meet the frame target only under `mutex`.
class MacCaptureManager {
public:
    MacCaptureManager();
    ~MacCaptureManager();
    MacCaptureManager(const MacCaptureManager&) = delete;
    MacCaptureManager& operator=(const MacCaptureManager&) = delete;

    // Where the error reports go (the root); null: they are only logged.
    void setRoot(RootServices* root) { m_root = root; }

    void SyncDeviceList();
    void AppendDeviceList(std::vector<CaptureDeviceInfo>& list);
    bool SelectDevice(const std::string& path);
    bool GetSelectedDevice(CaptureDeviceInfo& info) const;
    static std::string GetDevicePath(const DeviceNameInfo& info);
    static bool SetMatroxInputName(DeviceNameInfo& info, const std::string& inputName);

    // A hot-plug notice: the list version rises when video devices are named, and one command per
    // video device (and one for the audio devices) goes to the GUI thread.
    static void DeviceConnectedNotification(const std::vector<DeviceNameInfo>& video,
                                            const std::vector<DeviceNameInfo>& audio, RootServices* root);
    static void DeviceDisconnectedNotification(const std::vector<DeviceNameInfo>& video,
                                               const std::vector<DeviceNameInfo>& audio, RootServices* root);
    static uint64_t deviceListVersion();
    // Reports a capture device that did not start: the log lines and error 2 to the GUI thread.
    static void postCameraOpenError(RootServices* root);

    void StartMonitoring();
    void StopMonitoring();
    void ResetDevice();
    bool Monitoring() const { return m_device != nullptr; }
    // The open device's stream has ended on its own (unplugged, or a change it could not follow),
    // whether or not a hot-plug event said so; the device stays open until StopMonitoring.
    bool StreamEnded() const { return m_device && !IsDeviceValid(m_device); }
    // Whether the selected device is among the devices the back end lists now (it lists them
    // afresh, probing each node).
    bool SelectedDeviceListed();
    void SetVideoAllocator(CommandTarget* target, int sourceIndex);
    void GenerateBlackFrame(const QImage* picture);
    static void VideoCallback(void* context, void* userData, const void* data, int dataSize, int bytesPerRow,
                              int width, int height, DeviceFrameTimeInfo time, unsigned long fourcc);
    // The layout a FourCC names; None (logged once per code) for one outside the table.
    static VideoFrame::Format formatOfFourcc(unsigned long fourcc);

    bool MediaPresent() const { return m_selected >= 0; }
    void ForceInterlacing(bool interlaced) { m_forcedInterlacing = interlaced; }
    bool IsMediaInterlaced() const { return m_forcedInterlacing; }
    // The size and rate the next StartMonitoring asks the device for (the nearest it offers); an
    // fps of 0 leaves the device at its own rate. A Matrox box keeps its modes.
    void PickMediaType(int width, int height, double fps);
    // A Matrox box's modes, one per input whose name carries a known mode, sorted by width,
    // height and name; other devices have none.
    void GetMediaTypes(std::vector<std::shared_ptr<MediaTypeBase>>& list) const;
    // The current input's mode, or the first input's that has one (which then becomes current).
    std::shared_ptr<MediaTypeBase> GetMediaType();
    // Makes the input of a Matrox mode current, for the next StartMonitoring.
    bool SetMediaType(const std::shared_ptr<MediaTypeBase>& type);
    // The chosen Matrox input as a "MacMatroxDeviceConfig" chunk; empty for other devices.
    std::string SerializeDeviceConfig() const;
    // Applies a saved chunk; false, with nothing changed, for other devices, a malformed or
    // foreign chunk or an input the box no longer has.
    bool UnserializeDeviceConfig(const char* data, size_t length);
    void GetResolution(long& width, long& height) const;
    void GetFrameRate(long& ticksPerFrame, long& ticksPerSecond) const;

    DeviceCallbackHandlerVideo& videoHandler() { return m_videoHandler; }

private:
    // The selected device's current input when it is a Matrox input; null otherwise.
    const DeviceNameInfo::DevInputInfo* selectedMatroxInput() const;

    uint64_t m_seenVersion = 0;
    std::vector<CaptureDeviceInfo> m_devices;
    std::vector<DeviceNameInfo> m_systemDevices;
    int m_selected = -1;
    bool m_needMuxed = false;
    bool m_forcedInterlacing = false;
    double m_wantedFps = 0.0;
    DeviceHandle* m_device = nullptr;
    mutable Mutex m_mutex;
    DeviceCallbackHandlerVideo m_videoHandler;
    // The size of the last picture the open device delivered.
    std::atomic<int> m_seenWidth{0};
    std::atomic<int> m_seenHeight{0};
    RootServices* m_root = nullptr;
};
