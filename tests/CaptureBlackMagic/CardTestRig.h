/*
 * Holds what the card tests share: a log that records delivered frames, a guard that installs a
 * simulated driver, and helpers for connecting and waiting. A test installs the driver, creates
 * the devices, connects one to the log and starts it; its handlers then pass their packets to
 * AddPacket. Packets can arrive on another thread than the test's, so one mutex guards the
 * recorded lists and the readers get copies.
 */
#pragma once

#include "Control/AudioFrame.h"
#include "Control/CommandTarget.h"
#include "Control/VideoFrame.h"
#include "capture/CaptureDevBase.h"
#include "platform/cards/CardDriver.h"
#include "platform/cards/SimulatedCardDriver.h"
#include "support/root/RecordingRoot.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the device handlers handed on: the header of each video frame and the samples of each
// audio frame; the packets themselves are freed at once.
class CardFrameLog : public CommandTarget {
public:
    struct Video {
        // In milliseconds: frames at 25 a second lie 40.0 apart.
        double time;
        int32_t format;
        int32_t width;
        int32_t height;
        VideoFrame::ChannelsPacking packing;
        uint8_t firstByte;          // the top picture's first byte
        uint8_t lowerFirstByte;     // the first byte of the lower half
        std::vector<uint8_t> bytes; // the whole picture when pictures are kept
    };
    struct Audio {
        double time;
        int32_t channels;
        int32_t rate;
        SampleFormat format;
        // The channels are interleaved. The bytes are taken as 16-bit values whatever `format`
        // says, so a test should check `format` before it relies on them.
        std::vector<int16_t> samples;
    };

    // Pictures are not kept by default because they are large: 1920 x 1080 at two bytes a pixel is
    // about 4 MB a frame, and some tests deliver hundreds.
    explicit CardFrameLog(CommandTarget* parent, bool keepPictures = false)
        : CommandTarget(parent, "CardFrameLog"), m_keepPictures(keepPictures) {}

    void AddPacket(Packet* packet) override {
        // The log owns the packet from here on, and a packet of another kind is freed unrecorded.
        // As `owned` is declared before the lock, the packet is freed after the mutex is released.
        std::unique_ptr<Packet> owned(packet);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto* v = dynamic_cast<VideoFrame*>(packet)) {
            // Byte offset of the middle row. In a stacked 3D picture of 2160 rows this is row
            // 1080, where the second eye begins. The comparison with `length` below keeps an empty
            // or short picture from being read past its end.
            const size_t half = size_t(v->bytesPerLine) * size_t(v->height / 2);
            m_video.push_back(Video{v->time,
                                    v->format,
                                    v->width,
                                    v->height,
                                    v->packing,
                                    v->length ? uint8_t(v->data[0]) : uint8_t(0),
                                    half < v->length ? uint8_t(v->data[half]) : uint8_t(0),
                                    {}});
            if (m_keepPictures)
                m_video.back().bytes.assign(v->data, v->data + v->length);
        } else if (auto* a = dynamic_cast<AudioFrame*>(packet)) {
            Audio audio{a->time, a->channels, a->sampleRate, a->sampleFormat, {}};
            audio.samples.resize(a->length / 2);
            std::memcpy(audio.samples.data(), a->data, audio.samples.size() * 2);
            m_audio.push_back(std::move(audio));
        }
        // Audio packets wake the waiter too; it simply checks its count again.
        m_changed.notify_all();
    }

    // Waits (bounded) until `count` video frames arrived; answers whether they did.
    bool waitForVideo(size_t count, std::chrono::seconds bound = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The count is checked before waiting, so frames that arrived earlier are not missed.
        return m_changed.wait_for(lock, bound, [&] { return m_video.size() >= count; });
    }
    std::vector<Video> video() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_video;
    }
    std::vector<Audio> audio() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_audio;
    }

private:
    const bool m_keepPictures;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Video> m_video;
    std::vector<Audio> m_audio;
};

// Installs a simulated driver of the scenario for the test's lifetime.
class ScopedSimulatedDriver {
public:
    // Complaints of the parser are kept for errors() and not raised here, so a test that doubts
    // its scenario text has to ask for them.
    explicit ScopedSimulatedDriver(const std::string& scenario) {
        std::vector<std::string> errors;
        CardDriver::install(
            std::make_unique<SimulatedCardDriver>(SimulatedCardScenario::parse(scenario, &errors)));
        m_errors = errors;
    }
    // Installs a null driver, not the one that was there before. Guards therefore do not nest: the
    // end of an inner one leaves the outer one without its driver.
    ~ScopedSimulatedDriver() { CardDriver::install(nullptr); }
    const std::vector<std::string>& errors() const { return m_errors; }

private:
    std::vector<std::string> m_errors;
};

// Points a device's handlers at the log.
inline void connectDevice(CaptureDevBase& device, CardFrameLog& log, bool grabAudio) {
    {
        // The inner block releases the video lock before the audio lock is taken, so the two are
        // never held together here.
        std::lock_guard<Mutex> lock(device.m_VideoLock);
        // The log is passed by address and must stay alive for as long as the device can deliver.
        device.m_VideoHandler.SetAllocator(&log, 0);
    }
    std::lock_guard<Mutex> lock(device.m_AudioLock);
    device.m_AudioHandler.SetAllocator(&log, 0);
    device.m_AudioGrabbing = grabAudio;
}

// Waits, within the bound, until the condition holds; answers whether it did.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::seconds bound = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        // The condition is tested before the deadline, so one that comes true during the last
        // sleep still counts. The steady clock keeps changes of the system time out of the bound.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline bool logHas(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}
