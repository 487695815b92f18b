/*
 * Spreads each byte over a 16-bit word of 8 data bits and 8 check bits, XORs it with the previous
 * byte's word and multiplies the result; decoding undoes these steps in reverse order. The byte's
 * position picks the bit orders, the flag positions and the multiplier through RowsFor, in both
 * directions alike. Position and previous word live in the thread's state, which CryptString and
 * DecryptString reset. A caller of the single-byte steps continues from whatever that state holds,
 * so both directions must start from the same one.
 */
#include "settings/StringScrambler.h"

namespace settings {

namespace {

// Each row an order of the bit numbers 0 to 7.
constexpr unsigned char bit_code[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}, {1, 3, 5, 7, 0, 2, 4, 6}, {6, 4, 2, 0, 7, 5, 3, 1},
    {2, 5, 0, 7, 4, 1, 6, 3}, {3, 0, 6, 1, 5, 7, 2, 4}, {4, 7, 1, 6, 2, 0, 5, 3}, {5, 2, 7, 0, 6, 3, 1, 4},
};
// Each row sets 8 of 16 flags: where the data bits go; the clear flags carry the check bits.
constexpr uint16_t pos_bit_code[4] = {0x5A5A, 0x33CC, 0xF00F, 0x6969};
constexpr uint32_t arithmetic_code[10] = {3, 7, 11, 13, 29, 37, 61, 101, 151, 251};

struct ScramblerState {
    uint32_t char_pos = 0;
    uint32_t char_bin = 0;
    bool decrypt_error = false;
};

thread_local ScramblerState state;

struct Rows {
    const unsigned char* data;
    const unsigned char* check;
    uint16_t positions;
    uint32_t multiplier;
};

// For n = 0 this gives data row 3, check row 6, position row 1 and multiplier 11; the choice
// repeats after 40 bytes. The check row is offset by 3 from the data row because equal rows would
// make the check bits 0.
Rows RowsFor(uint32_t n) {
    const uint32_t d = (n * 5 + 3) % 8;
    return {bit_code[d], bit_code[(d + 3) % 8], pos_bit_code[(n * 3 + 1) % 4],
            arithmetic_code[(n * 7 + 2) % 10]};
}

unsigned Bit(unsigned value, unsigned index) {
    return (value >> index) & 1u;
}

} // namespace

size_t CryptStringLength(const char*, size_t length) {
    return 4 * length;
}

size_t DecryptStringLength(const unsigned char*, size_t length) {
    return length / 4;
}

uint32_t CryptByte(unsigned char byte) {
    const Rows rows = RowsFor(state.char_pos);
    uint32_t word = 0;
    unsigned set = 0;
    unsigned clear = 0;
    for (unsigned flag = 0; flag < 16; ++flag) {
        unsigned bit;
        if (Bit(rows.positions, flag)) {
            bit = Bit(byte, rows.data[set++]);
        } else {
            bit = Bit(byte, rows.check[clear]) ^ Bit(byte, rows.data[clear]);
            ++clear;
        }
        word |= bit << flag;
    }
    // Both operands fit 16 bits, so the product is at most 65535 * 251 = 16449285 and cannot
    // overflow; the decoder relies on dividing it exactly.
    const uint32_t scrambled = (word ^ state.char_bin) * rows.multiplier;
    state.char_bin = word;
    ++state.char_pos;
    return scrambled;
}

unsigned char DecryptByte(uint32_t scrambled) {
    const Rows rows = RowsFor(state.char_pos);
    ++state.char_pos;
    const uint32_t plain = scrambled / rows.multiplier;
    // A remainder or a quotient above 16 bits cannot come from CryptByte. The flag stays set until
    // the state is reset.
    if (scrambled % rows.multiplier != 0 || plain > 0xFFFF)
        state.decrypt_error = true;
    const uint32_t word = (plain ^ state.char_bin) & 0xFFFF;
    state.char_bin = word;
    unsigned byte = 0;
    unsigned set = 0;
    for (unsigned flag = 0; flag < 16; ++flag) {
        if (Bit(rows.positions, flag))
            byte |= Bit(word, flag) << rows.data[set++];
    }
    // Needs a second pass, since a check bit may depend on data bits that sit at later flags.
    unsigned clear = 0;
    for (unsigned flag = 0; flag < 16; ++flag) {
        if (Bit(rows.positions, flag))
            continue;
        if (Bit(word, flag) != (Bit(byte, rows.check[clear]) ^ Bit(byte, rows.data[clear])))
            state.decrypt_error = true;
        ++clear;
    }
    return static_cast<unsigned char>(byte);
}

void CryptString(const char* text, size_t length, unsigned char* out) {
    state = ScramblerState{};
    for (size_t i = 0; i < length; ++i) {
        const uint32_t word = CryptByte(static_cast<unsigned char>(text[i]));
        for (unsigned k = 0; k < 4; ++k)
            *out++ = static_cast<unsigned char>(word >> (8 * k));
    }
}

// Empty input succeeds with an empty text, so the result, not the text, tells a damaged value from
// an empty one.
bool DecryptString(const unsigned char* data, size_t length, std::string& text) {
    state = ScramblerState{};
    text.clear();
    for (size_t i = 0; i + 4 <= length; i += 4) {
        const uint32_t word = uint32_t(data[i]) | (uint32_t(data[i + 1]) << 8) |
                              (uint32_t(data[i + 2]) << 16) | (uint32_t(data[i + 3]) << 24);
        text.push_back(static_cast<char>(DecryptByte(word)));
        if (state.decrypt_error) {
            text.clear();
            return false;
        }
    }
    return true;
}

} // namespace settings
