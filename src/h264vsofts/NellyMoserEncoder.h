#pragma once

#include <cstdint>

// Codes mono 16-bit PCM as Nellymoser blocks: 64 bytes for 256 samples. Each block holds two sets
// of 128 sine-windowed MDCT coefficients (windows at samples 0 and 128 of the call), 23 band
// energies as a 6-bit start and 22 5-bit steps, and per set 198 bits of coefficient levels. The bit
// counts are not stored: a decoder derives them from the band values by the same integer
// allocation, so that allocation is reproduced exactly; the transform and the level search only
// need to be accurate.
//
// Plain object of one thread; works in its own buffers and allocates nothing per block.
class NellyMoserEncoder {
public:
    static constexpr int kBlockSamples = 256;
    static constexpr int kInputSamples = 384; // the block and the first 128 samples of the next
    static constexpr int kBlockBytes = 64;
    static constexpr int kBands = 23;
    static constexpr int kFilledPositions = 124;
    static constexpr int kSetBits = 198;

    NellyMoserEncoder();
    ~NellyMoserEncoder();
    NellyMoserEncoder(const NellyMoserEncoder&) = delete;
    NellyMoserEncoder& operator=(const NellyMoserEncoder&) = delete;

    // Reads 384 samples and writes one 64-byte block. Nothing carries over between calls.
    void Encode(const int16_t* samples, uint8_t* out);

    // What the last block was made of (tests).
    const int* bitCounts() const { return m_bits; }
    const int* bandIndices() const { return m_bandIndices; }
    const float* coefficients(int set) const { return m_coefficients[set]; }

    // The bit counts of the 124 positions for the given band values, as a decoder derives them.
    static void GetSampleBits(const float* bandValues, int16_t* scratch, int* bits);
    // ORs the low `count` bits of value into the buffer from bit `position` on, least significant
    // bit first, and advances the position.
    static void WriteBits(uint8_t* buffer, int& position, int count, uint32_t value);

private:
    void Shorts2Floats(const int16_t* samples);
    // The MDCT of the 256 samples from `start`, scaled by 1/8, into `coefficients`.
    void Transform(int start, float* coefficients);
    void DeleteState(int start);
    void Signal2Complex();
    void ForwardDft();
    void DeCenter();
    void PackCoeffs(float* coefficients);
    void ValuesDecide();
    void PowsFromVals();
    void WriteCompressedBits(uint8_t* out) const;

    float* m_work; // 512 floats: the samples, then the transform's scratch
    float m_coefficients[2][128];
    int m_bits[128];
    float m_bandValues[128];
    float m_bandScales[128];
    int m_bandIndices[kBands];
    int16_t m_scaled[kFilledPositions];
    float m_complex[128]; // 64 complex values, real then imaginary
};
