#pragma once

#include "Control/AudioFrame.h"
#include "Control/CommandTarget.h"
#include "audio/AudioDeviceLayer.h"
#include "audio/AudioFrameReceiver.h"
#include "support/root/RecordingRoot.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The audio grabber as the sources see it: a child of the recording root that keeps every frame
// handed to AddPacket or to the frame callback.
class RecordingParent : public CommandTarget, public AudioFrameReceiver {
public:
    explicit RecordingParent(CommandTarget* root) : CommandTarget(root, "RecordingParent", false) {}

    void AddPacket(AudioFrame* frame) override {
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

// A scripted device back end: each open takes the next scripted error code (0 opens), and the test
// delivers buffers through the callback of the last open.
class FakeDeviceBackend : public audiodevice::DeviceBackend {
public:
    struct Handle : audiodevice::DeviceHandle {
        Handle(FakeDeviceBackend& backend, int code) : backend(backend), code(code) {}
        ~Handle() override { ++backend.closed; }
        bool isValid() const override { return code == 0; }
        void error(int& c, std::string& text) const override {
            c = code;
            text = "scripted";
        }
        void start(bool) override { ++backend.started; }
        void stop() override {}
        bool isMuxed() const override { return false; }
        FakeDeviceBackend& backend;
        int code;
    };

    FakeDeviceBackend() { audiodevice::setAudioDeviceBackend(this); }
    ~FakeDeviceBackend() override { audiodevice::setAudioDeviceBackend(nullptr); }

    std::unique_ptr<audiodevice::DeviceHandle> open(const audiodevice::OpenRequest& request) override {
        requests.push_back(request);
        const int code = openCodes.empty() ? 0 : openCodes.front();
        if (!openCodes.empty())
            openCodes.erase(openCodes.begin());
        return std::make_unique<Handle>(*this, code);
    }
    bool deviceParams(const audiodevice::DeviceNameInfo&, int& bits, int& rate, int& channels) override {
        bits = 16;
        rate = 32000;
        channels = 1;
        return true;
    }

    // Delivers one buffer through the last open's audio callback.
    void deliver(const void* data, uint32_t length, int bits, int rate, int samples, int channels,
                 int64_t timeValue, int64_t timeScale, int64_t hostTime = 0,
                 uint32_t flags = audiodevice::kFormatFlagSignedInteger) {
        const audiodevice::OpenRequest& r = requests.back();
        r.audio(r.userData, r.userData, data, length, bits, rate, samples, channels, 0.0,
                {timeValue, timeScale, hostTime}, audiodevice::kFormatLinearPcm, flags);
    }

    std::vector<int> openCodes;
    std::vector<audiodevice::OpenRequest> requests;
    int closed = 0;
    int started = 0;
};
