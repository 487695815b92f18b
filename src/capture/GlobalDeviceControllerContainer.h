#pragma once

#include "Control/DeviceNameInfo.h"
#include "Control/Mutex.h"
#include "capture/DeviceHandle.h"

#include <functional>
#include <string>
#include <vector>

// The process-wide list of capture devices for hot plug: the stored video and audio lists, the
// comparison that turns a connect or disconnect notice into the devices that came or went, and
// the two notification functions the capture manager installs. Beside that it keeps the registry
// of open read()-path device records.
//
// The video list is the streaming back end's, the audio list the installed audio provider's (taken
// again when a provider is installed, whichever of the two came first).
// Made by the program's root after start (never during static initialisation); the instance made
// last is the one the free functions act on.
//
// Threads: notices arrive on the hot-plug watcher's thread; the rest from any thread. One
// recursive lock guards everything, and the notification functions run under it.
class GlobalDeviceControllerContainer {
public:
    using Notification =
        std::function<void(const std::vector<DeviceNameInfo>& video, const std::vector<DeviceNameInfo>& audio)>;
    using Lister = std::function<std::vector<DeviceNameInfo>()>;

    // One open record of the read() path, as the registry sees it.
    struct Registered {
        void* record = nullptr;
        DeviceType type = kVideoDeviceType;
        std::string deviceClass;
        std::string displayName;
        DeviceErrorCallback error = nullptr;
    };

    // Lists both kinds at once. Without a video lister, the streaming back end's list.
    explicit GlobalDeviceControllerContainer(Lister videoLister = {});
    ~GlobalDeviceControllerContainer();
    GlobalDeviceControllerContainer(const GlobalDeviceControllerContainer&) = delete;
    GlobalDeviceControllerContainer& operator=(const GlobalDeviceControllerContainer&) = delete;

    // The instance the free functions use; null before one is made and after it is gone.
    static GlobalDeviceControllerContainer* current();

    void StartControlling(Notification connected, Notification disconnected);
    void StopControlling();
    void DeviceConnected();
    void DeviceDisconnected();

    std::vector<DeviceNameInfo> GetVideoDevices();
    std::vector<DeviceNameInfo> GetAudioDevices();
    // Takes the stored audio list anew from the installed provider, with no notice; installing a
    // provider does this for the current container.
    void RefreshAudioDevices();
    std::vector<DeviceNameInfo> GetVideoDevicesDiff();

    void AddDevice(const Registered& entry);
    // Every registration of the record.
    void RemoveDevice(void* record);
    // The last registration whose class and display name equal the current input's; null record
    // when none.
    Registered GetDeviceForName(const DeviceNameInfo& info);
    void NotifyAllDevicesAboutError(int code);

    void SetStandardOutputAudioDeviceID(int id);
    int GetStandardOutputAudioDeviceID();

private:
    std::vector<DeviceNameInfo> listAudio();

    Mutex m_lock;
    Lister m_videoLister;
    std::vector<DeviceNameInfo> m_videoDevices;
    std::vector<DeviceNameInfo> m_audioDevices;
    std::vector<DeviceNameInfo> m_lastVideoDiff;
    Notification m_connected;
    Notification m_disconnected;
    std::vector<Registered> m_registered;
    int m_standardOutputId = -1;
};

// The free functions of the hot-plug layer, on the current container (nothing without one).
void StartDeviceConnectionsControlling(GlobalDeviceControllerContainer::Notification connected,
                                       GlobalDeviceControllerContainer::Notification disconnected);
void StopDeviceConnectionsControlling();
// 0: the stored video list, 1: the stored audio list, any other type: empty.
std::vector<DeviceNameInfo> GetQuickTimeDeviceList(DeviceType type);
std::vector<DeviceNameInfo> GetLastVideoDeviceDiff();
// The shared grabbers of the read() path need no preparation on this platform.
int PrepareQuickTimeForDeviceGrabbing();
int ReleaseQuickTimeDeviceGrabbing();
