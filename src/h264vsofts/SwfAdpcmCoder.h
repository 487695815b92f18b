#pragma once

#include <cstdint>

// IMA ADPCM (4-bit codes) packed as the ADPCM sound data of SWF/FLV audio: a 2-bit code size,
// each channel's first sample (16 bits) and step index (6 bits), then one code per channel for
// every later sample, channel 0 first, most significant bit first throughout.

// The coder state of one channel, carried from packet to packet.
struct adpcm_state {
    int16_t valprev = 0; // the predicted value
    int8_t index = 0;    // the step index, 0..88
};

struct adpcm_swf_state {
    adpcm_state channel[2];
};

// One packet from `count` sample frames (interleaved when stereo) into `out`, which holds outSize
// bytes, at least twice the PCM input (the packet takes about a quarter of it). Returns
// the packet's length in bytes, counting a partly filled last byte; 0 for bad arguments.
int adpcm_swf_code(const int16_t* samples, uint8_t* out, int count, adpcm_swf_state* states, int outSize,
                   int channels);
// Codes `count` samples read `stride` samples apart, two codes a byte with the earlier in the high
// nibble; returns the bytes written.
int adpcm_coder(const int16_t* samples, uint8_t* out, int count, adpcm_state* state, int stride);
// ORs the low n bits of value, highest first, into buffer from bit (7 - bitPosition) of byte
// bytePosition on, advancing both positions.
void InsertBits(uint8_t* buffer, int& bytePosition, int& bitPosition, uint32_t value, int n);
// A plain IMA stream: adpcm_coder with stride 1, and its decoder of 2 x count codes from count bytes
// into 2 x count samples. Both return 0 for a missing argument or a count of 0.
int EncoderFrame(const int16_t* samples, uint8_t* out, int count, adpcm_state* state);
int DecoderFrame(const uint8_t* in, int16_t* samples, int count, adpcm_state* state);
int av_clip(int a, int low, int high);
