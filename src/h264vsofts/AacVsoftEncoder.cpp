/*
 * Turns 16-bit PCM into raw AAC frames through an AacEncoder. SetAudioSettings only stores the
 * format, so it must come before Initialize, which opens the encoder and announces the stream's
 * configuration through the commander given to SetCommander. PCM then enters by one of two
 * EncodeFrame overloads: one takes an exact block and returns at most one frame, the other gathers
 * input of varying length in m_pendingPcm and sends every frame that is ready. Both fetch their
 * output with nextFrame and share the frame counter and the bit rate count.
 */
#include "h264vsofts/AacVsoftEncoder.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/DebugLog.h"
#include "h264vsofts/EncoderRoot.h"
#include "h264vsofts/StreamAnnouncements.h"
#include "platform/codec/AacEncoder.h"

#include <cstring>
#include <string>
#include <vector>

AacVsoftEncoder::AacVsoftEncoder() {
    DebugLog("AacVsoftEncoder::AacVsoftEncoder()");
}

AacVsoftEncoder::~AacVsoftEncoder() {
    DebugLog("AacVsoftEncoder::~AacVsoftEncoder()");
    Destroy();
}

std::shared_ptr<AacVsoftEncoder> AacVsoftEncoder::CreateAacVsoftEncoder() {
    return std::make_shared<AacVsoftEncoder>();
}

void AacVsoftEncoder::SetAudioSettings(int channels, int bitsPerSample, int sampleRate, int bitrateKbps) {
    m_channels = channels;
    m_bitsPerSample = bitsPerSample;
    m_sampleRate = sampleRate;
    m_bitrate = bitrateKbps;
}

void AacVsoftEncoder::GetAudioSettings(int& channels, int& bitsPerSample, int& sampleRate, int& bitrateKbps,
                                       int& unused1, int& unused2) const {
    channels = m_channels;
    bitsPerSample = m_bitsPerSample;
    sampleRate = m_sampleRate;
    bitrateKbps = m_bitrate;
    unused1 = 0;
    unused2 = 0;
}

bool AacVsoftEncoder::Initialize() {
    DebugLog("AacVsoftEncoder::Initialize enter");
    // Samples left from an earlier run must go, or they would open the new stream, perhaps in
    // another format.
    m_blocksFed = 0;
    m_framesProduced = 0;
    m_pendingPcm.clear();
    m_encoder.reset();
    std::string error;
    // The settings hold kbit/s and the encoder takes bit/s: 128 becomes 128000.
    m_encoder = AacEncoder::Open(m_sampleRate, m_channels, m_bitrate * 1000, error);
    if (!m_encoder) {
        DebugLog("AacVsoftEncoder:: Error open AAC VSoft: %s (%d Hz, %d channels, %d kbit/s)", error,
                 m_sampleRate, m_channels, m_bitrate);
        return false;
    }
    DebugLog(
        "AacVsoftEncoder:: Active Settings:\n \t==> input: (sample rate = [%d], channels = [%d], format = "
        "[%s])\n \t==> output: (bitrate = [%d], format = [%s], ratecontrol = [%s], profile = [%s]\n "
        "\tminOutputBytes = [%d])",
        m_sampleRate, m_channels, "int16", m_bitrate * 1000, "RAW", "CBR", "AAC LC", m_channels * 4096);
    // Positions start again with the new encoder; an old report time would make the elapsed time
    // negative and hold back the bit rate notices until the new stream had caught up.
    m_lastReportTime = 0;
    m_reportBytes = 0;
    m_configSent = false;
    SendAvcc();
    DebugLog("AacVsoftEncoder::Initialize leave");
    return true;
}

bool AacVsoftEncoder::SendAvcc() {
    const std::vector<uint8_t> config = AacEncoder::AudioSpecificConfig(m_sampleRate, m_channels);
    DebugLog("AacVsoftEncoder:: Send Audio Avcc size(%i)", int(config.size()));
    SendAudioConfigCmd announcement;
    // The command only points at the local vector, which works because execute runs synchronously;
    // a receiver that needs the bytes later must copy them.
    announcement.config = config.empty() ? nullptr : config.data();
    announcement.configSize = int32_t(config.size());
    encoderroot::execute(m_commander, announcement);
    for (uint8_t byte : config)
        DebugLog("AacVsoftEncoder:: Avcc: %02x ", unsigned(byte));
    m_configSent = true;
    return true;
}

bool AacVsoftEncoder::EncodeFrame(const uint8_t* block, int length, uint8_t* out, int& outLength,
                                  int64_t& position) {
    if (!m_encoder)
        return false;
    // Set only once an encoder is known to be open; after a false answer for a closed one,
    // outLength still holds the caller's old value.
    outLength = 0;
    if (block) {
        const int frameBytes = m_channels * 2;
        // The size must match exactly: a stereo block is 1024 x 2 channels x 2 bytes = 4096 bytes.
        if (length != AacEncoder::kFrameSamples * frameBytes) {
            DebugLog("AacVsoftEncoder:: block of %d bytes refused (%d expected)", length,
                     AacEncoder::kFrameSamples * frameBytes);
            return false;
        }
        ++m_blocksFed;
        if (!m_encoder->PutBlock(reinterpret_cast<const int16_t*>(block)))
            return false;
    }
    int64_t at = 0;
    // A null block comes here without feeding anything, which is how the remaining frames are
    // drained after Flush. Finding no frame is still a success, with outLength 0.
    if (!nextFrame(m_frameBytes, at)) {
        if (block)
            m_emptyLog.log("VSOFT AUDIO ENCODE encoded_data_size = 0 minOutputBytes=%i", m_channels * 4096);
        return true;
    }
    const int size = std::min(int(m_frameBytes.size()), m_channels * 4096);
    std::memcpy(out, m_frameBytes.data(), size_t(size));
    outLength = size;
    position = at;
    ++m_framesProduced;
    countForBitrate(size, at);
    return true;
}

bool AacVsoftEncoder::EncodeFrame(const AudioFrame* frame, CommandTarget* commander) {
    if (!m_encoder || !frame)
        return false;
    if (frame->sampleFormat != SampleFormat::Int16Le || frame->channels != m_channels ||
        frame->sampleRate != m_sampleRate) {
        DebugLog("AacVsoftEncoder:: frame of %d Hz, %d channels, format %d refused (%d Hz, %d channels, "
                 "16-bit)",
                 frame->sampleRate, frame->channels, int(frame->sampleFormat), m_sampleRate, m_channels);
        return false;
    }
    const size_t blockBytes = size_t(AacEncoder::kFrameSamples) * size_t(m_channels) * 2;
    // True only before the first use, since clear() keeps the capacity. One second of 48000 Hz
    // stereo is 192000 bytes.
    if (m_pendingPcm.capacity() == 0)
        m_pendingPcm.reserve(size_t(m_sampleRate) * size_t(m_channels) * 2);
    if (frame->data && frame->length > 0)
        m_pendingPcm.insert(m_pendingPcm.end(), frame->data, frame->data + frame->length);
    size_t fed = 0;
    // Feeds whole blocks and counts their bytes in fed: of 10000 pending stereo bytes, two blocks
    // take 8192 and 1808 wait. A refused block is not added to fed, so it stays in the buffer and
    // is offered again with the next input.
    for (; m_pendingPcm.size() - fed >= blockBytes; fed += blockBytes) {
        ++m_blocksFed;
        if (!m_encoder->PutBlock(reinterpret_cast<const int16_t*>(m_pendingPcm.data() + fed)))
            break;
    }
    m_pendingPcm.erase(m_pendingPcm.begin(), m_pendingPcm.begin() + long(fed));

    PacketMemoryAllocator* memory = encoderroot::packetMemory(commander);
    int64_t at = 0;
    // One input may complete several frames or none, so this runs until nextFrame has no more.
    while (nextFrame(m_frameBytes, at)) {
        const int size = int(m_frameBytes.size());
        std::unique_ptr<AudioFrame> encoded(frame->Copy(size, memory));
        // The frame is dropped here, but the counter stays, so the ids of the frames that are sent
        // remain consecutive.
        if (!encoded->data) {
            DebugLog("AacVsoftEncoder:: no packet memory for an AAC frame of %d bytes", size);
            continue;
        }
        std::memcpy(encoded->data, m_frameBytes.data(), size_t(size));
        encoded->sourceType = frame->sourceType;
        encoded->id = m_framesProduced;
        // The copied header still describes the PCM input, so the fields that differ for an AAC
        // frame are overwritten.
        encoded->sampleFormat = SampleFormat::Invalid;
        encoded->format = AudioFrame::Format::Aac;
        encoded->sampleCount = 1;
        encoded->samplePosition = at;
        // Derived from the position in the stream, not from the input's own time: position 96000
        // at 48000 Hz gives 2000 ms.
        encoded->time = double(at) * 1000.0 / double(m_sampleRate);
        // release() gives the frame away with the call; without a commander the unique_ptr deletes
        // it at the end of the round.
        if (commander)
            commander->SendPacket(encoded.release(), 0);
        ++m_framesProduced;
        countForBitrate(size, at);
    }
    return true;
}

bool AacVsoftEncoder::nextFrame(std::vector<uint8_t>& bytes, int64_t& position) {
    AacEncoder::Frame frame;
    bool got = m_encoder->GetFrame(frame);
    while (got && frame.position < 0) // the priming frame: nothing of the stream is in it
        got = m_encoder->GetFrame(frame);
    if (!got || frame.bytes.empty())
        return false;
    // Swapping avoids a copy, as frame is local and dies here. When the answer is false, bytes and
    // position are left as they were.
    bytes.swap(frame.bytes);
    position = frame.position;
    return true;
}

void AacVsoftEncoder::countForBitrate(int bytes, int64_t position) {
    // Measures stream time in milliseconds, not clock time, so encoding faster than real time does
    // not distort the rate. At 48000 Hz, position 240640 is 5013.3 ms, which triggers the first
    // report.
    const double time = double(position) * 1000.0 / double(m_sampleRate);
    if (time - m_lastReportTime > 5000.0) {
        NotifyAudioBitrateCmd notice;
        notice.kbps = BitrateKbps(m_reportBytes, time - m_lastReportTime);
        encoderroot::execute(m_commander, notice);
        m_lastReportTime = time;
        m_reportBytes = 0;
    } else {
        m_reportBytes += bytes;
    }
}

bool AacVsoftEncoder::Flush() {
    return m_encoder && m_encoder->SetFlush();
}

void AacVsoftEncoder::Destroy() {
    // Makes a repeated call harmless, such as the destructor's after an explicit Destroy.
    if (!m_encoder)
        return;
    DebugLog("AacVsoftEncoder::Destroy()");
    m_encoder.reset();
}
