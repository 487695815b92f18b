#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The outside media-device library, as the capture code uses it: devices with video inputs, the
// video modes and audio inputs of the selected input, the stream format of the selection, and
// capture to an observer on the library's own threads. Selections may throw std::exception.
namespace mmedia {

// The format of the selected mode, as 32-bit words.
struct SVideoInfo {
    uint32_t format = 0; // bits 0-15 the pixel format code, 24-27 the layout (2: bottom-up), 28-31 interlaced
    uint32_t reserved = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t timeScale = 0;
    uint32_t frameDuration = 0; // in time-scale units
};

// The format of the selected audio input.
struct SAudioInfo {
    uint32_t format = 0;    // bits 0-7 the sample format code, 8-15 the channel count
    uint32_t timeScale = 0; // the sample rate is timeScale / divisor
    uint32_t divisor = 0;
};

class ICaptureObserver {
public:
    virtual ~ICaptureObserver() = default;
    // `time` in the video time scale; the picture is bytesPerRow x height bytes.
    virtual void OnVideoFrame(int64_t time, const void* data, uint32_t bytesPerRow) = 0;
    // `time` in the audio time scale; `frames` sample frames of every channel.
    virtual void OnAudioSamples(int64_t time, const void* data, uint32_t frames) = 0;
    virtual void OnSourceFailed() = 0;
    virtual void OnSourceStopped() = 0;
};

// A reference-counted device. Indexes are those of the lists; a current index is negative when
// nothing is selected.
class ICaptureDevice {
public:
    virtual ~ICaptureDevice() = default;
    virtual void AddDeviceRef() = 0;
    virtual void DropDeviceRef() = 0;
    virtual void QueryName(std::string& name) = 0;
    virtual void QueryId(std::string& id) = 0;
    virtual void ListVideoInputs(std::vector<std::string>& names) = 0;
    virtual int CurrentVideoInput() = 0;
    virtual void SelectVideoInput(int index) = 0;
    virtual void ListVideoModes(std::vector<std::string>& names) = 0;
    virtual int CurrentVideoMode() = 0;
    virtual void SelectVideoMode(int index) = 0;
    virtual void ListAudioInputs(std::vector<std::string>& names) = 0;
    virtual int CurrentAudioInput() = 0;
    virtual void SelectAudioInput(int index) = 0;
    virtual void QueryStreamInfo(SVideoInfo& video, SAudioInfo& audio) = 0;
    virtual void BeginCapture(ICaptureObserver* observer) = 0;
    virtual void EndCapture() = 0;
};

// The library's device list. An observer added hears of every device present as plugged, then of
// each change, on the library's thread.
class CCaptureDeviceManager {
public:
    class IObserver {
    public:
        virtual ~IObserver() = default;
        virtual void OnDevicePlugged(ICaptureDevice* device) = 0;
        virtual void OnDeviceUnplugged(ICaptureDevice* device) = 0;
    };

    virtual ~CCaptureDeviceManager() = default;
    virtual void AddObserver(IObserver* observer) = 0;
    virtual void RemoveObserver(IObserver* observer) = 0;
};

} // namespace mmedia
