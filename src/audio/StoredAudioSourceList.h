#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The audio sources the user built in the mixer window, as kept in the global setting
// "audio_devices": little-endian bytes (a header of record count and record bytes, then per source
// its mute, mono, source id, volume and key of at most 255 bytes), scrambled and in Base64 form.
// The reader takes the text from a user-editable file: every length is checked against what is
// there, and a list that does not hold together gives its log line and no source.
struct StoredAudioSource {
    bool mute = false;
    bool mono = false;
    int32_t sourceId = 0; // as saved; the loader numbers sources anew
    double volume = 1.0;
    std::string key; // the source's second text
};

class StoredAudioSourceList {
public:
    static constexpr size_t kHeaderBytes = 8;
    static constexpr size_t kRecordBytes = 18;
    static constexpr size_t kMaxKeyBytes = 255;

    struct Decoded {
        std::vector<StoredAudioSource> sources;
        // The log line of a list that was refused, empty when it was read.
        std::string error;
        // The log line that shows the decoded bytes, escaped, of a list that was read.
        std::string shown;
    };

    // The bytes of a list, keys cut to 255 bytes.
    static std::string encode(const std::vector<StoredAudioSource>& sources);
    static Decoded decode(const std::string& bytes);
    // The setting's text and back.
    static std::string toSetting(const std::vector<StoredAudioSource>& sources);
    static Decoded fromSetting(const std::string& text);
};
