/*
 * Extracts profile, level and cropped picture size from H.264 parameter sets. An avcC record is
 * reduced to its first SPS, which then takes the same path as a bare one: emulation prevention
 * bytes are removed, and a bit reader walks the fields in order. Most fields are read only to
 * advance the position, so no read may be dropped or reordered. Running out of data is remembered
 * by the reader and checked once before the size is computed.
 */
#include "platform/codec/AvcSequenceInfo.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

// Bits of an RBSP, most significant first; reading past the end fails once and for all.
class BitReader {
public:
    explicit BitReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    bool ok() const { return m_ok; }

    uint32_t bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_position >= m_bytes.size() * 8) {
                m_ok = false;
                return 0;
            }
            // Position 10, for example, is byte 1 shifted right by 5.
            value = (value << 1) | ((m_bytes[m_position / 8] >> (7 - m_position % 8)) & 1u);
            ++m_position;
        }
        return value;
    }

    // ue(v): an Exp-Golomb code of at most 32 leading zeros.
    uint32_t ue() {
        int zeros = 0;
        while (m_ok && bits(1) == 0)
            if (++zeros > 31) {
                m_ok = false;
                return 0;
            }
        if (!m_ok)
            return 0;
        // The loop has already consumed the 1 that ends the zeros. For 00101 there are 2 zeros and
        // the next two bits are 01, giving 4 - 1 + 1 = 4.
        return uint32_t((uint64_t(1) << zeros) - 1 + bits(zeros));
    }

    // Odd codes are positive and even ones negative: 1, 2, 3, 4 become 1, -1, 2, -2.
    int32_t se() {
        const uint32_t code = ue();
        return (code & 1) ? int32_t((code + 1) / 2) : -int32_t(code / 2);
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
    bool m_ok = true;
};

// The NAL unit's payload without its emulation prevention bytes (00 00 03).
std::vector<uint8_t> rbsp(const uint8_t* nal, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    // Starts at 1 to leave out the NAL header byte. The bytes 00 00 03 01 come out as 00 00 01,
    // and the zero count restarts after the dropped byte.
    for (size_t i = 1; i < size; ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        out.push_back(nal[i]);
    }
    return out;
}

void skipScalingList(BitReader& in, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size && in.ok(); ++j) {
        // Once next reaches 0 the rest of the list has no deltas in the stream, so reading must
        // stop. A first delta of -8 does that at once: (8 - 8 + 256) % 256 = 0.
        if (next != 0)
            next = (last + in.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// The profiles whose SPS carries the chroma format, bit depths and scaling matrices.
bool hasChromaFormat(int profile) {
    static constexpr int kProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    return std::find(std::begin(kProfiles), std::end(kProfiles), profile) != std::end(kProfiles);
}

} // namespace

std::string AvcSequenceInfo::CodecsLabel() const {
    char text[16];
    // The masks hold each value to two digits, so the text is 11 characters and fits.
    std::snprintf(text, sizeof text, "avc1.%02X%02X%02X", unsigned(profile & 0xFF),
                  unsigned(constraints & 0xFF), unsigned(level & 0xFF));
    return text;
}

std::optional<AvcSequenceInfo> AvcSequenceInfo::FromSps(const uint8_t* sps, size_t size) {
    if (!sps || size < 4 || (sps[0] & 0x1F) != 7)
        return std::nullopt;
    BitReader in(rbsp(sps, size));
    AvcSequenceInfo info;
    info.profile = int(in.bits(8));
    info.constraints = int(in.bits(8));
    info.level = int(in.bits(8));
    in.ue(); // seq_parameter_set_id
    // Profiles without the field use 4:2:0, which is format 1.
    uint32_t chroma = 1;
    bool separatePlanes = false;
    if (hasChromaFormat(info.profile)) {
        chroma = in.ue();
        if (chroma == 3)
            separatePlanes = in.bits(1) != 0;
        in.ue(); // bit_depth_luma_minus8
        in.ue(); // bit_depth_chroma_minus8
        in.bits(1);
        // Each list has its own presence bit. The first six are 4x4 lists of 16 entries, the
        // others 8x8 lists of 64.
        if (in.bits(1)) // seq_scaling_matrix_present_flag
            for (int i = 0; i < (chroma != 3 ? 8 : 12) && in.ok(); ++i)
                if (in.bits(1))
                    skipScalingList(in, i < 6 ? 16 : 64);
    }
    in.ue(); // log2_max_frame_num_minus4
    const uint32_t pocType = in.ue();
    if (pocType == 0) {
        in.ue();
    } else if (pocType == 1) {
        in.bits(1);
        in.se();
        in.se();
        const uint32_t cycle = in.ue();
        // The count comes from the stream and may be huge, so the loop also stops when the data
        // ends.
        for (uint32_t i = 0; i < cycle && in.ok(); ++i)
            in.se();
    }
    in.ue(); // max_num_ref_frames
    in.bits(1);
    const uint32_t widthInMbs = in.ue() + 1;
    const uint32_t heightInMapUnits = in.ue() + 1;
    const uint32_t frameMbsOnly = in.bits(1);
    if (!frameMbsOnly)
        in.bits(1);
    in.bits(1); // direct_8x8_inference_flag
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
    if (in.bits(1)) {
        left = in.ue();
        right = in.ue();
        top = in.ue();
        bottom = in.ue();
    }
    // Failed reads return 0, so values from a truncated SPS look plausible until this check. The
    // limits keep the size within 2048 units each way.
    if (!in.ok() || chroma > 3 || widthInMbs > 2048 || heightInMapUnits > 2048)
        return std::nullopt;
    const bool monochrome = chroma == 0 || separatePlanes;
    const uint32_t cropX = monochrome ? 1 : (chroma == 3 ? 1 : 2);
    const uint32_t cropY = (2 - frameMbsOnly) * (monochrome ? 1 : (chroma == 1 ? 2 : 1));
    const int64_t width = int64_t(widthInMbs) * 16 - int64_t(cropX) * (int64_t(left) + right);
    const int64_t height =
        int64_t(2 - frameMbsOnly) * heightInMapUnits * 16 - int64_t(cropY) * (int64_t(top) + bottom);
    if (width <= 0 || height <= 0)
        return std::nullopt;
    info.width = int(width);
    info.height = int(height);
    return info;
}

std::optional<AvcSequenceInfo> AvcSequenceInfo::FromAvcc(const uint8_t* avcc, size_t size) {
    // version, profile, compatibility, level, length size, SPS count, then each SPS behind 2 bytes.
    if (!avcc || size < 8 || avcc[0] != 1 || (avcc[5] & 0x1F) == 0)
        return std::nullopt;
    // The size test above keeps size - 8 from wrapping. A length under 4 is refused by FromSps.
    const size_t length = (size_t(avcc[6]) << 8) | avcc[7];
    if (length > size - 8)
        return std::nullopt;
    return FromSps(avcc + 8, length);
}
