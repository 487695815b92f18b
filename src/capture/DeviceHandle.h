#pragma once

#include "Control/DeviceNameInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// The flat device-handle functions through which the capture manager and the audio recorders open,
// start, stop and close system capture devices without knowing which back end serves them. The back
// ends register at start; an interface nobody registered behaves as an unknown one: the handle
// holds no device object, questions answer false, the rest does nothing.

using DeviceType = int; // 0 video, 1 audio
using DeviceInterface = int;

constexpr DeviceType kVideoDeviceType = 0;
constexpr DeviceType kAudioDeviceType = 1;
constexpr DeviceInterface kReadInterface = 0;     // the read() path (with the list of devices)
constexpr DeviceInterface kFireWireInterface = 1; // DV over FireWire
constexpr DeviceInterface kStreamingInterface = 2; // the streaming path every caller uses
constexpr int kDeviceInterfaceCount = 3;

// What an audio back end says of a buffer's samples (Core Audio's words): the format id and flags
// of every audio callback.
constexpr unsigned long kAudioFormatLinearPcm = 0x6c70636d; // 'lpcm'
constexpr unsigned long kAudioFormatFlagFloat = 1;
constexpr unsigned long kAudioFormatFlagBigEndian = 2;
constexpr unsigned long kAudioFormatFlagSignedInteger = 4;
constexpr unsigned long kAudioFormatFlagPacked = 8;
constexpr unsigned long kAudioFormatFlagNonInterleaved = 32;
// GetDeviceError's code when an audio device refused the format asked for.
constexpr int kDeviceErrorFormatRefused = -206;

// The capture time of one buffer; a back end zero-fills it and sets what it knows. Receivers read
// timeValue and timeScale only.
struct DeviceFrameTimeInfo {
    int64_t firstCallbackTime = 0;
    int64_t firstCallbackWithDataTime = 0;
    int64_t firstCallbackTimeValue = 0;
    int64_t firstCallbackWithDataTimeValue = 0;
    int64_t decompressStartTime = 0;
    int64_t decompressEndTime = 0;
    int64_t timeValue = 0;
    int64_t timeScale = 0;
    int64_t systemTime = 0;
    // Pictures the device dropped since the one before (a reader too late for its buffers).
    int64_t droppedBefore = 0;
    // The monotonic time the buffer was captured (its first sample, for sound), in microseconds;
    // -1 when the device does not say.
    int64_t capturedUs = -1;

    // capturedUs in whole milliseconds, as milliseconds() gives them; -1 when unknown.
    double capturedMs() const { return capturedUs < 0 ? -1.0 : double(capturedUs / 1000); }

    // timeValue x 1000 / timeScale in 64-bit integers, truncated toward zero; -1 without a scale.
    double milliseconds() const {
        if (timeScale == 0)
            return -1.0;
        return double(timeValue * 1000 / timeScale);
    }
};

// A null context is a call without a picture.
using DeviceVideoCallback = void (*)(void* context, void* userData, const void* data, int dataSize,
                                     int bytesPerRow, int width, int height, DeviceFrameTimeInfo time,
                                     unsigned long fourcc);
using DeviceAudioCallback = void (*)(void* context, void* userData, const void* data, int dataSize,
                                     int bitsPerChannel, int sampleRate, int sampleFrames, int channels,
                                     double unused, DeviceFrameTimeInfo time, unsigned long formatId,
                                     unsigned long formatFlags);
using DeviceSystemTimeCallback = int64_t (*)();
using DeviceErrorCallback = void (*)(long code);

// The wanted audio format of an audio open; only the read() back end looks at it.
struct DeviceAudioRequest {
    long sampleRate = 0;
    long second = 0;
    long third = 0;
    double first = 0.0;
    double last = 0.0;
};

// What an open hands a back end.
struct DeviceOpenRequest {
    DeviceNameInfo info;
    DeviceType type = kVideoDeviceType;
    void* userData = nullptr;
    DeviceVideoCallback video = nullptr; // null for an audio open
    DeviceAudioCallback audio = nullptr; // null for a video open
    DeviceAudioRequest audioFormat;      // zeros for video
    double fps = 0.0;                    // the rate to ask a video device for; 0: its own
    DeviceSystemTimeCallback systemTime = nullptr;
    DeviceErrorCallback error = nullptr;
};

// One back end. Its objects are opaque; null answers from Open mean the device did not open.
class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    virtual void* Open(const DeviceOpenRequest& request) = 0;
    virtual void Close(void* object) = 0;
    virtual bool IsValid(void* object, DeviceType type) = 0;
    // Leaves both outputs as they are when it knows nothing.
    virtual void GetError(void* object, int& code, std::string& text) = 0;
    virtual void StartGrabbing(void* object, bool flag) = 0;
    virtual void StopGrabbing(void* object) = 0;
    virtual std::vector<DeviceNameInfo> GetDeviceList(DeviceType type) = 0;
    virtual bool IsMatrox(void*, DeviceType) { return false; }
    virtual bool IsMuxed(void*, DeviceType) { return false; }
    virtual int GetSessionID(void*, DeviceType) { return 0; }
    // The negotiated frame interval (numerator over denominator seconds); false when unknown.
    virtual bool GetFrameInterval(void*, long&, long&) { return false; }
    // The format an audio input delivers in when left to itself; false when unknown.
    virtual bool GetAudioDeviceParams(const DeviceNameInfo&, int&, int&, int&) { return false; }
};

// Installs (or, with null, removes) the back end of an interface 0 to 2; not owned. It serves both
// device types unless an audio back end is registered for the interface, which then serves the
// audio handles. Registration happens at start, before any device opens; the table is not meant
// to change while devices are open.
void RegisterDeviceBackend(DeviceInterface deviceInterface, DeviceBackend* backend);
void RegisterAudioDeviceBackend(DeviceInterface deviceInterface, DeviceBackend* backend);
DeviceBackend* RegisteredDeviceBackend(DeviceInterface deviceInterface);
DeviceBackend* RegisteredAudioDeviceBackend(DeviceInterface deviceInterface);

struct DeviceHandle {
    void* object = nullptr;
    DeviceType type = kVideoDeviceType;
    DeviceInterface deviceInterface = kStreamingInterface;
};

// A new handle, whether or not the device opened; ask IsDeviceValid next. `fps` is the frame rate
// the device is asked for (the nearest it offers); 0 leaves it at its own.
DeviceHandle* OpenVideoDevice(DeviceNameInfo info, void* userData, DeviceVideoCallback video,
                              DeviceSystemTimeCallback systemTime, DeviceErrorCallback error,
                              DeviceInterface deviceInterface, double fps = 0.0);
DeviceHandle* OpenAudioDevice(DeviceNameInfo info, void* userData, long sampleRate, long second, long third,
                              double first, double last, DeviceAudioCallback audio,
                              DeviceSystemTimeCallback systemTime, DeviceErrorCallback error,
                              DeviceInterface deviceInterface);
// Closes the device and frees the handle; nothing for null.
void CloseDevice(void* handle);
bool IsDeviceValid(void* handle);
void GetDeviceError(void* handle, int& code, std::string& text);
void StartDeviceGrabbing(void* handle, bool flag);
void StopDeviceGrabbing(void* handle);
// These three ask the streaming back end whatever the handle's interface is.
bool IsMatroxDevice(void* handle);
bool IsMuxedDevice(void* handle);
int GetSessionIDForDevice(void* handle); // 0 for null
DeviceInterface GetDeviceInterface(void* handle); // -1 for null
DeviceType GetDeviceType(void* handle);           // -1 for null
// The open device's negotiated interval; false (outputs untouched) when its back end knows none.
bool GetDeviceFrameInterval(void* handle, long& numerator, long& denominator);
// The format the audio input delivers in when left to itself (after a refused format), from the
// interface's audio back end; false and zeros when it knows none.
bool GetAudioDeviceParams(const DeviceNameInfo& info, int& bits, int& rate, int& channels,
                          DeviceInterface deviceInterface = kStreamingInterface);
// Interfaces 0 and 1 share the read() back end's list; another value answers an empty list.
std::vector<DeviceNameInfo> GetMediaDeviceList(DeviceType type, DeviceInterface deviceInterface);
