/*
 * Writes H.264 and AAC packets into one MP4 file through Mp4Muxer. The setters only store values;
 * the file is opened inside SavePacket, by the first AAC frame that arrives once an SPS is known.
 * That frame also sets the zero point from which later video times and audio positions are
 * counted. Size, frame rate, bit rate, file name and parameter sets must therefore be set before
 * it. A failed opening sets m_failed, after which SavePacket refuses packets, and Destroy finishes
 * the file.
 */
#include "recording/MP4VsoftWriter.h"

#include "Control/AudioFrame.h"
#include "Control/DebugLog.h"
#include "Control/VideoFrame.h"
#include "platform/codec/Mp4Muxer.h"
#include "recording/RecordingPaths.h"

#include <cstdio>

namespace {

// The position in the table is the index AacConfig writes into the stream's configuration, so the
// order of the rates must not change. 44100 gives 4; a rate that is not listed gives -1.
int frequencyIndex(int rate) {
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};
    for (int i = 0; i < int(sizeof rates / sizeof rates[0]); ++i)
        if (rates[i] == rate)
            return i;
    return -1;
}

} // namespace

MP4VsoftWriter::MP4VsoftWriter() {
    DebugLog("MP4VsoftWriter::MP4VsoftWriter()");
}

MP4VsoftWriter::~MP4VsoftWriter() {
    Destroy();
    DebugLog("MP4VsoftWriter::~MP4VsoftWriter()");
}

// Builds an AVC decoder configuration record with one SPS and one PPS. The SPS needs four bytes
// because bytes 1 to 3 are copied into the record's head, and both lengths must fit in 16 bits,
// high byte first. An SPS of 25 bytes and a PPS of 4 give 8 + 25 + 3 + 4 = 40 bytes. Unusable
// input gives an empty vector, which OpenFile treats as a failure.
std::vector<uint8_t> MP4VsoftWriter::AvccFromParameterSets(const std::vector<uint8_t>& sps,
                                                           const std::vector<uint8_t>& pps) {
    if (sps.size() < 4 || pps.empty() || sps.size() > 0xffff || pps.size() > 0xffff)
        return {};
    std::vector<uint8_t> avcc = {
        1, sps[1], sps[2], sps[3], 0xff, 0xe1, uint8_t(sps.size() >> 8), uint8_t(sps.size())};
    avcc.insert(avcc.end(), sps.begin(), sps.end());
    avcc.push_back(1);
    avcc.push_back(uint8_t(pps.size() >> 8));
    avcc.push_back(uint8_t(pps.size()));
    avcc.insert(avcc.end(), pps.begin(), pps.end());
    return avcc;
}

std::vector<uint8_t> MP4VsoftWriter::AacConfig(int sampleRate, int channels) {
    const int index = frequencyIndex(sampleRate);
    if (index < 0 || channels < 1 || channels > 7)
        return {};
    // Packs 2, the rate index and the channel count into 16 bits. For 48000 Hz stereo: 0x1000 | 3
    // << 7 | 2 << 3 = 0x1190, stored as 0x11, 0x90.
    const unsigned config = 2u << 11 | unsigned(index) << 7 | unsigned(channels) << 3;
    return {uint8_t(config >> 8), uint8_t(config)};
}

// Does nothing when no file was opened. The muxer object is kept after finishing, so a later
// packet meets the isOpen check in SavePacket instead of starting a second file.
void MP4VsoftWriter::Destroy() {
    if (!m_muxer || !m_muxer->isOpen())
        return;
    const std::string failure = m_muxer->finish();
    if (failure.empty())
        DebugLog("MP4VsoftWriter: %s finished with %d video and %d audio frames", m_writtenPath,
                 int(m_muxer->videoFrames()), int(m_muxer->audioFrames()));
    else
        DebugLog("MP4VsoftWriter: %s is not a finished recording: %s", m_writtenPath, failure);
}

// Opens nothing; the file has to wait for the first usable AAC frame.
bool MP4VsoftWriter::Initialize() {
    ++m_initializeCount;
    return true;
}

bool MP4VsoftWriter::OpenFile(int sampleRate, int channels) {
    // Parameter sets from SetSpsPps win over a record from SetVideoAVCC. An SPS without a PPS
    // gives an empty record and does not fall back to the other one.
    const std::vector<uint8_t> avcc = !m_sps.empty() ? AvccFromParameterSets(m_sps, m_pps) : m_avcc;
    const std::vector<uint8_t> config = AacConfig(sampleRate, channels);
    if (avcc.empty() || config.empty() || m_fileName.empty()) {
        DebugLog("MP4VsoftWriter: cannot start %s: %s", m_fileName,
                 avcc.empty()     ? "no parameter sets"
                 : config.empty() ? "unsupported audio rate"
                                  : "no file name");
        m_failed = true;
        return false;
    }
    // The name actually used can differ from m_fileName, so later log lines use m_writtenPath.
    const std::string path = RecordingPaths::CreateUnique(m_fileName);
    if (path.empty()) {
        m_failed = true;
        return false;
    }
    m_muxer = std::make_unique<Mp4Muxer>();
    // Sample rate and channels come from the first AAC frame, not from SetAudioSettings. The bit
    // rate is kept in thousands: 128 is passed on as 128000.
    const std::string failure =
        m_muxer->open(path, Mp4Muxer::Video{m_width, m_height, avcc, double(m_frameRate)},
                      Mp4Muxer::Audio{sampleRate, channels, m_bitrate * 1000, config});
    if (!failure.empty()) {
        DebugLog("MP4VsoftWriter: %s", failure);
        // Leaves no unusable file behind, and dropping the muxer keeps m_muxer set only for a file
        // that was opened.
        std::remove(path.c_str());
        m_muxer.reset();
        m_failed = true;
        return false;
    }
    m_writtenPath = path;
    DebugLog("MP4VsoftWriter: writing %s", path);
    return true;
}

// Answers false for a packet that was not written, which is normal while the file waits for its
// first AAC frame.
bool MP4VsoftWriter::SavePacket(Packet* packet, bool video) {
    if (!packet || m_failed || !packet->data || packet->length == 0)
        return false;
    if (!m_muxer) {
        // The header waits for the parameter sets and the first AAC frame.
        if (video || packet->kind != Packet::AudioFrameKind || m_sps.empty())
            return false;
        const auto* frame = static_cast<const AudioFrame*>(packet);
        if (frame->format != AudioFrame::Format::Aac || !OpenFile(frame->sampleRate, frame->channels))
            return false;
        // The opening frame is not used up here: it goes on to the audio branch and is written at
        // sample 0.
        m_zeroMs = packet->time;
        m_zeroSample = frame->samplePosition;
    }
    if (!m_muxer->isOpen())
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(packet->data);
    if (video) {
        if (packet->kind != Packet::VideoFrameKind)
            return false;
        const auto* frame = static_cast<const VideoFrame*>(packet);
        if (frame->format != VideoFrame::H264VSOFTS)
            return false;
        // Pictures before the first key frame cannot be decoded, so the video track has to begin
        // with one.
        if (!m_videoStarted && !frame->qtKeyFrame)
            return false;
        const auto timeMs = int64_t(packet->time - m_zeroMs);
        // A picture from before the opening audio frame has no place on the timeline. With the
        // zero at 5000 ms, one at 4980 is dropped and one at 5040 is written at 40. A key frame
        // dropped here does not start the video, so the wait for a key frame goes on.
        if (timeMs < 0)
            return false;
        m_videoStarted = true;
        return m_muxer->writeVideo(bytes, packet->length, timeMs, frame->qtKeyFrame);
    }
    if (packet->kind != Packet::AudioFrameKind)
        return false;
    const auto* frame = static_cast<const AudioFrame*>(packet);
    // Audio is placed by sample count, not by packet time: with the zero at 10240, position 11264
    // is written at 1024.
    return m_muxer->writeAudio(bytes, packet->length, frame->samplePosition - m_zeroSample);
}

void MP4VsoftWriter::SetAudioSettings(int channels, int, int sampleRate, int bitrate) {
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_bitrate = bitrate;
}

void MP4VsoftWriter::SetVideoSettings(int width, int height, int, double frameRate, double, double,
                                      int keyFrameInterval, int mode, bool debugInfo, bool chunked) {
    m_width = width;
    m_height = height;
    m_frameRate = int(frameRate);
    m_keyFrameInterval = keyFrameInterval;
    m_mode = mode;
    m_debugInfo = debugInfo;
    m_chunked = chunked;
}

void MP4VsoftWriter::SetVideoFileName(const std::string& name) {
    m_fileName = name;
}

void MP4VsoftWriter::SetVideoAVCC(const uint8_t* data, int length) {
    // The whole record: a record cut short names parameter sets it does not hold.
    if (data && length > 0)
        m_avcc.assign(data, data + length);
    else
        m_avcc.clear();
}

// A null pointer or a length below 1 leaves that set empty, and without an SPS SavePacket does not
// open the file.
void MP4VsoftWriter::SetSpsPps(const uint8_t* sps, int spsLength, const uint8_t* pps, int ppsLength) {
    ++m_spsPpsCount;
    m_sps.assign(sps, sps + (sps && spsLength > 0 ? spsLength : 0));
    m_pps.assign(pps, pps + (pps && ppsLength > 0 ? ppsLength : 0));
}

void MP4VsoftWriter::SetAudioConf(const uint8_t* data, int length) {
    ++m_audioConfCount;
    m_audioConf.assign(data, data + (data && length > 0 ? length : 0));
}
