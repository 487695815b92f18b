#pragma once

#include "Control/CaptureDeviceInfo.h"
#include "Control/Mutex.h"
#include "capture/MacCaptureManager.h"

#include <memory>
#include <string>
#include <vector>

class CaptureDevBase;
class CaptureDevConfiguratorBase;
class CardDeviceSource;
class CommandTarget;
class MediaTypeBase;
class QImage;
class RootServices;

// The front end over every video capture device: the device list (cards first, then the system's
// devices), the selection by device path and what the selected device delivers. Shared by the
// root and the stages and windows that use devices; the last holder's release ends the capture.
//
// While a card is selected every operation goes to it, else to the system device manager; selecting
// a card leaves that manager's own selection as it was.
//
// Threads: the list, the selection and the capture are used on the GUI thread and by the camera
// stage; one lock serialises them and the system device manager behind them. A card's frame target,
// black frame and audio settings change under the card's video or audio lock, which its capture
// callbacks hold while they hand frames on. An unknown path selects nothing, and a query without a
// selected device answers the defaults.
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
    // A system device's stream ended on its own while monitored (cards say so themselves: false).
    bool StreamEnded();
    // Whether the selected device can be opened again: a card always, a system device when the
    // back end lists it now.
    bool SelectedDeviceReachable();
    void ResetDevice();
    // -1 detaches the frames' target; -2 marks the cropping window's preview.
    void SetVideoAllocator(CommandTarget* target, int sourceIndex);
    void GenerateBlackFrame(const QImage* picture);
    void PickMediaType(int width, int height, double fps);
    void ForceInterlacing(bool interlaced);
    bool IsMediaInterlaced();
    // The media types of the selected card's active input, or of the system device.
    void GetMediaTypes(std::vector<std::shared_ptr<MediaTypeBase>>& list);
    std::shared_ptr<MediaTypeBase> GetMediaType();
    bool SetMediaType(const std::shared_ptr<MediaTypeBase>& type);
    std::string SerializeDeviceConfig();
    bool UnserializeDeviceConfig(const char* data, size_t length);

    // Applies the media type nearest the size: of those at 15 frames a second or more, one of the
    // same aspect first; the first one when a side is 0.
    void SetBestMediaType(int width, int height);
    // The selected card as a configurator; null without one.
    std::shared_ptr<CaptureDevConfiguratorBase> GetDeviceConfigurator();

    // What the camera stage configures. A stored chunk that does not load (or an empty one) answers
    // false. The audio calls reach a selected card's audio handler and do nothing without one; no
    // device counts dropped frames.
    bool UnserializeDeviceConfig(const std::string& config);
    void DropFirstBMFrames(int count);
    void RenderAudioToSpeakers(bool render);
    void SetAudioAllocator(CommandTarget* target, int sourceIndex);
    void SetSDIChannels(int left, int right);
    // The two embedded channels the selected card delivers; 0 and 1 without a card.
    void GetSDIChannels(int& left, int& right);
    void SetAudioMono(bool mono);
    void SetAudioVolume(int volume, bool mute);
    void EnableAudioGrabbing();
    void DisableAudioGrabbing();
    bool IsAudioGrabbingEnabled();
    bool MediaPresent();
    bool GetDroppedInfo(int& dropped, int& delivered);

    // The card devices found at start; the card layer appends them.
    std::vector<std::shared_ptr<CaptureDevBase>> m_cardDevices;
    // The devices that come and go (streaming boxes), listed after the cards; the root hands them in.
    void setStreamingDevices(std::shared_ptr<CardDeviceSource> source);
    // The media library's devices, listed after the streaming devices; the root hands them in.
    void setMediaDevices(std::shared_ptr<CardDeviceSource> source);

private:
    // The cards, then the streaming devices, then the media library's.
    std::vector<std::shared_ptr<CaptureDevBase>> allCards();
    std::shared_ptr<MediaTypeBase> cardMediaType();
    void stopSelectedCard();

    // Written by the selection on any thread: read under the lock (GetDeviceConfigurator hands a copy).
    std::shared_ptr<CaptureDevBase> m_selectedCard;
    std::shared_ptr<CardDeviceSource> m_streamingDevices;
    std::shared_ptr<CardDeviceSource> m_mediaDevices;
    Mutex m_lock;
    RootServices* m_root = nullptr;
    MacCaptureManager m_mac;
    int m_dropFirstFrames = 0;
    // The missing device last logged: the selection is asked again on every query while a device
    // is gone, so its absence is logged once until a selection succeeds.
    std::string m_missingLogged;
};
