/*
 * Turns a list of sources into packed bytes and then setting text, and back. encode and decode
 * mirror each other field by field, so a change of layout must be made in both, along with
 * kRecordBytes and the fixed offsets. decode refuses the whole list when the header does not fit,
 * while a record that does not fit ends the reading and keeps the sources before it.
 */
#include "audio/StoredAudioSourceList.h"

#include "settings/Base64.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Copies the value in the machine's own byte order with no padding, so the stored form is
// little-endian on a little-endian machine.
template <typename T> void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// The caller must have checked that sizeof(T) bytes exist at this offset; memcpy also copes with
// fields at unaligned offsets.
template <typename T> T take(const std::string& in, size_t at) {
    T value{};
    std::memcpy(&value, in.data() + at, sizeof(T));
    return value;
}

std::string format(const char* pattern, long long value) {
    char line[160];
    std::snprintf(line, sizeof line, pattern, value);
    return line;
}

// Printable ASCII as it is, every other byte as \xNN.
std::string escaped(const std::string& bytes, size_t from, size_t count) {
    std::string out;
    for (size_t k = from; k < from + count && k < bytes.size(); ++k) {
        const auto byte = static_cast<unsigned char>(bytes[k]);
        // The backslash is escaped too, as \x5c, so one in the data cannot be taken for the start
        // of an escape.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out += char(byte);
            continue;
        }
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        out += hex;
    }
    return out;
}

} // namespace

std::string StoredAudioSourceList::encode(const std::vector<StoredAudioSource>& sources) {
    // Built first because the header needs its length: one source with a 3-byte key gives 18 + 3 =
    // 21 record bytes and 29 in all.
    std::string records;
    for (const StoredAudioSource& source : sources) {
        const std::string key = source.key.substr(0, kMaxKeyBytes);
        put<uint8_t>(records, source.mute ? 1 : 0);
        put<uint8_t>(records, source.mono ? 1 : 0);
        put<int32_t>(records, source.sourceId);
        put<double>(records, source.volume);
        put<int32_t>(records, int32_t(key.size()));
        records += key;
    }
    std::string out;
    put<int32_t>(out, int32_t(sources.size()));
    put<int32_t>(out, int32_t(records.size()));
    return out + records;
}

StoredAudioSourceList::Decoded StoredAudioSourceList::decode(const std::string& bytes) {
    Decoded decoded;
    // A bare header is refused as well, so the 8 bytes encode gives for an empty list come back as
    // an error.
    if (bytes.size() <= kHeaderBytes) {
        decoded.error = format("AudioGrabberCommander::loadAudioDevices error minimum size (%lld)", (long long)bytes.size());
        return decoded;
    }
    const int32_t count = take<int32_t>(bytes, 0);
    const int32_t size = take<int32_t>(bytes, 4);
    if (count <= 0) {
        decoded.error = format("AudioGrabberCommander::loadAudioDevices error count devices (%lld)", count);
        return decoded;
    }
    // Summed in 64 bits, so a stored size near the int32_t limit cannot overflow.
    if (int64_t(bytes.size()) != int64_t(size) + int64_t(kHeaderBytes)) {
        decoded.error = format("AudioGrabberCommander::loadAudioDevices error size (%lld)", (long long)bytes.size());
        return decoded;
    }
    decoded.shown = "AudioGrabberCommander::loadAudioDevices audio device string decrypted (" +
                    escaped(bytes, 0, bytes.size()) + ")(" + escaped(bytes, 0, 1) + ")(" + escaped(bytes, 1, 1) +
                    ")(" + escaped(bytes, 2, 1) + ")";
    size_t at = kHeaderBytes;
    for (int32_t k = 0; k < count; ++k) {
        // The offset never passes the end, so the subtraction cannot wrap; a count larger than the
        // data holds just ends the loop.
        if (bytes.size() - at < kRecordBytes)
            break;
        const int32_t keyBytes = take<int32_t>(bytes, at + 14);
        if (keyBytes < 0 || size_t(keyBytes) > kMaxKeyBytes || bytes.size() - at - kRecordBytes < size_t(keyBytes))
            break;
        StoredAudioSource source;
        source.mute = bytes[at] != 0;
        source.mono = bytes[at + 1] != 0;
        source.sourceId = take<int32_t>(bytes, at + 2);
        source.volume = take<double>(bytes, at + 6);
        // A volume the file cannot mean (not a number, negative) plays at unity rather than
        // reaching the gain routines.
        if (!std::isfinite(source.volume) || source.volume < 0)
            source.volume = 1.0;
        source.key = bytes.substr(at + kRecordBytes, size_t(keyBytes));
        decoded.sources.push_back(std::move(source));
        at += kRecordBytes + size_t(keyBytes);
    }
    return decoded;
}

std::string StoredAudioSourceList::toSetting(const std::vector<StoredAudioSource>& sources) {
    std::string text;
    settings::Base64Encrypt(encode(sources), text);
    return text;
}

StoredAudioSourceList::Decoded StoredAudioSourceList::fromSetting(const std::string& text) {
    if (text.empty()) {
        Decoded decoded;
        decoded.error = "AudioGrabberCommander::loadAudioDevices error saved string";
        return decoded;
    }
    std::string bytes;
    settings::Base64Decrypt(text, bytes);
    return decode(bytes);
}
