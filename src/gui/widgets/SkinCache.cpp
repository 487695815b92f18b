/*
 * Serves skins from one process-wide pair of maps, decoded files and composed pictures, under a
 * single mutex; clearing empties both and raises the generation in the same locked step.
 */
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
    // A null image is stored too, so a missing skin is not tried or logged again until clear().
    m_images.emplace(path, decoded);
    return decoded;
}

QImage SkinCache::composed(const QString& key, const std::function<QImage()>& compose) {
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_composed.find(key);
        if (found != m_composed.end())
            return found->second;
    }
    // Made without the lock, since composing looks skins up.
    const QImage made = compose();
    const std::lock_guard lock(m_mutex);
    // If two threads composed the same key at once, emplace keeps the picture stored first and
    // both callers get that one.
    return m_composed.emplace(key, made).first->second;
}

void SkinCache::clear() {
    const std::lock_guard lock(m_mutex);
    m_images.clear();
    m_composed.clear();
    ++m_generation;
}

int SkinCache::generation() {
    const std::lock_guard lock(m_mutex);
    return m_generation;
}
