#pragma once

#include "Control/RateLimitedLog.h"

#include <cstdint>
#include <memory>
#include <vector>

class AacEncoder;
class AudioFrame;
class CommandTarget;

// Drives the AAC LC encoder for the audio encoder commander: opens it at a constant bit rate,
// announces the stream's AudioSpecificConfig, feeds it blocks of 1024 16-bit sample frames and
// hands back the raw AAC frames, each with its position in sample frames counted from the first
// block fed since Initialize. The encoder's priming frame is never handed out; a block for which no
// frame is ready yields nothing. Reports the measured bit rate every five seconds.
//
// Used on one thread, the audio encoder commander's queue thread; the announcements and notices
// run synchronously on it through the root.
//
// Failures: an encoder that refuses the format leaves the wrapper closed and Initialize false;
// every block after it is refused.
class AacVsoftEncoder {
public:
    AacVsoftEncoder();
    virtual ~AacVsoftEncoder();
    AacVsoftEncoder(const AacVsoftEncoder&) = delete;
    AacVsoftEncoder& operator=(const AacVsoftEncoder&) = delete;

    static std::shared_ptr<AacVsoftEncoder> CreateAacVsoftEncoder();

    virtual void Destroy();
    virtual bool Initialize();
    // Feeds one block (null: feeds nothing) and takes at most one encoded frame into `out`, which
    // holds at least channels x 4096 bytes. `outLength` is the frame's size (0 when none was ready),
    // `position` its first sample frame. False when no encoder is open.
    virtual bool EncodeFrame(const uint8_t* block, int length, uint8_t* out, int& outLength,
                             int64_t& position);
    // Feeds a whole frame of 16-bit PCM at the configured rate and channel count (the caller keeps it)
    // and sends every encoded frame that is ready on output 0 of `commander`, each in a buffer from
    // the program's packet memory, with the input's header, sample count 1 and the time of its first
    // sample. Samples short of a whole block wait for the next frame. False when no encoder is open
    // or the frame is not in that format.
    virtual bool EncodeFrame(const AudioFrame* frame, CommandTarget* commander);
    // No more blocks: the frames the encoder holds become ready for EncodeFrame with a null block.
    virtual bool Flush();
    virtual bool SendAvcc();
    virtual void SetAudioSettings(int channels, int bitsPerSample, int sampleRate, int bitrateKbps);
    virtual void GetAudioSettings(int& channels, int& bitsPerSample, int& sampleRate, int& bitrateKbps,
                                  int& unused1, int& unused2) const;

    // The commander whose tree's root takes the announcements and notices.
    void SetCommander(CommandTarget* commander) { m_commander = commander; }

    bool isOpen() const { return m_encoder != nullptr; }
    int framesProduced() const { return m_framesProduced; }

private:
    // Counts an encoded frame's bytes and reports the bit rate once more than five seconds passed.
    void countForBitrate(int bytes, int64_t position);
    // The next frame past the priming frame; false when none is ready.
    bool nextFrame(std::vector<uint8_t>& bytes, int64_t& position);

    int m_channels = 0;
    int m_bitsPerSample = 0;
    int m_sampleRate = 0;
    int m_bitrate = 0;
    std::unique_ptr<AacEncoder> m_encoder;
    int m_blocksFed = 0;
    int m_framesProduced = 0;
    double m_lastReportTime = 0;
    int64_t m_reportBytes = 0;
    bool m_configSent = false;
    // The whole-frame entry's samples short of a block, room for one second of PCM from its first use.
    std::vector<uint8_t> m_pendingPcm;
    std::vector<uint8_t> m_frameBytes;
    CommandTarget* m_commander = nullptr;
    RateLimitedLog m_emptyLog;
};
