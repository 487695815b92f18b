/*
 * Keeps one process-wide map from level to stream details, where Note replaces an entry, Forget
 * removes it and Of looks it up, each under the same mutex.
 */
#include "recording/StreamCodecs.h"

#include <map>
#include <mutex>

namespace {

std::mutex& codecsLock() {
    static std::mutex lock;
    return lock;
}

std::map<int, StreamCodecs::Stream>& streamsByLevel() {
    static std::map<int, StreamCodecs::Stream> streams;
    return streams;
}

} // namespace

void StreamCodecs::Note(int level, const Stream& stream) {
    std::lock_guard<std::mutex> lock(codecsLock());
    streamsByLevel()[level] = stream;
}

void StreamCodecs::Forget(int level) {
    std::lock_guard<std::mutex> lock(codecsLock());
    streamsByLevel().erase(level);
}

std::optional<StreamCodecs::Stream> StreamCodecs::Of(int level) {
    std::lock_guard<std::mutex> lock(codecsLock());
    const auto found = streamsByLevel().find(level);
    if (found == streamsByLevel().end())
        return std::nullopt;
    // Copied while the lock is still held, so a later Note or Forget cannot change the caller's
    // result.
    return found->second;
}
