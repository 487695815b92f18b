/*
 * Chooses, once per stream context, which routine handles each sample conversion and each gain
 * job, and later calls those choices by format number. AudioConvertInit starts from the full plain
 * converter table, lays SSE2 routines over some of its cells, and has fillVolumeTables build the
 * two gain tables in a similar way. The later calls are plain table lookups with no further test
 * of the processor or of fast mode. A context must therefore come from AudioConvertInit, since a
 * default-constructed one has empty tables.
 */
#include "audio/AudioConvertContext.h"

#include "ImageProcessing/CpuFeatures.h"

namespace {

using Table = std::array<std::array<SampleConverter, 10>, 10>;

// Rows are source formats and columns destinations, both in the order unsigned byte, signed byte,
// 16-bit, 24-bit, 32-bit and float, with little-endian before big-endian. This order must match
// the SampleFormat values, which serve directly as indexes: source 2 and destination 8 pick
// AudioConvert_SignShortIntLe_FloatLe. Two swapped entries would still compile, because all have
// one type.
constexpr Table kPlainConverters = {{
    {AudioConvert_UnsignByte_UnsignByte, AudioConvert_UnsignByte_SignByte,
     AudioConvert_UnsignByte_SignShortIntLe, AudioConvert_UnsignByte_SignShortIntBe,
     AudioConvert_UnsignByte_SignInt24Le, AudioConvert_UnsignByte_SignInt24Be,
     AudioConvert_UnsignByte_SignInt32Le, AudioConvert_UnsignByte_SignInt32Be,
     AudioConvert_UnsignByte_FloatLe, AudioConvert_UnsignByte_FloatBe},
    {AudioConvert_SignByte_UnsignByte, AudioConvert_SignByte_SignByte, AudioConvert_SignByte_SignShortIntLe,
     AudioConvert_SignByte_SignShortIntBe, AudioConvert_SignByte_SignInt24Le,
     AudioConvert_SignByte_SignInt24Be, AudioConvert_SignByte_SignInt32Le, AudioConvert_SignByte_SignInt32Be,
     AudioConvert_SignByte_FloatLe, AudioConvert_SignByte_FloatBe},
    {AudioConvert_SignShortIntLe_UnsignByte, AudioConvert_SignShortIntLe_SignByte,
     AudioConvert_SignShortIntLe_SignShortIntLe, AudioConvert_SignShortIntLe_SignShortIntBe,
     AudioConvert_SignShortIntLe_SignInt24Le, AudioConvert_SignShortIntLe_SignInt24Be,
     AudioConvert_SignShortIntLe_SignInt32Le, AudioConvert_SignShortIntLe_SignInt32Be,
     AudioConvert_SignShortIntLe_FloatLe, AudioConvert_SignShortIntLe_FloatBe},
    {AudioConvert_SignShortIntBe_UnsignByte, AudioConvert_SignShortIntBe_SignByte,
     AudioConvert_SignShortIntBe_SignShortIntLe, AudioConvert_SignShortIntBe_SignShortIntBe,
     AudioConvert_SignShortIntBe_SignInt24Le, AudioConvert_SignShortIntBe_SignInt24Be,
     AudioConvert_SignShortIntBe_SignInt32Le, AudioConvert_SignShortIntBe_SignInt32Be,
     AudioConvert_SignShortIntBe_FloatLe, AudioConvert_SignShortIntBe_FloatBe},
    {AudioConvert_SignInt24Le_UnsignByte, AudioConvert_SignInt24Le_SignByte,
     AudioConvert_SignInt24Le_SignShortIntLe, AudioConvert_SignInt24Le_SignShortIntBe,
     AudioConvert_SignInt24Le_SignInt24Le, AudioConvert_SignInt24Le_SignInt24Be,
     AudioConvert_SignInt24Le_SignInt32Le, AudioConvert_SignInt24Le_SignInt32Be,
     AudioConvert_SignInt24Le_FloatLe, AudioConvert_SignInt24Le_FloatBe},
    {AudioConvert_SignInt24Be_UnsignByte, AudioConvert_SignInt24Be_SignByte,
     AudioConvert_SignInt24Be_SignShortIntLe, AudioConvert_SignInt24Be_SignShortIntBe,
     AudioConvert_SignInt24Be_SignInt24Le, AudioConvert_SignInt24Be_SignInt24Be,
     AudioConvert_SignInt24Be_SignInt32Le, AudioConvert_SignInt24Be_SignInt32Be,
     AudioConvert_SignInt24Be_FloatLe, AudioConvert_SignInt24Be_FloatBe},
    {AudioConvert_SignInt32Le_UnsignByte, AudioConvert_SignInt32Le_SignByte,
     AudioConvert_SignInt32Le_SignShortIntLe, AudioConvert_SignInt32Le_SignShortIntBe,
     AudioConvert_SignInt32Le_SignInt24Le, AudioConvert_SignInt32Le_SignInt24Be,
     AudioConvert_SignInt32Le_SignInt32Le, AudioConvert_SignInt32Le_SignInt32Be,
     AudioConvert_SignInt32Le_FloatLe, AudioConvert_SignInt32Le_FloatBe},
    {AudioConvert_SignInt32Be_UnsignByte, AudioConvert_SignInt32Be_SignByte,
     AudioConvert_SignInt32Be_SignShortIntLe, AudioConvert_SignInt32Be_SignShortIntBe,
     AudioConvert_SignInt32Be_SignInt24Le, AudioConvert_SignInt32Be_SignInt24Be,
     AudioConvert_SignInt32Be_SignInt32Le, AudioConvert_SignInt32Be_SignInt32Be,
     AudioConvert_SignInt32Be_FloatLe, AudioConvert_SignInt32Be_FloatBe},
    {AudioConvert_FloatLe_UnsignByte, AudioConvert_FloatLe_SignByte, AudioConvert_FloatLe_SignShortIntLe,
     AudioConvert_FloatLe_SignShortIntBe, AudioConvert_FloatLe_SignInt24Le, AudioConvert_FloatLe_SignInt24Be,
     AudioConvert_FloatLe_SignInt32Le, AudioConvert_FloatLe_SignInt32Be, AudioConvert_FloatLe_FloatLe,
     AudioConvert_FloatLe_FloatBe},
    {AudioConvert_FloatBe_UnsignByte, AudioConvert_FloatBe_SignByte, AudioConvert_FloatBe_SignShortIntLe,
     AudioConvert_FloatBe_SignShortIntBe, AudioConvert_FloatBe_SignInt24Le, AudioConvert_FloatBe_SignInt24Be,
     AudioConvert_FloatBe_SignInt32Le, AudioConvert_FloatBe_SignInt32Be, AudioConvert_FloatBe_FloatLe,
     AudioConvert_FloatBe_FloatBe},
}};

// One replacement for the plain table, put at row source and column destination. A sparse list is
// enough because 82 of the 100 cells stay as they are: the replacements write 8- or 16-bit
// samples, and the 24-bit sources, rows 4 and 5, have none. Cells {2, 3} and {3, 2} name the same
// routine, since swapping the two bytes of a 16-bit sample is its own inverse.
struct Sse2Cell {
    int source, destination;
    SampleConverter converter;
};

// The eighteen cells the SSE2 twins serve.
constexpr Sse2Cell kSse2Cells[] = {
    {0, 2, AudioConvert_UnsignByte_SignShortIntLeSse2},
    {0, 3, AudioConvert_UnsignByte_SignShortIntBeSse2},
    {1, 0, AudioConvert_SignByte_UnsignByteSse2},
    {1, 2, AudioConvert_SignByte_SignShortIntLeSse2},
    {1, 3, AudioConvert_SignByte_SignShortIntBeSse2},
    {2, 0, AudioConvert_SignShortIntLe_UnsignByteSse2},
    {2, 3, AudioConvert_SignShortIntBe_SignShortIntLeSse2},
    {3, 2, AudioConvert_SignShortIntBe_SignShortIntLeSse2},
    {6, 2, AudioConvert_SignInt32Le_SignShortIntLeSse2},
    {7, 2, AudioConvert_SignInt32Be_SignShortIntLeSse2},
    {8, 0, AudioConvert_FloatLe_UnsignByteSse2},
    {8, 1, AudioConvert_FloatLe_SignByteSse2},
    {8, 2, AudioConvert_FloatLe_SignShortIntLeSse2},
    {8, 3, AudioConvert_FloatLe_SignShortIntBeSse2},
    {9, 0, AudioConvert_FloatBe_UnsignByteSse2},
    {9, 1, AudioConvert_FloatBe_SignByteSse2},
    {9, 2, AudioConvert_FloatBe_SignShortIntLeSse2},
    {9, 3, AudioConvert_FloatBe_SignShortIntBeSse2},
};

// Fills both gain tables in layers: normal routines for all ten formats, then the fast ones, then
// the SSE2 ones. Later layers overwrite earlier ones, so their order matters: with fast mode and
// SSE2 both on, entry 2 is written three times and ends as the fast SSE2 routine. The function
// reads c.fastMode, which must be set before the call.
void fillVolumeTables(AudioConvertContext& c, bool simd) {
    const bool fast = c.fastMode;
    c.volumeTable = {AudioConvert_Volume_UnsignByte,     AudioConvert_Volume_SignByte,
                     AudioConvert_Volume_SignShortIntLe, AudioConvert_Volume_SignShortIntBe,
                     AudioConvert_Volume_SignInt24Le,    AudioConvert_Volume_SignInt24Be,
                     AudioConvert_Volume_SignInt32Le,    AudioConvert_Volume_SignInt32Be,
                     AudioConvert_Volume_FloatLe,        AudioConvert_Volume_FloatBe};
    c.volumeInSameTable = {AudioConvert_VolumeSame_UnsignByte,     AudioConvert_VolumeSame_SignByte,
                           AudioConvert_VolumeSame_SignShortIntLe, AudioConvert_VolumeSame_SignShortIntBe,
                           AudioConvert_VolumeSame_SignInt24Le,    AudioConvert_VolumeSame_SignInt24Be,
                           AudioConvert_VolumeSame_SignInt32Le,    AudioConvert_VolumeSame_SignInt32Be,
                           AudioConvert_VolumeSame_FloatLe,        AudioConvert_VolumeSame_FloatBe};
    // Formats 4 to 9 keep their normal routines in fast mode, and so does format 3 in the in-place
    // table.
    if (fast) {
        c.volumeTable[0] = AudioConvert_VolumeFast_UnsignByte;
        c.volumeTable[1] = AudioConvert_VolumeFast_SignByte;
        c.volumeTable[2] = AudioConvert_VolumeFast_SignShortIntLe;
        c.volumeTable[3] = AudioConvert_VolumeFast_SignShortIntBe;
        c.volumeInSameTable[0] = AudioConvert_VolumeSameFast_UnsignByte;
        c.volumeInSameTable[1] = AudioConvert_VolumeSameFast_SignByte;
        c.volumeInSameTable[2] = AudioConvert_VolumeSameFast_SignShortIntLe;
    }
    if (!simd)
        return;
    c.volumeTable[2] =
        fast ? AudioConvert_VolumeFast_SignShortIntLeSse2 : AudioConvert_Volume_SignShortIntLeSse2;
    c.volumeInSameTable[2] =
        fast ? AudioConvert_VolumeSameFast_SignShortIntLeSse2 : AudioConvert_VolumeSame_SignShortIntLeSse2;
    // The SSE2 float routines belong to normal mode: in fast mode entry 8 stays plain even when
    // SSE2 is present.
    if (!fast) {
        c.volumeTable[8] = AudioConvert_Volume_FloatLeSse2;
        c.volumeInSameTable[8] = AudioConvert_VolumeSame_FloatLeSse2;
    }
}

} // namespace

std::unique_ptr<AudioConvertContext> AudioConvertInit(bool fast, bool noSimd) {
    auto context = std::make_unique<AudioConvertContext>();
    context->fastMode = fast;
    // With noSimd set, the short circuit skips the processor test altogether.
    const bool simd = !noSimd && SSE2Support() != 0;
    // The whole plain table goes in first, so that cells without an SSE2 routine still have a
    // converter. Doing this after the loop would wipe out the replacements.
    context->sampleFormatTable = kPlainConverters;
    if (simd)
        for (const Sse2Cell& cell : kSse2Cells)
            context->sampleFormatTable[size_t(cell.source)][size_t(cell.destination)] = cell.converter;
    fillVolumeTables(*context, simd);
    return context;
}

// Taking the pointer by value makes the caller hand over ownership with std::move, which leaves
// its own pointer null. A null argument does nothing.
void AudioConvertDestroy(std::unique_ptr<AudioConvertContext> context) {
    context.reset();
}

// Indexing a std::array does no range check, so the caller must rule out numbers above 9 and
// negative ones, which size_t turns into huge indexes.
void AudioConvertSampleFormat(AudioConvertContext& context, SampleFormat sourceFormat,
                              SampleFormat destinationFormat, const void* source, void* destination,
                              int count) {
    context.sampleFormatTable[size_t(sourceFormat)][size_t(destinationFormat)](source, destination, count);
}

void AudioConvertVolume(AudioConvertContext& context, SampleFormat format, const void* source, int count,
                        void* destination, float gain) {
    context.volumeTable[size_t(format)](source, count, destination, gain);
}

// In-place gain has a table of its own because its routines take one buffer and so differ in
// signature from those of AudioConvertVolume.
void AudioConvertVolumeInSame(AudioConvertContext& context, SampleFormat format, void* buffer, int count,
                              float gain) {
    context.volumeInSameTable[size_t(format)](buffer, count, gain);
}
