#pragma once

#include "platform/codec/AudioIppLibrary.h"

// The object face of one of the IPP audio encoders: each call goes to the library with the handle
// first, references becoming pointers. Release closes the encoder and keeps the handle, so a second
// Release (the destructor's) does nothing more.
class ippAudioEncoder {
public:
    struct Calls {
        ippAudioEncoderHandle* (*create)();
        int (*init)(ippAudioEncoderHandle*, int, int, int, int);
        int (*encode)(ippAudioEncoderHandle*, const unsigned char*, int, unsigned char*, int*, int*);
        int (*params)(ippAudioEncoderHandle*, int*, int*, int*, int*, int*, int*);
        int (*refresh)(ippAudioEncoderHandle*);
        int (*release)(ippAudioEncoderHandle*);
    };

    ~ippAudioEncoder();
    ippAudioEncoder(const ippAudioEncoder&) = delete;
    ippAudioEncoder& operator=(const ippAudioEncoder&) = delete;

    // 0 on success.
    int Create(int channels, int bitsPerSample, int sampleRate, int bitrate);
    // Non-zero when the output space is too small (outputLength then says what is needed).
    int Encode(const unsigned char* input, int length, unsigned char* output, int& outputLength, int& extra);
    // Channels, bits per sample, sample rate, bitrate, input block bytes, output frame bytes (-1: varies).
    int GetParams(int& p1, int& p2, int& p3, int& p4, int& p5, int& p6);
    int Refresh();
    int Release();

protected:
    explicit ippAudioEncoder(const Calls& calls);

private:
    const Calls& m_calls;
    ippAudioEncoderHandle* m_handle;
};

// MP3 through the library's mp3ipp calls.
class mp3ippEncoder : public ippAudioEncoder {
public:
    mp3ippEncoder();
};

// AAC LC through the library's aacipp calls.
class aacippEncoder : public ippAudioEncoder {
public:
    aacippEncoder();
};
