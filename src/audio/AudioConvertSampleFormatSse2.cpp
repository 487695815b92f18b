/*
 * Converts samples in vector steps of 8 or 16, using templates for widening bytes, for float
 * sources and for narrowing 32-bit samples, plus a few direct loops. A step runs only while it
 * fits in the count; the remainder goes to convertSamples with the pointers advanced by the
 * samples already done. The exported functions mostly just choose the template arguments. Where
 * __SSE2__ is not defined, the same names forward to the plain converters. Apart from the _Best
 * routine nothing here asks what the processor supports, so that decision belongs to the caller.
 */
#include "audio/AudioConvertSampleFormat.h"

#include "ImageProcessing/CpuFeatures.h"
#include "audio/SampleConverters.h"
#include "audio/Sse2Lanes.h"

#include <cstdint>

using namespace sample_codec;

// The destination keeps its old content, so a caller that must not pass on stale samples has to
// handle this case itself.
void AudioConvert_Null(const void*, void*, int) {}

void AudioConvert_FloatLe_SignShortIntLe_Best(const void* source, void* destination, int count) {
    // Both branches give the same samples, so the test affects only speed and whether the
    // instructions are available. In a build without __SSE2__ both end in the plain routine.
    if (SSE2Support())
        AudioConvert_FloatLe_SignShortIntLeSse2(source, destination, count);
    else
        AudioConvert_FloatLe_SignShortIntLe(source, destination, count);
}

#if defined(__SSE2__)
using namespace sse2_lanes;

namespace {

// 8-bit sources, 16 samples a step. Signed bytes go into the high half of each 16-bit result.
template <bool FromUnsigned, bool BigEndian> void widen8(const void* source, void* destination, int count) {
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    // Flipping the top bit makes an unsigned byte signed: 0x80 becomes 0 and 0xFF becomes 0x7F.
    // For signed sources the mask is zero and the xor changes nothing.
    const __m128i flip = _mm_set1_epi8(FromUnsigned ? char(0x80) : 0);
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_xor_si128(load(s + i), flip);
        // Unpacking puts the byte of its first operand at the lower address, so the operand order
        // decides the byte order of the result: the byte 0x7F is stored as 7F 00 in big-endian
        // form and as 00 7F in little-endian form. The lo and hi halves hold samples 0 to 7 and 8
        // to 15, which keeps the order.
        if (BigEndian) {
            store(d + 2 * i, _mm_unpacklo_epi8(v, zero));
            store(d + 2 * i + 16, _mm_unpackhi_epi8(v, zero));
        } else {
            store(d + 2 * i, _mm_unpacklo_epi8(zero, v));
            store(d + 2 * i + 16, _mm_unpackhi_epi8(zero, v));
        }
    }
    constexpr int S = FromUnsigned ? U8 : S8;
    constexpr int D = BigEndian ? S16Be : S16Le;
    // At most 15 samples are left. The destination advances twice as fast as the source because
    // one byte becomes two.
    convertSamples<S, D>(s + i, d + 2 * i, count - i);
}

// Four floats of the source as single-precision lanes.
template <int S> inline __m128 loadFloats(const uint8_t* p) {
    __m128i v = load(p);
    // The swap works on integer lanes before the cast, which changes only the type and not the
    // bits.
    if constexpr (S == F32Be)
        v = swap32(v);
    return _mm_castsi128_ps(v);
}

// Float sources to 8- and 16-bit, eight samples a step: NaN to 0, scaled, limited above and
// truncated; below the range the conversion's 0x80000000 and the saturating packs give the lower
// limit, so the results equal the plain loop's for every input.
template <int S, int D> void floatTo(const void* source, void* destination, int count) {
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    constexpr bool to16 = D == S16Le || D == S16Be;
    const __m128 scale = _mm_set1_ps(to16 ? 32768.0f : 128.0f);
    const __m128 offset = _mm_set1_ps(128.0f);
    // The upper limit is needed because 1.0 * 32768 is one more than a 16-bit sample can hold. It
    // also catches huge inputs: 1e10 would otherwise convert to 0x80000000 and come out as the
    // lowest value instead of the highest.
    const __m128 hi = _mm_set1_ps(D == U8 ? 255.0f : to16 ? 32767.0f : 127.0f);
    auto lanes = [&](const uint8_t* p) {
        __m128 f = loadFloats<S>(p);
        // The compare gives all ones for a number and zero for NaN, so the and turns NaN into 0.0.
        // This has to precede the minimum, which returns its second operand for NaN and would give
        // full scale.
        f = _mm_and_ps(f, _mm_cmpord_ps(f, f));
        __m128 x = _mm_mul_ps(f, scale);
        if constexpr (D == U8)
            x = _mm_add_ps(x, offset);
        // No lower limit is applied here. For 16-bit output -3.0 becomes -98304, which the pack
        // below saturates to -32768.
        return _mm_cvttps_epi32(_mm_min_ps(x, hi));
    };
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i packed = _mm_packs_epi32(lanes(s + 4 * i), lanes(s + 4 * i + 16));
        if constexpr (to16) {
            store(d + 2 * i, D == S16Be ? swap16(packed) : packed);
        } else if constexpr (D == U8) {
            // The unsigned pack supplies the lower limit: -2.0 arrives as -128 and becomes 0. Only
            // eight bytes are stored, because the upper half of the pack repeats the lower one and
            // a full store would write past this step.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(packed, packed));
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packs_epi16(packed, packed));
        }
    }
    convertSamples<S, D>(s + 4 * i, d + bytesOf(D) * i, count - i);
}

// 32-bit sources to 16-bit: the upper half of every sample, eight samples a step.
template <int S> void int32To16(const void* source, void* destination, int count) {
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    auto upper = [](__m128i v) {
        if constexpr (S == S32Be) {
            // After swapping each 16-bit lane the low half holds the big-endian top bytes.
            v = swap16(v);
            // The shift pair drops the other half and extends the sign. The bytes 80 00 12 34 are
            // 0x12348000 after the swap and end as -32768. Without the sign extension the lane
            // would be 0x00008000, which the signed pack would saturate to 32767.
            return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
        } else {
            // The arithmetic shift leaves a value that already fits 16 bits, so the pack does not
            // alter it.
            return _mm_srai_epi32(v, 16);
        }
    };
    int i = 0;
    for (; i + 8 <= count; i += 8)
        store(d + 2 * i, _mm_packs_epi32(upper(load(s + 4 * i)), upper(load(s + 4 * i + 16))));
    convertSamples<S, S16Le>(s + 4 * i, d + 2 * i, count - i);
}

} // namespace

// The flags are FromUnsigned and then BigEndian. Both are bool, so exchanging them would compile
// without complaint.
void AudioConvert_UnsignByte_SignShortIntLeSse2(const void* s, void* d, int n) {
    widen8<true, false>(s, d, n);
}
void AudioConvert_UnsignByte_SignShortIntBeSse2(const void* s, void* d, int n) {
    widen8<true, true>(s, d, n);
}
void AudioConvert_SignByte_SignShortIntLeSse2(const void* s, void* d, int n) {
    widen8<false, false>(s, d, n);
}
void AudioConvert_SignByte_SignShortIntBeSse2(const void* s, void* d, int n) {
    widen8<false, true>(s, d, n);
}

// Flipping the top bit equals adding 128 modulo 256: -128 gives 0, -1 gives 127 and 127 gives 255.
void AudioConvert_SignByte_UnsignByteSse2(const void* source, void* destination, int count) {
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    const __m128i flip = _mm_set1_epi8(char(0x80));
    int i = 0;
    for (; i + 16 <= count; i += 16)
        store(d + i, _mm_xor_si128(load(s + i), flip));
    convertSamples<S8, U8>(s + i, d + i, count - i);
}

void AudioConvert_SignShortIntLe_UnsignByteSse2(const void* source, void* destination, int count) {
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    const __m128i flip = _mm_set1_epi8(char(0x80));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        // Shifting first leaves the sign-extended high byte, which fits the signed pack. Packing
        // the unshifted lanes would clamp samples outside -128 to 127. The flip to unsigned comes
        // after the pack, since the pack works on signed values.
        const __m128i a = _mm_srai_epi16(load(s + 2 * i), 8);
        const __m128i b = _mm_srai_epi16(load(s + 2 * i + 16), 8);
        store(d + i, _mm_xor_si128(_mm_packs_epi16(a, b), flip));
    }
    convertSamples<S16Le, U8>(s + 2 * i, d + i, count - i);
}

void AudioConvert_SignShortIntBe_SignShortIntLeSse2(const void* source, void* destination, int count) {
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    int i = 0;
    for (; i + 8 <= count; i += 8)
        store(d + 2 * i, swap16(load(s + 2 * i)));
    // The tail names one direction, but a 16-bit swap yields the same bytes in either.
    convertSamples<S16Be, S16Le>(s + 2 * i, d + 2 * i, count - i);
}

void AudioConvert_SignInt32Le_SignShortIntLeSse2(const void* s, void* d, int n) {
    int32To16<S32Le>(s, d, n);
}
void AudioConvert_SignInt32Be_SignShortIntLeSse2(const void* s, void* d, int n) {
    int32To16<S32Be>(s, d, n);
}

void AudioConvert_FloatLe_UnsignByteSse2(const void* s, void* d, int n) {
    floatTo<F32Le, U8>(s, d, n);
}
void AudioConvert_FloatLe_SignByteSse2(const void* s, void* d, int n) {
    floatTo<F32Le, S8>(s, d, n);
}
void AudioConvert_FloatLe_SignShortIntLeSse2(const void* s, void* d, int n) {
    floatTo<F32Le, S16Le>(s, d, n);
}
void AudioConvert_FloatLe_SignShortIntBeSse2(const void* s, void* d, int n) {
    floatTo<F32Le, S16Be>(s, d, n);
}
void AudioConvert_FloatBe_UnsignByteSse2(const void* s, void* d, int n) {
    floatTo<F32Be, U8>(s, d, n);
}
void AudioConvert_FloatBe_SignByteSse2(const void* s, void* d, int n) {
    floatTo<F32Be, S8>(s, d, n);
}
void AudioConvert_FloatBe_SignShortIntLeSse2(const void* s, void* d, int n) {
    floatTo<F32Be, S16Le>(s, d, n);
}
void AudioConvert_FloatBe_SignShortIntBeSse2(const void* s, void* d, int n) {
    floatTo<F32Be, S16Be>(s, d, n);
}

#else // no SSE2 intrinsics on this target: the twins are the plain routines

// These forwarders pass their arguments through unchanged, so limiting, NaN handling and byte
// order come from the plain routines.
void AudioConvert_UnsignByte_SignShortIntLeSse2(const void* s, void* d, int n) {
    AudioConvert_UnsignByte_SignShortIntLe(s, d, n);
}
void AudioConvert_UnsignByte_SignShortIntBeSse2(const void* s, void* d, int n) {
    AudioConvert_UnsignByte_SignShortIntBe(s, d, n);
}
void AudioConvert_SignByte_UnsignByteSse2(const void* s, void* d, int n) {
    AudioConvert_SignByte_UnsignByte(s, d, n);
}
void AudioConvert_SignByte_SignShortIntLeSse2(const void* s, void* d, int n) {
    AudioConvert_SignByte_SignShortIntLe(s, d, n);
}
void AudioConvert_SignByte_SignShortIntBeSse2(const void* s, void* d, int n) {
    AudioConvert_SignByte_SignShortIntBe(s, d, n);
}
void AudioConvert_SignShortIntLe_UnsignByteSse2(const void* s, void* d, int n) {
    AudioConvert_SignShortIntLe_UnsignByte(s, d, n);
}
void AudioConvert_SignShortIntBe_SignShortIntLeSse2(const void* s, void* d, int n) {
    AudioConvert_SignShortIntBe_SignShortIntLe(s, d, n);
}
void AudioConvert_SignInt32Le_SignShortIntLeSse2(const void* s, void* d, int n) {
    AudioConvert_SignInt32Le_SignShortIntLe(s, d, n);
}
void AudioConvert_SignInt32Be_SignShortIntLeSse2(const void* s, void* d, int n) {
    AudioConvert_SignInt32Be_SignShortIntLe(s, d, n);
}
void AudioConvert_FloatLe_UnsignByteSse2(const void* s, void* d, int n) {
    AudioConvert_FloatLe_UnsignByte(s, d, n);
}
void AudioConvert_FloatLe_SignByteSse2(const void* s, void* d, int n) {
    AudioConvert_FloatLe_SignByte(s, d, n);
}
void AudioConvert_FloatLe_SignShortIntLeSse2(const void* s, void* d, int n) {
    AudioConvert_FloatLe_SignShortIntLe(s, d, n);
}
void AudioConvert_FloatLe_SignShortIntBeSse2(const void* s, void* d, int n) {
    AudioConvert_FloatLe_SignShortIntBe(s, d, n);
}
void AudioConvert_FloatBe_UnsignByteSse2(const void* s, void* d, int n) {
    AudioConvert_FloatBe_UnsignByte(s, d, n);
}
void AudioConvert_FloatBe_SignByteSse2(const void* s, void* d, int n) {
    AudioConvert_FloatBe_SignByte(s, d, n);
}
void AudioConvert_FloatBe_SignShortIntLeSse2(const void* s, void* d, int n) {
    AudioConvert_FloatBe_SignShortIntLe(s, d, n);
}
void AudioConvert_FloatBe_SignShortIntBeSse2(const void* s, void* d, int n) {
    AudioConvert_FloatBe_SignShortIntBe(s, d, n);
}

#endif
