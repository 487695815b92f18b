#pragma once

#include "capture/DeviceHandle.h"
#include "platform/audiodevices/AudioInputBuffer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class AudioInputStream;

// One open audio input behind an audio back end of the device handles: it runs a platform input
// stream and hands each of its buffers to the open's audio callback with Core Audio's format words,
// the frames before the buffer as time value over the rate as time scale, and the program time of
// its arrival. A stream that fails reaches the error callback with kErrorStreamFailed.
//
// Threads: opened, started, stopped and closed on the caller's thread; buffers and failures come on
// the stream's thread. Stop returns only when no callback runs any more.
class AudioInputDevice {
public:
    static constexpr int kErrorNoSource = -1;
    static constexpr int kErrorStreamFailed = -2;
    using StreamMaker = std::function<std::unique_ptr<AudioInputStream>(AudioInputCallbacks callbacks)>;

    AudioInputDevice(const DeviceOpenRequest& request, int sessionId);
    ~AudioInputDevice();
    AudioInputDevice(const AudioInputDevice&) = delete;
    AudioInputDevice& operator=(const AudioInputDevice&) = delete;

    // Makes the device's stream; the device is valid from then on.
    void open(const StreamMaker& maker);
    // The device did not open: it stays invalid and answers the code and text.
    void fail(int code, std::string text);

    bool isValid() const { return m_stream != nullptr; }
    void error(int& code, std::string& text) const;
    void start();
    void stop();
    int sessionId() const { return m_sessionId; }

private:
    void deliver(const AudioInputBuffer& buffer);
    void failed(int code, const std::string& text);

    const DeviceOpenRequest m_request;
    const int m_sessionId;
    std::unique_ptr<AudioInputStream> m_stream;
    mutable std::mutex m_errorMutex;
    int m_code = 0;
    std::string m_text;
};
