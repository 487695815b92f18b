#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace settings {

// The program's Base64 form: the RFC 4648 layout with "*" and "-" for the values 62 and 63 and
// "=" as the pad. Decoding never fails: a foreign character counts as 0, the first "=" ends the
// value, and an unfinished last group is dropped. Re-entrant.
class Base64 {
public:
    static void Encode(const unsigned char* data, long length, std::string& code);
    // Writes at most capacity bytes; a buffer of GetDataLength(text.size()) bytes is always enough.
    static size_t Decode(std::string_view text, unsigned char* buffer, size_t capacity);
    static size_t GetDataLength(size_t codeLength) { return codeLength - codeLength / 4; }
    static size_t GetCodeLength(size_t dataLength) {
        return (dataLength + (dataLength + 2) / 3 + 3) & ~size_t(3);
    }
};

// Text forms kept in the settings: plain Base64 (folders, image paths) and Base64 over the
// scrambled form (user name, password, audio device list).
void Base64Encode(const std::string& text, std::string& code);
// The decoded bytes up to the first zero byte.
void Base64Decode(const std::string& code, std::string& text);
void Base64Encrypt(const std::string& text, std::string& code);
// Empty when the scrambled words fail their check.
void Base64Decrypt(const std::string& code, std::string& text);

} // namespace settings
