#pragma once

#include "platform/audiodevices/AudioInputStream.h"

#include <cstdint>
#include <mutex>
#include <string>

struct pa_stream;
class PulseConnection;

// A record stream on one PulseAudio source, in signed little-endian samples of 16 or 32 bits at the
// source's own rate and channel count (at most 8; the server remixes more), delivered in fragments of
// about 20 ms on the PulseAudio thread. Each buffer's time value is the count of sample frames before
// it, its time scale the rate. A stream that fails (the source or the server went away) calls onError
// once and delivers nothing more.
class PulseRecordStream : public AudioInputStream {
public:
    PulseRecordStream(PulseConnection& connection, std::string sourceName, int bitsPerChannel,
                      AudioInputCallbacks callbacks);
    ~PulseRecordStream() override;

    bool start() override;
    void stop() override;
    std::string error() const override;

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }

private:
    static void onState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, size_t bytes, void* self);
    // Takes the `readable` bytes the read callback announced (samples and holes).
    void readLocked(size_t readable);
    void failLocked(const std::string& reason);
    void closeLocked();
    void setError(const std::string& reason);

    PulseConnection& m_connection;
    const std::string m_sourceName;
    const int m_bits;
    const AudioInputCallbacks m_callbacks;

    // Touched with the PulseAudio loop held.
    pa_stream* m_stream = nullptr;
    int m_rate = 0;
    int m_channels = 0;
    int64_t m_framesBefore = 0;
    bool m_failed = false;

    mutable std::mutex m_errorMutex;
    std::string m_error;
};
