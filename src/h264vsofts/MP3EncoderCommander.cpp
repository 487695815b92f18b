/*
 * Turns the incoming audio of one broadcast into encoded frames. OnStartCommandPacket reads the
 * profile's format, resets the counters and opens an encoder. ReceivePacket then brings a frame to
 * that format, appends it to the byte buffer m_pcm, lets the encoder take what it can and removes
 * those bytes. m_held counts the buffered bytes, while m_samplesHeld and m_samplesConsumed keep
 * the timeline from which encoded frames are stamped. OnStopCommandPacket pushes the remainder
 * through the same path, so packets are accepted only between start and stop.
 */
#include "h264vsofts/MP3EncoderCommander.h"

#include "Control/AudioFrame.h"
#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "h264vsofts/AacVsoftEncoder.h"
#include "h264vsofts/AudioBlockCoder.h"
#include "h264vsofts/EncoderRoot.h"
#include "h264vsofts/IppAudioBlockCoder.h"
#include "h264vsofts/NellymoserBlockCoder.h"
#include "h264vsofts/QTAacVsoftEncoder.h"
#include "h264vsofts/SwfAdpcmBlockCoder.h"
#include "settings/LevelName.h"
#include "settings/QuorvinSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kAacFrameSamples = 1024;
constexpr int kGetAudioEncoderParamsId = 117; // no command class carries this id

} // namespace

MP3EncoderCommander::MP3EncoderCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_conversionFactory(AudioFrameConvertorConversion()) {
    m_commander_id = kKind;
}

MP3EncoderCommander::~MP3EncoderCommander() {
    if (m_rawFile >= 0)
        ::close(m_rawFile);
}

void MP3EncoderCommander::setBlockCoder(std::unique_ptr<AudioBlockCoder> coder) {
    m_blockCoder = std::move(coder);
}

// Chooses between the two encoding routes: true means m_aac with EncodeAac, false means
// m_blockCoder or, for Pcm, no encoder. The start and each packet ask again, so the codec settings
// must not change during a broadcast.
bool MP3EncoderCommander::codesWithKit() const {
    return m_codec == Aac && m_codecKit;
}

namespace {

std::unique_ptr<AudioBlockCoder> blockCoderFor(int codec) {
    switch (codec) {
    case MP3EncoderCommander::IppMp3:
        return std::make_unique<IppAudioBlockCoder>(IppAudioBlockCoder::Kind::Mp3);
    case MP3EncoderCommander::SwfAdpcm:
        return std::make_unique<SwfAdpcmBlockCoder>();
    case MP3EncoderCommander::Nellymoser:
        return std::make_unique<NellymoserBlockCoder>();
    case MP3EncoderCommander::Aac:
        return std::make_unique<IppAudioBlockCoder>(IppAudioBlockCoder::Kind::Aac);
    // Pcm needs no coder, as ReceivePacket passes its frames on before the buffer is reached.
    default:
        return nullptr;
    }
}

} // namespace

void MP3EncoderCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text =
        encoderroot::translate(this, QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Mp3 Encoder"));
    encoderroot::execute(this, progress);
    m_pcm.assign(65536, 0);
    m_encoded.assign(65535, 0);
    m_aac = std::make_unique<QTAacVsoftEncoder>();
    m_aac->encoder().SetCommander(this);
    if (settings::QuorvinSettings* root = encoderroot::settings(this)) {
        auto general = root->GetGeneralLevel();
        // These are the values of the default level; a start that takes the kit route replaces
        // them with those of its profile.
        m_aac->SetAudioSettings(general->Audio_num_channels(), general->Audio_bits_per_sample(),
                                general->Audio_samples_per_seconds(), general->Audio_bitrate());
        m_rawPath = root->GetGlobal()->GetItemContent("SaveRawAAc");
    }
}

void MP3EncoderCommander::execCommand(Command* command) {
    if (!command)
        return;
    if (command->type() == SetStopTimePointFromSourceCmd::kTypeId) {
        logHandlerEnter(command);
        onSetStopTimePointFromSourceCmd(command);
        logHandlerLeave(command);
    } else if (command->type() == kGetAudioEncoderParamsId) {
        logHandlerEnter(command);
        onGetAudioEncoderParamsCmd(command);
        logHandlerLeave(command);
    }
}

void MP3EncoderCommander::onSetStopTimePointFromSourceCmd(Command* command) {
    const double point = static_cast<SetStopTimePointFromSourceCmd*>(command)->stopTimePoint;
    m_stopTimePoint.store(point);
    m_stopTimePointSet.store(true);
    DebugLog("MP3EncoderCommander:: Cutting frame time %.2f", point);
}

// No command class carries id 117, so there is no payload to answer into.
void MP3EncoderCommander::onGetAudioEncoderParamsCmd(Command*) {}

void MP3EncoderCommander::OnStartCommandPacket(Packet* startPacket) {
    CommandTarget::OnStartCommandPacket(startPacket);
    // 10 stands in when there is no start packet. An id that is not a valid level leaves rate,
    // channels and bitrate as they were.
    m_profileId = startPacket ? startPacket->profileId : 10;
    DebugLog("MP3EncoderCommander::StartBroadcast (%s)",
             settings::IsValidLevel(m_profileId) ? settings::LEVELS_NAMES[m_profileId].name : "unknown");
    auto progress = std::make_unique<ShowStartingProgressCmd>();
    progress->text =
        encoderroot::translate(this, QT_TRANSLATE_NOOP("GlobalCommander", "Starting Audio Encoder"));
    encoderroot::post(this, std::move(progress));

    settings::QuorvinSettings* root = encoderroot::settings(this);
    if (root && settings::IsValidLevel(m_profileId)) {
        auto general = root->GetGeneralLevel(m_profileId);
        m_sampleRate = int(general->GetItemValue("audio_samples_per_seconds").ToInt(0));
        m_channels = int(general->GetItemValue("audio_num_channels").ToInt(0));
        m_bitrate = int(general->GetItemValue("audio_bitrate").ToInt(0));
    }
    m_bitsPerSample = 16;
    // Built anew for each broadcast because it is bound to this rate and channel count; the stop
    // releases it.
    m_conversion = m_conversionFactory
                       ? m_conversionFactory(m_sampleRate, m_channels, encoderroot::packetMemory(this))
                       : nullptr;
    m_samplesHeld = 0;
    m_held = 0;
    m_framesReceived = 0;
    m_samplesConsumed = 0;
    // Clears the cut of the previous broadcast, which would otherwise drop new packets at or after
    // that time.
    m_stopTimePointSet.store(false);
    m_encodedFrames = 0;
    m_firstBlockSet = false;
    if (root) {
        auto global = root->GetGlobal();
        m_skipCount = int(global->GetItemValue("file_writer_skip_audio").ToInt(0));
        m_correction = std::max(0, int(global->GetItemValue("file_writer_skip_audio_correction").ToInt(0)));
    }
    DebugLog("MP3EncoderCommander:: Skip First %d aac frames", m_skipCount);

    // Covers a start that was not preceded by a stop. Closing and unlinking here makes the raw
    // file hold one broadcast, although writeRaw opens it for appending.
    if (m_rawFile >= 0) {
        ::close(m_rawFile);
        m_rawFile = -1;
    }
    m_rawFailureLogged = false;
    if (!m_rawPath.empty())
        ::unlink(m_rawPath.c_str());

    if (codesWithKit()) {
        if (!m_aac)
            m_aac = std::make_unique<QTAacVsoftEncoder>();
        m_aac->encoder().SetCommander(this);
        m_aac->SetAudioSettings(m_channels, 16, m_sampleRate, m_bitrate);
        m_aacOpen = m_aac->Initialize();
        // The broadcast still starts after this failure: m_aacOpen stays false, and EncodeAac uses
        // up the audio without output so the buffer cannot grow without end.
        if (!m_aacOpen) {
            m_aac->Destroy();
            auto error = std::make_unique<BroadcastErrorNotifyCmd>();
            error->m_error_code = ERROR_AUDIO_ENCODER;
            encoderroot::post(this, std::move(error));
        }
    } else if (m_codec != Pcm) {
        // A coder handed in through setBlockCoder is used as it is; otherwise one is made here and
        // kept for later starts.
        if (!m_blockCoder)
            m_blockCoder = blockCoderFor(m_codec);
        if (m_blockCoder)
            m_blockCoder->Start(m_sampleRate, m_channels, m_bitrate);
    }
    m_started = true;
}

void MP3EncoderCommander::writeRaw(const AudioFrame& frame) {
    if (m_rawPath.empty() || !frame.data || frame.length == 0)
        return;
    // Opened at the first frame with data. After a failed open each later frame tries again, but
    // the failure is logged once per broadcast.
    if (m_rawFile < 0)
        m_rawFile = ::open(m_rawPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const bool written =
        m_rawFile >= 0 && ::write(m_rawFile, frame.data, frame.length) == ssize_t(frame.length);
    if (!written && !m_rawFailureLogged) {
        m_rawFailureLogged = true;
        DebugLog("MP3EncoderCommander: cannot write the raw audio to %s: %s", m_rawPath,
                 std::strerror(errno));
    }
}

void MP3EncoderCommander::ReceivePacket(Packet* packet, int) {
    if (!packet)
        return;
    // The flag is read before the time, the reverse of the order in which they are written, so a
    // set flag means the time is there. The point itself is cut off: with a stop at 5000, a packet
    // at 4990 passes and one at 5000 is dropped.
    if (m_stopTimePointSet.load() && packet->time >= m_stopTimePoint.load()) {
        delete packet;
        return;
    }
    auto* frame = dynamic_cast<AudioFrame*>(packet);
    if (!m_started || !frame) {
        delete packet;
        return;
    }
    writeRaw(*frame);
    if (m_codec == Pcm) {
        // PCM goes out in the same frame object, unconverted and unbuffered, so it must not be
        // deleted here.
        frame->format = AudioFrame::Format::Pcm;
        ++m_framesReceived;
        SendPacket(frame, 0);
        return;
    }
    if (frame->channels != m_channels || frame->sampleRate != m_sampleRate ||
        frame->sampleFormat != SampleFormat::Int16Le) {
        if (!m_conversion) {
            delete frame;
            return;
        }
        // The result replaces the input, and a null result returns without a delete, so the
        // conversion has to take ownership of the frame it is given.
        frame = m_conversion->Convert(frame);
        if (!frame)
            return;
    }
    // Kept for CreateEncodedFrame. A block made of several input frames carries the source and
    // gain of the latest one.
    m_sourceId = frame->sourceId;
    m_gain = frame->gain;
    const int64_t position = PushAudioFrame(frame);
    int consumed = 0;
    if (codesWithKit()) {
        consumed = EncodeAac(position);
    } else if (m_blockCoder) {
        // The codec number is cast straight to the frame format, so both enumerations must keep
        // the same values for the block-coded kinds.
        const auto format = AudioFrame::Format(m_codec);
        consumed = m_blockCoder->Encode(m_pcm.data(), m_held, position,
                                        [this, format](const uint8_t* data, int length, int64_t at) {
                                            sendEncoded(data, length, at, format);
                                        });
    }
    // Only after encoding, since the encoders read directly from the front of m_pcm. Bytes that do
    // not fill a block stay for the next frame.
    PopAudio(consumed);
    delete frame;
    // Raised after the push, so that PushAudioFrame sees 0 for the first frame and adds the
    // correction once.
    ++m_framesReceived;
}

// Appends the frame and returns the position of the first sample in the buffer, taken before the
// held count grows. With 452 samples held, a frame at position 48000 gives 47548.
int64_t MP3EncoderCommander::PushAudioFrame(AudioFrame* frame) {
    const int64_t position = frame->samplePosition - m_samplesHeld;
    const int frameBytes = std::max(1, m_bitsPerSample * m_channels / 8);
    // Leading silence for the first AAC frame, in bytes: two channels and a setting of 100 give
    // 200. It is not counted in m_samplesHeld, so the audio behind it moves later on the encoded
    // timeline.
    const int correctionBytes = m_framesReceived == 0 && m_codec == Aac ? m_channels * m_correction : 0;
    const size_t need = size_t(m_held) + size_t(correctionBytes) + frame->length + 2048;
    // Grows with room for a second frame of the same size. With 1000 bytes held, a 64000-byte
    // frame needs 67048, more than the initial 65536, and the buffer becomes 131048.
    if (need >= m_pcm.size())
        m_pcm.resize(std::max(size_t(m_held) + 2 * (size_t(correctionBytes) + frame->length), m_pcm.size()) +
                     2048);
    if (correctionBytes > 0) {
        std::memset(m_pcm.data() + m_held, 0, size_t(correctionBytes));
        m_held += correctionBytes;
    }
    if (frame->data && frame->length > 0) {
        std::memcpy(m_pcm.data() + m_held, frame->data, frame->length);
        m_held += int(frame->length);
        m_samplesHeld += frame->length / frameBytes;
    }
    return position;
}

// Moves the unread rest to the front and shifts the same number of samples from held to consumed.
// Source and target may overlap, hence memmove.
void MP3EncoderCommander::PopAudio(int consumed) {
    if (consumed <= 0)
        return;
    consumed = std::min(consumed, m_held);
    if (consumed < m_held)
        std::memmove(m_pcm.data(), m_pcm.data() + consumed, size_t(m_held - consumed));
    m_held -= consumed;
    const int frameBytes = std::max(1, m_bitsPerSample * m_channels / 8);
    m_samplesHeld -= consumed / frameBytes;
    m_samplesConsumed += consumed / frameBytes;
}

AudioFrame* MP3EncoderCommander::CreateEncodedFrame(int64_t position) const {
    auto* frame = new AudioFrame;
    frame->id = m_encodedFrames;
    frame->profileId = m_profileId;
    frame->sourceId = m_sourceId;
    frame->gain = m_gain;
    frame->channels = m_channels;
    frame->sampleRate = m_sampleRate;
    // The payload is coded data, so no PCM sample format applies to it.
    frame->sampleFormat = SampleFormat::Invalid;
    frame->sampleCount = 1;
    frame->samplePosition = position;
    // Milliseconds: position 24000 at 48000 Hz gives 500.
    frame->time = m_sampleRate > 0 ? double(position) * 1000.0 / double(m_sampleRate) : 0.0;
    return frame;
}

void MP3EncoderCommander::sendEncoded(const uint8_t* data, int length, int64_t position,
                                      AudioFrame::Format format) {
    AudioFrame* frame = CreateEncodedFrame(position);
    if (length > 0 && frame->allocate(unsigned(length), encoderroot::packetMemory(this)))
        std::memcpy(frame->data, data, size_t(length));
    frame->format = format;
    SendPacket(frame, 0);
}

// Frames up to the skip count are counted but not sent. With a count of 2 the third frame is the
// first to leave, with id 3 and its own position, so skipping does not shift the timing.
void MP3EncoderCommander::sendAac(const uint8_t* data, int length, int64_t encoderPosition) {
    ++m_encodedFrames;
    if (m_encodedFrames <= m_skipCount)
        return;
    sendEncoded(data, length, m_firstBlockPosition + encoderPosition, AudioFrame::Format::Aac);
}

// Encodes the whole blocks in the buffer and returns their size in bytes. In stereo a block is 2 *
// 1024 * 2 = 4096 bytes, so 10000 held bytes give two blocks, 8192 consumed and 1808 left.
int MP3EncoderCommander::EncodeAac(int64_t position) {
    const int block = m_channels * kAacFrameSamples * 2;
    if (block <= 0)
        return 0;
    const int blocks = m_held / block;
    if (blocks == 0)
        return 0;
    if (!m_aacOpen)
        return blocks * block; // consumed without output: the error was reported at the start
    const size_t capacity = size_t(m_channels) * 4096;
    if (m_encoded.size() < capacity)
        m_encoded.resize(capacity);
    for (int k = 0; k < blocks; ++k) {
        // Fixed once per broadcast, even if this block then fails to encode, because the positions
        // the encoder reports are added to it.
        if (!m_firstBlockSet) {
            m_firstBlockPosition = position + int64_t(k) * kAacFrameSamples;
            m_firstBlockSet = true;
        }
        int length = 0;
        int64_t at = 0;
        // A block that fails is passed over, yet still counts as consumed, so the audio after it
        // keeps its place.
        if (!m_aac->EncodeFrame(m_pcm.data() + size_t(k) * size_t(block), block, m_encoded.data(), length,
                                at))
            continue;
        if (length > 0)
            sendAac(m_encoded.data(), length, at);
        drainAac();
    }
    return blocks * block;
}

// Sends every frame the encoder has ready.
void MP3EncoderCommander::drainAac() {
    // A call without input asks only for pending output; a failure or a zero length ends the loop.
    for (;;) {
        int length = 0;
        int64_t at = 0;
        if (!m_aac->EncodeFrame(nullptr, 0, m_encoded.data(), length, at) || length == 0)
            return;
        sendAac(m_encoded.data(), length, at);
    }
}

void MP3EncoderCommander::OnStopCommandPacket() {
    DebugLog("MP3EncoderCommander::OnStopCommandPacket() enter");
    if (m_started && m_codec == Aac && m_held > 0) {
        // What the last block lacks: 1808 held stereo bytes need 2288 more. Without them the
        // remainder would never reach the encoder.
        const int pad = m_channels * kAacFrameSamples * 2 - m_held;
        if (pad > 0) {
            auto* silence = new AudioFrame;
            if (silence->allocate(unsigned(pad), encoderroot::packetMemory(this)))
                std::memset(silence->data, 0, size_t(pad));
            // Marked with the encoder's own format, so ReceivePacket does not convert it and the
            // byte count stays exact.
            silence->sampleFormat = SampleFormat::Int16Le;
            silence->sampleRate = m_sampleRate;
            silence->channels = m_channels;
            silence->profileId = m_profileId;
            silence->sourceId = AudioFrame::kMixerSourceId;
            silence->samplePosition = m_samplesHeld + m_samplesConsumed;
            silence->time = m_sampleRate > 0 ? double(silence->samplePosition) * 1000.0 / m_sampleRate : 0.0;
            DebugLog("MP3EncoderCommander: Flush aac data (%d samples) %.2f %d", pad, silence->time,
                     int(silence->samplePosition));
            // Needs m_started still true, or the silence would be discarded; it is therefore
            // cleared further down.
            ReceivePacket(silence, 0);
        }
    }
    // Fetches the frames the encoder still holds, which must happen before Destroy.
    if (m_started && m_codec == Aac && m_aacOpen && m_aac->Flush())
        drainAac();
    m_started = false;
    if (m_codec == Aac && m_aac)
        m_aac->Destroy();
    m_aacOpen = false;
    m_conversion.reset();
    if (m_rawFile >= 0) {
        ::close(m_rawFile);
        m_rawFile = -1;
    }
    // Last, so that the drained frames are sent ahead of the stop.
    CommandTarget::OnStopCommandPacket();
    DebugLog("MP3EncoderCommander::OnStopCommandPacket() leave");
}
