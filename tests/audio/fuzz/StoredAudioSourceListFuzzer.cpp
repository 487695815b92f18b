// Reads arbitrary bytes as a stored audio source list, both as the decoded bytes and as the setting's
// text, and checks that whatever is read writes back to bytes that read the same.
#include "audio/StoredAudioSourceList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    StoredAudioSourceList::fromSetting(input);
    const StoredAudioSourceList::Decoded decoded = StoredAudioSourceList::decode(input);
    if (decoded.sources.empty())
        return 0;
    const StoredAudioSourceList::Decoded again = StoredAudioSourceList::decode(StoredAudioSourceList::encode(decoded.sources));
    if (again.sources.size() != decoded.sources.size())
        std::abort();
    for (size_t k = 0; k < again.sources.size(); ++k) {
        const StoredAudioSource& a = decoded.sources[k];
        const StoredAudioSource& b = again.sources[k];
        if (a.key != b.key || a.mute != b.mute || a.mono != b.mono || a.sourceId != b.sourceId || a.volume != b.volume)
            std::abort();
    }
    return 0;
}
