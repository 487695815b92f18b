#pragma once

#include "Control/AudioFrame.h"
#include "Control/CommandTarget.h"
#include "capture/DeviceHandle.h"
#include "support/root/RecordingRoot.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The audio grabber as the sources see it: a child of the recording root that keeps every frame
// handed to AddPacket or to the frame callback.
class RecordingParent : public CommandTarget {
public:
    explicit RecordingParent(CommandTarget* root) : CommandTarget(root, "RecordingParent", false) {}

    void AddPacket(Packet* packet) override {
        auto* frame = static_cast<AudioFrame*>(packet);
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_samples += frame->sampleCount;
            m_frames.emplace_back(frame);
        }
        m_arrived.notify_all();
    }
    // Waits until the frames kept so far hold `samples` sample frames, at most `bound`.
    bool waitForSamples(int64_t samples, std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_arrived.wait_for(hold, bound, [&] { return m_samples >= samples; });
    }
    static bool onFrame(void* self, AudioFrame* frame) {
        static_cast<RecordingParent*>(self)->AddPacket(frame);
        return true;
    }
    std::vector<std::unique_ptr<AudioFrame>> take() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_samples = 0;
        return std::move(m_frames);
    }
    size_t count() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_frames.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    int64_t m_samples = 0;
    std::vector<std::unique_ptr<AudioFrame>> m_frames;
};

// A scripted audio back end of the streaming interface: each open takes the next scripted error code
// (0 opens), and the test delivers buffers through the callback of the last open.
class FakeDeviceBackend : public DeviceBackend {
public:
    struct Device {
        int code;
    };

    FakeDeviceBackend() { RegisterAudioDeviceBackend(kStreamingInterface, this); }
    ~FakeDeviceBackend() override { RegisterAudioDeviceBackend(kStreamingInterface, nullptr); }

    void* Open(const DeviceOpenRequest& request) override {
        requests.push_back(request);
        const int code = openCodes.empty() ? 0 : openCodes.front();
        if (!openCodes.empty())
            openCodes.erase(openCodes.begin());
        return new Device{code};
    }
    void Close(void* object) override {
        ++closed;
        delete static_cast<Device*>(object);
    }
    bool IsValid(void* object, DeviceType) override { return static_cast<Device*>(object)->code == 0; }
    void GetError(void* object, int& code, std::string& text) override {
        code = static_cast<Device*>(object)->code;
        text = "scripted";
    }
    void StartGrabbing(void*, bool) override { ++started; }
    void StopGrabbing(void*) override {}
    std::vector<DeviceNameInfo> GetDeviceList(DeviceType) override { return {}; }
    bool GetAudioDeviceParams(const DeviceNameInfo&, int& bits, int& rate, int& channels) override {
        bits = 16;
        rate = 32000;
        channels = 1;
        return true;
    }

    // Delivers one buffer through the last open's audio callback.
    void deliver(const void* data, uint32_t length, int bits, int rate, int samples, int channels,
                 int64_t timeValue, int64_t timeScale, int64_t systemTime = 0,
                 unsigned long flags = kAudioFormatFlagSignedInteger) {
        const DeviceOpenRequest& r = requests.back();
        DeviceFrameTimeInfo time;
        time.timeValue = timeValue;
        time.timeScale = timeScale;
        time.systemTime = systemTime;
        r.audio(r.userData, r.userData, data, int(length), bits, rate, samples, channels, 0.5, time,
                kAudioFormatLinearPcm, flags);
    }

    std::vector<int> openCodes;
    std::vector<DeviceOpenRequest> requests;
    int closed = 0;
    int started = 0;
};
