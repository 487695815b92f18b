// libFuzzer target: the Base64 decoder and the unscrambler behind it. Decoding stays inside the
// buffer it is given, and encoding what was decoded gives a text that decodes to the same bytes.
#include "settings/Base64.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace settings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<unsigned char> buffer(Base64::GetDataLength(size));
    const size_t length = Base64::Decode(text, buffer.data(), buffer.size());
    if (length > buffer.size())
        std::abort();

    std::string code;
    Base64::Encode(buffer.data(), long(length), code);
    std::vector<unsigned char> again(Base64::GetDataLength(code.size()));
    again.resize(Base64::Decode(code, again.data(), again.size()));
    buffer.resize(length);
    if (again != buffer)
        std::abort();

    std::string plain;
    Base64Decode(text, plain);
    Base64Decrypt(text, plain);
    std::string scrambled;
    Base64Encrypt(plain, scrambled);
    std::string back;
    Base64Decrypt(scrambled, back);
    if (back != plain)
        std::abort();
    return 0;
}
