#pragma once

#include "Control/CaptureInputInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MediaTypeBase;

// What the device configuration window asks of the capture card it configures: the card's own
// configuration interface (its inputs, their media types, which are active) and the capture front
// end's control of the running card (monitoring, its format, its audio and its two channels). The
// window is given one per run; the program's form forwards to the capture front end, tests record
// the calls. GUI thread only.
class DeviceConfigCard {
public:
    using Types = std::vector<std::shared_ptr<MediaTypeBase>>;

    virtual ~DeviceConfigCard() = default;

    // The card's name; the selected device's name is the window's title.
    virtual std::string GetName() = 0;
    virtual std::string deviceName() = 0;
    virtual void GetVideoInputs(std::vector<SVideoInputInfo>& inputs) = 0;
    virtual bool ActivateVideoInput(int64_t id) = 0;
    // Negative when none.
    virtual int64_t GetActiveVideoInput() = 0;
    virtual void GetAudioInputs(std::vector<SAudioInputInfo>& inputs) = 0;
    virtual bool ActivateAudioInput(int64_t id) = 0;
    virtual int64_t GetActiveAudioInput() = 0;
    virtual void GetVideoInputMediaTypes(int64_t id, Types& types) = 0;

    virtual std::shared_ptr<MediaTypeBase> GetMediaType() = 0;
    virtual void SetMediaType(const std::shared_ptr<MediaTypeBase>& type) = 0;
    virtual void StartMonitoring() = 0;
    virtual void StopMonitoring() = 0;
    virtual void RenderAudioToSpeakers(bool render) = 0;
    virtual void EnableAudioGrabbing() = 0;
    virtual void DisableAudioGrabbing() = 0;
    // Counted from 1; 0 is none.
    virtual void GetSDIChannels(int& left, int& right) = 0;
    virtual void SetSDIChannels(int left, int right) = 0;
};
