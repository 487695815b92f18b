/*
 * Packs a tag and named values into one line of text and takes it apart again. Writing starts with
 * the tag, which replaces whatever the string held, and then appends one item per call. Reading
 * splits on the raw separators first and unescapes each value afterwards, which works because the
 * writer escapes separators inside values.
 */
#include "settings/XmlChunk.h"

#include <algorithm>
#include <cstring>

namespace settings {

namespace {

bool NeedsEscape(unsigned char c) {
    if (c < '!' || c > '~')
        return true;
    return std::strchr("\"#%&':<=>\\", c) != nullptr;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void InitSerializeToXmlChunk(std::string& chunk, const std::string& tag) {
    chunk = tag;
}

// The name goes in unescaped, so it must hold no ':' or '='. A value byte 0xE9 becomes "%e9": high
// digit 14, low digit 9.
void SerializeItemToXmlChunk(std::string& chunk, const std::string& name, const std::string& value) {
    static constexpr char kHex[] = "0123456789abcdef";
    chunk += ':';
    chunk += name;
    chunk += '=';
    for (char c : value) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (!NeedsEscape(byte)) {
            chunk += c;
            continue;
        }
        chunk += '%';
        chunk += kHex[byte >> 4];
        chunk += kHex[byte & 15];
    }
}

void UnescapeXmlChunkValue(std::string& out, const char* start, const char* end) {
    while (start < end) {
        const char* percent = std::find(start, end, '%');
        out.append(start, percent);
        if (percent == end)
            return;
        // An escape takes three characters, so this check keeps the two digit reads below inside
        // the range.
        if (end - percent < 3)
            throw CXmlChunkBadFormat();
        const int high = HexValue(percent[1]);
        const int low = HexValue(percent[2]);
        if (high < 0 || low < 0)
            throw CXmlChunkBadFormat();
        // "%3a" gives 3 * 16 + 10 = 58, the colon.
        out += static_cast<char>(high * 16 + low);
        start = percent + 3;
    }
}

void UnserializeItemsFromXmlChunk(const char* data, size_t length, std::string& tag,
                                  std::map<std::string, std::string>& items) {
    const char* end = data + length;
    const char* colon = std::find(data, end, ':');
    tag.assign(data, colon);
    if (colon == end)
        return;
    const char* cursor = colon + 1;
    while (true) {
        const char* equals = std::find(cursor, end, '=');
        // A chunk ending in ':' also lands here, with nothing left to read.
        if (equals == end)
            throw CXmlChunkBadFormat();
        std::string name(cursor, equals);
        const char* valueEnd = std::find(equals + 1, end, ':');
        std::string value;
        UnescapeXmlChunkValue(value, equals + 1, valueEnd);
        // A repeated name keeps its last value.
        items[name] = std::move(value);
        if (valueEnd == end)
            return;
        cursor = valueEnd + 1;
    }
}

} // namespace settings
