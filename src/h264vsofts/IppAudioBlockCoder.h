#pragma once

#include "h264vsofts/AudioBlockCoder.h"
#include "h264vsofts/ippAudioEncoder.h"

#include <memory>
#include <vector>

// The audio encoder commander's ways through the IPP audio library: MP3 (codec 2) and AAC without
// the codec kit (codec 5 with the kit switch off). Every whole input block the library asks for is
// encoded into the free end of the output buffer, which grows by one input block while the library
// answers that the space is too small; what it produced leaves as one frame stamped at the block's
// position (the library gives no fixed frame size). An encoder that does not open is logged at the
// start and its broadcast's audio consumed without output. Runs on the audio encoder's thread.
class IppAudioBlockCoder : public AudioBlockCoder {
public:
    enum class Kind { Mp3, Aac };

    explicit IppAudioBlockCoder(Kind kind);
    ~IppAudioBlockCoder() override;

    // MP3: created at the first start, refreshed at the later ones (created again when the format
    // changed); AAC: a new encoder at every start.
    void Start(int sampleRate, int channels, int bitrateKbps) override;
    int Encode(const uint8_t* pcm, int bytes, int64_t position, const Emit& send) override;

private:
    bool create(int sampleRate, int channels, int bitrateKbps);

    Kind m_kind;
    std::unique_ptr<ippAudioEncoder> m_encoder;
    bool m_open = false;
    int m_sampleRate = 0;
    int m_channels = 0;
    int m_bitrateKbps = 0;
    int m_blockBytes = 0;
    std::vector<uint8_t> m_out;
};
