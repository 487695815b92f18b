#pragma once

#include <memory>

class AacDecoder;
class AudioCallbackReceive;

// Decodes the ADTS frames a streaming capture box delivers into 16-bit PCM for the box's receiver,
// each frame stamped from the buffer's start time and the samples delivered before it. A decoding
// error drops the rest of the buffer with a rate-limited log line.
//
// One thread at a time (the box decodes under its audio lock).
class AacVsoftDecoder {
public:
    AacVsoftDecoder();
    virtual ~AacVsoftDecoder();

    virtual void Destroy();
    virtual bool Initialize();
    // 0 without a decoder, else 1.
    virtual int DecodeFrame(const unsigned char* data, int length, double time,
                            AudioCallbackReceive* receiver);

private:
    std::unique_ptr<AacDecoder> m_decoder;
};
