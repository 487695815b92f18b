#pragma once

#include "capture/DeviceHandle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class V4l2Camera;

// One device opened through the read() path: the record every handle of the same name and type
// shares. paused is 1 after the open, 0 while grabbing, and above 0 for good once the last handle
// closed; the frame path drops every picture while it is not 0. The first-callback times are set
// once, by the first pictures after the open, paused or not.
//
// Threads: opened, started, stopped and closed on the callers' threads; pictures arrive on the
// camera's poll thread. What both sides touch is atomic.
struct SequenceGrabberDevice {
    SequenceGrabberDevice();
    ~SequenceGrabberDevice();

    DeviceType type = kVideoDeviceType;
    bool selected = false;
    std::atomic<int> paused{1};
    void* userData = nullptr;
    DeviceSystemTimeCallback systemTime = nullptr;
    DeviceVideoCallback video = nullptr;
    DeviceAudioCallback audio = nullptr;
    DeviceErrorCallback error = nullptr;
    int errorCode = 0;
    std::string errorText;
    std::atomic<int64_t> firstCallbackTime{-1};
    std::atomic<int64_t> firstCallbackTimeValue{-1};
    std::atomic<int64_t> firstDataTime{-1};
    std::atomic<int64_t> firstDataTimeValue{-1};
    std::string deviceClass;
    std::string displayName;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerChannel = 0;
    std::unique_ptr<V4l2Camera> camera;
    int handles = 1; // under the back end's lock
};
