#include "recording/StreamCodecs.h"

#include <map>
#include <mutex>

namespace {

std::mutex& codecsLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::string>& codecsByFolder() {
    static std::map<std::string, std::string> codecs;
    return codecs;
}

} // namespace

void StreamCodecs::Note(const std::string& streamFolder, const std::string& codecs) {
    std::lock_guard<std::mutex> lock(codecsLock());
    codecsByFolder()[streamFolder] = codecs;
}

void StreamCodecs::Forget(const std::string& streamFolder) {
    std::lock_guard<std::mutex> lock(codecsLock());
    codecsByFolder().erase(streamFolder);
}

std::string StreamCodecs::Of(const std::string& streamFolder) {
    std::lock_guard<std::mutex> lock(codecsLock());
    const auto found = codecsByFolder().find(streamFolder);
    return found == codecsByFolder().end() ? std::string() : found->second;
}
