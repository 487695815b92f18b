#include "gui/widgets/SkinCache.h"

#include "Control/DebugLog.h"

SkinCache& SkinCache::instance() {
    static SkinCache cache;
    return cache;
}

QImage SkinCache::image(const QString& path) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_images.find(path);
    if (found != m_images.end())
        return found->second;
    QImage decoded(path);
    if (decoded.isNull())
        DebugLog("skin image not found: %s", path);
    m_images.emplace(path, decoded);
    return decoded;
}

void SkinCache::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_images.clear();
}
