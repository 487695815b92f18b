#pragma once

#include <cstdint>
#include <memory>

class AacVsoftEncoder;
class AudioFrame;
class CommandTarget;

// The AAC encoder as the audio encoder commander holds it: a shared handle to an AacVsoftEncoder,
// every call forwarded to it.
class QTAacVsoftEncoder {
public:
    QTAacVsoftEncoder();
    explicit QTAacVsoftEncoder(std::shared_ptr<AacVsoftEncoder> encoder);
    ~QTAacVsoftEncoder();

    void SetAudioSettings(int channels, int bitsPerSample, int sampleRate, int bitrateKbps);
    void GetAudioSettings(int& channels, int& bitsPerSample, int& sampleRate, int& bitrateKbps, int& unused1,
                          int& unused2) const;
    bool Initialize();
    bool EncodeFrame(const uint8_t* block, int length, uint8_t* out, int& outLength, int64_t& position);
    bool EncodeFrame(const AudioFrame* frame, CommandTarget* commander);
    bool Flush();
    void Destroy();

    AacVsoftEncoder& encoder() const;

private:
    std::shared_ptr<AacVsoftEncoder> m_encoder;
};
