#pragma once

#include "Control/CaptureInputInfo.h"
#include "Control/Mutex.h"
#include "capture/DeviceCallbackHandlerAudio.h"
#include "capture/DeviceCallbackHandlerVideo.h"
#include "capture/MediaTypeBase.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A configurable capture device: its inputs, the media types an input offers, the selected one,
// and the configuration's stored text. Called on the GUI thread.
class CaptureDevConfiguratorBase {
public:
    virtual ~CaptureDevConfiguratorBase() = default;

    virtual std::string GetName() const = 0;
    virtual void GetVideoInputs(std::vector<SVideoInputInfo>& inputs) = 0;
    virtual bool ActivateVideoInput(int64_t id) = 0;
    // -1 when none.
    virtual int64_t GetActiveVideoInput() = 0;
    virtual void GetAudioInputs(std::vector<SAudioInputInfo>& inputs) = 0;
    virtual bool ActivateAudioInput(int64_t id) = 0;
    virtual int64_t GetActiveAudioInput() = 0;
    // Appends the media types the input offers.
    virtual bool GetVideoInputMediaTypes(int64_t inputId,
                                         std::vector<std::shared_ptr<MediaTypeBase>>& types) = 0;
    virtual bool SetMediaType(const std::shared_ptr<MediaTypeBase>& type) = 0;
    virtual std::shared_ptr<MediaTypeBase> GetMediaType() = 0;
    virtual std::string SerializeConfig() = 0;
    // False, with the device unchanged, for a chunk that is not this device's.
    virtual bool UnserializeConfig(const char* chunk, size_t length) = 0;
};

// A capture card, streaming box or media-library device behind the capture front end.
//
// The device's own code hands frames to the two handlers on driver threads, each under its lock;
// the front end sets the handlers' targets and the audio-grabbing flag under the same locks, and
// starts and stops the device on the GUI thread.
class CaptureDevBase : public CaptureDevConfiguratorBase {
public:
    // The device path: what the device is selected and its configuration filed by.
    virtual std::string GetId() const = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool Started() = 0;

    std::string devicePath() const { return GetId(); }

    Mutex m_VideoLock;
    DeviceCallbackHandlerVideo m_VideoHandler;
    Mutex m_AudioLock;
    DeviceCallbackHandlerAudio m_AudioHandler;
    // Set and cleared under m_AudioLock; read there by the device's audio path.
    std::atomic<bool> m_AudioGrabbing{false};
};
