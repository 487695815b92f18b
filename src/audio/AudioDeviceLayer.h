#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The calls by which the system-device audio sources open and run an input device, and the back end
// behind them: PulseAudio in the program, a scripted fake in tests (setAudioDeviceBackend).
namespace audiodevice {

struct DeviceNameInfo {
    struct DevInputInfo {
        std::string firstText;  // the device's unique id
        std::string secondText; // the device name
        std::string thirdText;
        int first = 0;
        int second = 0;
        int third = 0;
    };
    std::string name;
    std::vector<DevInputInfo> inputs;
    int currentInput = 0;
};

struct DeviceFrameTimeInfo {
    int64_t timeValue = 0;
    int64_t timeScale = 0;
    int64_t hostTime = 0; // program clock in ms when the buffer arrived
};

// Core Audio's words for a buffer's layout, which the sources map to a SampleFormat.
constexpr uint32_t kFormatLinearPcm = 0x6c70636d; // 'lpcm'
constexpr uint32_t kFormatFlagFloat = 1;
constexpr uint32_t kFormatFlagBigEndian = 2;
constexpr uint32_t kFormatFlagSignedInteger = 4;
constexpr uint32_t kFormatFlagNonInterleaved = 32;

// The device refused the format asked for.
constexpr int kErrorFormatRefused = -206;

using DeviceAudioCallback = void (*)(void* userData, void* userData2, const void* data, uint32_t length,
                                     int bitsPerChannel, int rate, int samples, int channels, double unused,
                                     DeviceFrameTimeInfo time, uint32_t formatId, uint32_t formatFlags);
using DeviceSystemTimeCallback = int64_t (*)();
using DeviceErrorCallback = void (*)(int code);

enum class DeviceInterface { QuickTime = 0, QTKit = 2 };

// One open device. Owned by the caller from OpenAudioDevice to CloseDevice.
class DeviceHandle {
public:
    virtual ~DeviceHandle() = default;
    virtual bool isValid() const = 0;
    virtual void error(int& code, std::string& text) const = 0;
    virtual void start(bool muxed) = 0;
    virtual void stop() = 0;
    virtual int sessionId() const { return 0; }
    virtual bool isMuxed() const { return false; }
    virtual bool isMatrox() const { return false; }
};

struct OpenRequest {
    DeviceNameInfo device;
    void* userData = nullptr;
    int rate = 48000;
    int bitsPerChannel = 16;
    int channels = 2;
    double chunkSeconds = 0.1;
    double gain = 1.0;
    DeviceAudioCallback audio = nullptr;
    DeviceSystemTimeCallback time = nullptr;
    DeviceErrorCallback error = nullptr;
    DeviceInterface interface = DeviceInterface::QTKit;
};

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    // Never none: a device that did not open answers isValid() false.
    virtual std::unique_ptr<DeviceHandle> open(const OpenRequest& request) = 0;
    // The format remembered for the device; false (and zeros) when none is known.
    virtual bool deviceParams(const DeviceNameInfo& device, int& bits, int& rate, int& channels) = 0;
};

// The back end every call below uses; the PulseAudio one unless a test installs another (null
// restores it). Not for use while devices are open.
void setAudioDeviceBackend(DeviceBackend* backend);
DeviceBackend& audioDeviceBackend();

DeviceHandle* OpenAudioDevice(const OpenRequest& request);
bool IsDeviceValid(const DeviceHandle* handle);
void GetDeviceError(const DeviceHandle* handle, int& code, std::string& text);
bool GetAudioDeviceParams(const DeviceNameInfo& device, int& bits, int& rate, int& channels);
void CloseDevice(DeviceHandle* handle);
void StartDeviceGrabbing(DeviceHandle* handle, bool muxed);
void StopDeviceGrabbing(DeviceHandle* handle);
int GetSessionIDForDevice(const DeviceHandle* handle);
bool IsMuxedDevice(const DeviceHandle* handle);
bool IsMatroxDevice(const DeviceHandle* handle);

} // namespace audiodevice
