#pragma once

// The audio half of the IPP codec library, as its wrappers call it: an MP3 encoder over libmp3lame
// and an AAC LC encoder over FFmpeg's native one, both through libavcodec. Handles are opaque;
// every call with a null handle, or on a handle not initialised, answers an error.
//
// Init takes the channels (1 or 2), the bits per sample (16 only), the sample rate and the bitrate
// in bit/s. EncodeSample takes one block of interleaved 16-bit samples: exactly the input block
// size that GetEncoderParams reports (1152 sample frames for MP3, 1024 for AAC), or 0 bytes to
// flush what the encoder holds. On entry *outputLength is the capacity of `output`; on return the
// bytes written, and *frames the number of coded frames in them: MP3 frames delimit themselves and
// come as many as are ready; AAC frames are raw (no ADTS) and come one a call at most, so after the
// flush the caller calls with no input until nothing comes. When the coded bytes do not fit, nothing is
// written, the answer is IPPAUDIO_BUFFER_TOO_SMALL, *outputLength says what they need and they stay for the
// next call (with no input).
//
// GetEncoderParams gives channels, bits per sample, sample rate, bitrate, the input block size in
// bytes and the output frame size in bytes (-1: it varies).
struct ippAudioEncoderHandle;

enum ippAudioResult : int {
    IPPAUDIO_OK = 0,
    IPPAUDIO_NO_HANDLE = 1,
    IPPAUDIO_NOT_OPEN = 2,
    IPPAUDIO_BAD_PARAMETERS = 3,
    IPPAUDIO_ENCODE_FAILED = 4,
    IPPAUDIO_BUFFER_TOO_SMALL = 5,
};

ippAudioEncoderHandle* mp3ippCreateEncoder();
int mp3ippInitEncoder(ippAudioEncoderHandle* handle, int channels, int bitsPerSample, int sampleRate,
                      int bitrate);
int mp3ippEncodeSample(ippAudioEncoderHandle* handle, const unsigned char* input, int length,
                       unsigned char* output, int* outputLength, int* frames);
int mp3ippGetEncoderParams(ippAudioEncoderHandle* handle, int* channels, int* bitsPerSample, int* sampleRate,
                           int* bitrate, int* inputBytes, int* outputFrameBytes);
// Drops what the encoder holds: the next block starts a new stream.
int mp3ippRefreshEncoder(ippAudioEncoderHandle* handle);
// Closes the encoder; the handle stays valid (not initialised) until ippAudioFreeHandle.
int mp3ippReleaseEncoder(ippAudioEncoderHandle* handle);

ippAudioEncoderHandle* aacippCreateEncoder();
int aacippInitEncoder(ippAudioEncoderHandle* handle, int channels, int bitsPerSample, int sampleRate,
                      int bitrate);
int aacippEncodeSample(ippAudioEncoderHandle* handle, const unsigned char* input, int length,
                       unsigned char* output, int* outputLength, int* frames);
int aacippGetEncoderParams(ippAudioEncoderHandle* handle, int* channels, int* bitsPerSample, int* sampleRate,
                           int* bitrate, int* inputBytes, int* outputFrameBytes);
int aacippRefreshEncoder(ippAudioEncoderHandle* handle);
int aacippReleaseEncoder(ippAudioEncoderHandle* handle);

// The handle's own memory, after its release.
void ippAudioFreeHandle(ippAudioEncoderHandle* handle);
