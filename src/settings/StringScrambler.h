#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace settings {

// The scrambler under the Base64 form of values that should not be readable in a settings file.
// Every byte becomes one 32-bit word (least significant byte first) that depends on the byte's
// position and on the byte before it; part of each word are check bits, so a changed word is
// noticed and the whole value reads as empty. This hides a value from a casual look at the file;
// it is not encryption.
//
// The running state belongs to the calling thread, so texts may be scrambled on several threads.
size_t CryptStringLength(const char* text, size_t length);
size_t DecryptStringLength(const unsigned char* data, size_t length);
// out receives 4 * length bytes.
void CryptString(const char* text, size_t length, unsigned char* out);
// False, and an empty text, when a word fails its check; a trailing part word is ignored.
bool DecryptString(const unsigned char* data, size_t length, std::string& text);
// One step of the above on the calling thread's running state.
uint32_t CryptByte(unsigned char byte);
unsigned char DecryptByte(uint32_t word);

} // namespace settings
