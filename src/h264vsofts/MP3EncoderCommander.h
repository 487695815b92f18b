#pragma once

#include "Control/AudioFrame.h"
#include "Control/CommandTarget.h"
#include "h264vsofts/AudioEncoderInputConversion.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioBlockCoder;
class QTAacVsoftEncoder;

// The audio encoder of one quality profile: mixed PCM in on pin 0, encoded frames out on pin 0.
// Not threaded: the fan-out puts a thread wrapper in front of it, whose thread runs the packets,
// the start and the stop. SetStopTimePointFromSourceCmd arrives on its sender's thread; the time is
// written before its flag, both atomic.
//
// Each frame is brought to 16-bit PCM at the profile's rate and channel count, buffered, and cut
// into blocks of 1024 sample frames for the AAC encoder. An AAC frame is stamped from the position
// of the first block fed plus the encoder's own frame position, so the encoder's delay is taken
// out. The stop completes the last block with silence and drains the encoder before the stop packet
// moves on. An encoder that does not open is reported with the audio encoder's own error code once
// per broadcast, and the audio of that broadcast is dropped.
class MP3EncoderCommander : public CommandTarget {
public:
    enum Codec : int { Pcm = 1, IppMp3 = 2, SwfAdpcm = 3, Nellymoser = 4, Aac = 5 };
    static constexpr int kKind = 45;

    MP3EncoderCommander(CommandTarget* parent, const char* name);
    ~MP3EncoderCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    // The conversion step for the frames not at the encoder's format; the default drops them.
    void setConversionFactory(AudioEncoderConversionFactory factory) {
        m_conversionFactory = std::move(factory);
    }
    // The codec of the next broadcasts, and for AAC whether the codec kit encodes it (else the IPP
    // library). The other ways take the block coder set for them, or at their first start the
    // program's own: MP3 and kit-less AAC through the IPP library, SWF ADPCM, Nellymoser.
    void setCodec(int codec) { m_codec = codec; }
    void setCodecKit(bool kit) { m_codecKit = kit; }
    void setBlockCoder(std::unique_ptr<AudioBlockCoder> coder);

    int profileId() const { return m_profileId; }
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }

private:
    bool codesWithKit() const;
    void onSetStopTimePointFromSourceCmd(Command* command);
    void onGetAudioEncoderParamsCmd(Command* command);
    void writeRaw(const AudioFrame& frame);
    int64_t PushAudioFrame(AudioFrame* frame);
    void PopAudio(int consumed);
    AudioFrame* CreateEncodedFrame(int64_t position) const;
    int EncodeAac(int64_t position);
    void sendAac(const uint8_t* data, int length, int64_t encoderPosition);
    void drainAac();
    void sendEncoded(const uint8_t* data, int length, int64_t position, AudioFrame::Format format);

    // Set at each start, used on the queue thread.
    bool m_started = false;
    int m_profileId = 10;
    std::vector<uint8_t> m_pcm;
    int m_held = 0; // bytes in m_pcm
    int m_framesReceived = 0;
    int64_t m_samplesHeld = 0;
    int m_encodedFrames = 0;
    int m_skipCount = 0;
    int m_correction = 0;
    int m_sampleRate = 0;
    int m_channels = 0;
    int m_bitsPerSample = 16;
    int m_bitrate = 0;
    int64_t m_samplesConsumed = 0;
    int64_t m_firstBlockPosition = 0;
    bool m_firstBlockSet = false;
    std::vector<uint8_t> m_encoded;
    int m_sourceId = 0;
    double m_gain = 1.0;
    int m_codec = Aac;
    bool m_codecKit = true;
    std::unique_ptr<AudioBlockCoder> m_blockCoder;
    std::unique_ptr<QTAacVsoftEncoder> m_aac;
    bool m_aacOpen = false;
    AudioEncoderConversionFactory m_conversionFactory;
    std::unique_ptr<AudioEncoderInputConversion> m_conversion;
    std::string m_rawPath;
    int m_rawFile = -1;
    bool m_rawFailureLogged = false;

    // Written by the stop-point command on its sender's thread.
    std::atomic<double> m_stopTimePoint{0};
    std::atomic<bool> m_stopTimePointSet{false};
};
