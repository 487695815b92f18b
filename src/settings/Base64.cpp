/*
 * Converts between bytes and a Base64 text form, with an optional scrambling step in front.
 * Base64::Encode and Base64::Decode work on raw buffers; the four free functions wrap them for
 * strings and size the buffers. Encrypt scrambles and then encodes, and Decrypt undoes the two
 * steps in reverse order.
 */
#include "settings/Base64.h"

#include "settings/StringScrambler.h"

#include <cstring>
#include <vector>

namespace settings {

namespace {

// The last two digits are "*" and "-" where standard Base64 has "+" and "/", so the two forms are
// not interchangeable. DigitValue must mirror this order.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-";

unsigned DigitValue(char c) {
    if (c >= 'A' && c <= 'Z')
        return unsigned(c - 'A');
    if (c >= 'a' && c <= 'z')
        return unsigned(c - 'a') + 26;
    if (c >= '0' && c <= '9')
        return unsigned(c - '0') + 52;
    if (c == '*')
        return 62;
    if (c == '-')
        return 63;
    // Any other character counts as 0, just as "A" does, so decoding does not stop at it.
    return 0;
}

} // namespace

void Base64::Encode(const unsigned char* data, long length, std::string& code) {
    // Cleared before the data is read, so `data` must not point into `code`.
    code.clear();
    if (length <= 0 || !data)
        return;
    code.reserve(GetCodeLength(size_t(length)));
    long i = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit digits: "Man" is 0x4D616E, giving 19, 22,
        // 5 and 46, or "TWFu".
        const unsigned group = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
        code += kAlphabet[(group >> 18) & 63];
        code += kAlphabet[(group >> 12) & 63];
        code += kAlphabet[(group >> 6) & 63];
        code += kAlphabet[group & 63];
    }
    const long rest = length - i;
    if (rest == 0)
        return;
    // One or two bytes are left, and the missing ones count as zero bits. "M" becomes "TQ==" and
    // "Ma" becomes "TWE=".
    unsigned group = unsigned(data[i]) << 16;
    if (rest == 2)
        group |= unsigned(data[i + 1]) << 8;
    code += kAlphabet[(group >> 18) & 63];
    code += kAlphabet[(group >> 12) & 63];
    code += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    code += '=';
}

size_t Base64::Decode(std::string_view text, unsigned char* buffer, size_t capacity) {
    size_t written = 0;
    // Bytes beyond the capacity are dropped, so the returned length never exceeds it and does not
    // show that something was cut.
    const auto put = [&](unsigned byte) {
        if (written < capacity)
            buffer[written++] = static_cast<unsigned char>(byte);
    };
    unsigned accumulator = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t position = i % 4;
        // Padding ends the text, and its position tells how many bytes the last group holds: in
        // "TQ==" it stands at position 2, for one byte, and in "TWE=" at position 3, for two.
        if (text[i] == '=') {
            put(accumulator >> 16);
            if (position == 3)
                put((accumulator >> 8) & 0xFF);
            return written;
        }
        accumulator |= DigitValue(text[i]) << (18 - 6 * position);
        if (position == 3) {
            put(accumulator >> 16);
            put((accumulator >> 8) & 0xFF);
            put(accumulator & 0xFF);
            // Digits are merged with OR, so bits left from one group would spoil the next.
            accumulator = 0;
        }
    }
    // A last group that is neither full nor padded yields nothing: "TWFuTQ" decodes to "Man".
    return written;
}

void Base64Encode(const std::string& text, std::string& code) {
    Base64::Encode(reinterpret_cast<const unsigned char*>(text.data()), long(text.size()), code);
}

void Base64Decode(const std::string& code, std::string& text) {
    // Empties the target first, so `code` and `text` must be different strings.
    text.clear();
    const size_t capacity = Base64::GetDataLength(code.size());
    if (capacity == 0)
        return;
    std::vector<unsigned char> buffer(capacity);
    const size_t length = Base64::Decode(code, buffer.data(), buffer.size());
    // The text ends at the first zero byte, so a string with a zero inside does not come back
    // whole.
    const void* zero = std::memchr(buffer.data(), 0, length);
    const size_t end = zero ? size_t(static_cast<const unsigned char*>(zero) - buffer.data()) : length;
    text.assign(reinterpret_cast<const char*>(buffer.data()), end);
}

void Base64Encrypt(const std::string& text, std::string& code) {
    // CryptString writes into this buffer, so it has to be sized beforehand.
    std::vector<unsigned char> scrambled(CryptStringLength(text.data(), text.size()));
    CryptString(text.data(), text.size(), scrambled.data());
    Base64::Encode(scrambled.data(), long(scrambled.size()), code);
}

void Base64Decrypt(const std::string& code, std::string& text) {
    text.clear();
    std::vector<unsigned char> buffer(Base64::GetDataLength(code.size()));
    const size_t length = Base64::Decode(code, buffer.data(), buffer.size());
    // Passes on the full decoded length: scrambled data is not cut at a zero byte as in
    // Base64Decode.
    DecryptString(buffer.data(), length, text);
}

} // namespace settings
