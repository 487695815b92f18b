#pragma once

#include "Control/CaptureDeviceInfo.h"
#include "Control/Mutex.h"
#include "capture/MacCaptureManager.h"

#include <memory>
#include <string>
#include <vector>

class CaptureDevBase;
class CardDeviceSource;
class CommandTarget;
class MediaTypeBase;
class QImage;
class RootServices;

// The front end over every video capture device: the device list (cards first, then the system's
// devices), the selection by device path and what the selected device delivers. Shared by the
// root and the stages and windows that use devices; the last holder's release ends the capture.
//
// Threads: the list, the selection and the capture are used on the GUI thread and by the camera
// stage; one lock serialises them and the system device manager behind them. An unknown path
// selects nothing, and a query without a selected device answers the defaults.
class CaptureManager {
public:
    CaptureManager() = default;
    virtual ~CaptureManager();
    CaptureManager(const CaptureManager&) = delete;
    CaptureManager& operator=(const CaptureManager&) = delete;

    void setRoot(RootServices* root);

    // Replaces the list's content with every capture device; empty when there is none.
    virtual void GetDeviceList(std::vector<CaptureDeviceInfo>& list);
    // The selected device's picture size (during capture the size it delivers); 0 x 0 without one.
    virtual void GetResolution(long& width, long& height);
    // The selected device's frame timing; 1000 over 30000 when it reports none.
    virtual void GetFrameRate(long& frameDuration, long& timeScale);
    virtual void GetSelectedDevice(CaptureDeviceInfo& info);
    virtual bool IsAudioPresent();
    virtual void SelectDevice(const std::string& devicePath);

    void StartMonitoring();
    void StopMonitoring();
    bool Monitoring();
    void ResetDevice();
    // -1 detaches the frames' target; -2 marks the cropping window's preview.
    void SetVideoAllocator(CommandTarget* target, int sourceIndex);
    void GenerateBlackFrame(const QImage* picture);
    void PickMediaType(int width, int height, double fps);
    void ForceInterlacing(bool interlaced);
    bool IsMediaInterlaced();
    // The selected system device's media types and saved configuration. A selected card has no
    // media types here; a stored chunk goes to the card when one is selected.
    void GetMediaTypes(std::vector<std::shared_ptr<MediaTypeBase>>& list);
    std::shared_ptr<MediaTypeBase> GetMediaType();
    bool SetMediaType(const std::shared_ptr<MediaTypeBase>& type);
    std::string SerializeDeviceConfig();
    bool UnserializeDeviceConfig(const char* data, size_t length);

    // What the camera stage configures. A stored chunk that does not load (or an empty one) answers
    // false. The audio of capture devices and the card counters have no
    // back end here: the values are kept and the counters answer false.
    bool UnserializeDeviceConfig(const std::string& config);
    void DropFirstBMFrames(int count);
    void RenderAudioToSpeakers(bool render);
    void SetAudioAllocator(CommandTarget* target, int sourceIndex);
    void SetSDIChannels(int left, int right);
    void SetAudioMono(bool mono);
    void SetAudioVolume(int volume, bool mute);
    void EnableAudioGrabbing();
    void DisableAudioGrabbing();
    bool MediaPresent();
    bool GetDroppedInfo(int& dropped, int& delivered);

    // The card devices found at start; the card layer appends them.
    std::vector<std::shared_ptr<CaptureDevBase>> m_cardDevices;
    std::shared_ptr<CaptureDevBase> m_selectedCard;
    // The devices that come and go (streaming boxes), listed after the cards; the root hands them in.
    void setStreamingDevices(std::shared_ptr<CardDeviceSource> source);

private:
    // The cards, then the streaming devices.
    std::vector<std::shared_ptr<CaptureDevBase>> allCards();

    std::shared_ptr<CardDeviceSource> m_streamingDevices;
    Mutex m_lock;
    MacCaptureManager m_mac;
    int m_dropFirstFrames = 0;
    bool m_audioGrabbing = false;
};
