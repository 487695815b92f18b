/*
 * Checks that a list of audio sources survives being written to its setting text and read back,
 * and that damaged lists are handled by fixed rules. The malformed cases start from a well-formed
 * encoding and overwrite single fields at known byte positions, so these tests also pin the binary
 * layout. A fault in the header rejects the whole list, while a fault inside a record costs less.
 */
#include "audio/StoredAudioSourceList.h"
#include "settings/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

bool same(const StoredAudioSource& a, const StoredAudioSource& b) {
    return a.mute == b.mute && a.mono == b.mono && a.sourceId == b.sourceId && a.volume == b.volume && a.key == b.key;
}

// Uses memcpy because the fields are not aligned. T sets how many bytes are overwritten, and the
// caller must make sure they lie inside the string.
template <typename T> void poke(std::string& bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

const std::vector<StoredAudioSource> kThree = {
    {false, false, 4, 1.0, "101|Built-in Microphone"},
    {true, false, 7, 0.25, "@DEFAULT_MONITOR@|OstrivaneAudioredirector"},
    {false, true, 9, 2.5, "102"},
};

TEST(StoredAudioSourceList, RoundTripsThroughTheSettingText) {
    const StoredAudioSourceList::Decoded back = StoredAudioSourceList::fromSetting(StoredAudioSourceList::toSetting(kThree));
    EXPECT_TRUE(back.error.empty()) << back.error;
    ASSERT_EQ(back.sources.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_TRUE(same(back.sources[k], kThree[k])) << k;
    // The line showing the bytes escapes them and ends at the decoded length.
    EXPECT_NE(back.shown.find("decrypted (\\x03\\x00\\x00\\x00"), std::string::npos) << back.shown;
    EXPECT_NE(back.shown.find(")(\\x03)(\\x00)(\\x00)"), std::string::npos) << back.shown;
}

TEST(StoredAudioSourceList, LongKeysAreCutAt255Bytes) {
    // The key is 4 + 296 = 300 bytes long, so the cut keeps the prefix and 251 of the repeated
    // bytes. The limit counts bytes, not characters.
    const std::string longKey = "101|" + std::string(296, '\xc3');
    const std::string bytes = StoredAudioSourceList::encode({{false, false, 0, 1.0, longKey}});
    int32_t size = 0;
    std::memcpy(&size, bytes.data() + 4, 4);
    // The size field at byte 4 counts the record with its shortened key and leaves out the header.
    EXPECT_EQ(size, int32_t(StoredAudioSourceList::kRecordBytes + 255));
    const auto back = StoredAudioSourceList::decode(bytes);
    ASSERT_EQ(back.sources.size(), 1u);
    EXPECT_EQ(back.sources[0].key, longKey.substr(0, 255));
}

TEST(StoredAudioSourceList, MalformedListsGiveTheirLineAndNoSource) {
    const std::string good = StoredAudioSourceList::encode(kThree);
    std::string zeroCount = good, badSize = good, longId = good, nanVolume = good;
    poke<int32_t>(zeroCount, 0, 0);
    poke<int32_t>(badSize, 4, 10);
    // The second record's key claims more bytes than there are: the first record stands.
    const size_t second = StoredAudioSourceList::kHeaderBytes + StoredAudioSourceList::kRecordBytes + kThree[0].key.size();
    // Within a record the volume is a double at byte 6 and the key length follows at byte 14. The
    // second record starts after the header, the first fixed part and the first key.
    poke<int32_t>(longId, second + 14, 200);
    poke<double>(nanVolume, StoredAudioSourceList::kHeaderBytes + 6, std::numeric_limits<double>::quiet_NaN());
    struct Case {
        const char* name;
        StoredAudioSourceList::Decoded decoded;
        std::string error;
        size_t sources;
    } cases[] = {
        {"empty text", StoredAudioSourceList::fromSetting(""), "AudioGrabberCommander::loadAudioDevices error saved string", 0},
        {"not a scrambled text", StoredAudioSourceList::fromSetting("hello world"),
         "AudioGrabberCommander::loadAudioDevices error minimum size (0)", 0},
        {"header only", StoredAudioSourceList::decode(good.substr(0, 8)),
         "AudioGrabberCommander::loadAudioDevices error minimum size (8)", 0},
        {"count 0", StoredAudioSourceList::decode(zeroCount), "AudioGrabberCommander::loadAudioDevices error count devices (0)", 0},
        {"size off", StoredAudioSourceList::decode(badSize),
         "AudioGrabberCommander::loadAudioDevices error size (" + std::to_string(good.size()) + ")", 0},
        {"key past the end", StoredAudioSourceList::decode(longId), "", 1},
        {"volume not a number", StoredAudioSourceList::decode(nanVolume), "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.decoded.error, c.error);
        EXPECT_EQ(c.decoded.sources.size(), c.sources);
    }
    // A volume that is not a number is replaced by 1.0, and its record is kept.
    EXPECT_EQ(StoredAudioSourceList::decode(nanVolume).sources[0].volume, 1.0);
}

} // namespace
