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
    else
        m_held.insert(decoded.cacheKey());
    m_images.emplace(path, decoded);
    return decoded;
}

QImage SkinCache::composed(const QString& key, const std::function<QImage()>& compose) {
    return made(m_composed, key, compose);
}

QImage SkinCache::derived(const QImage& source, const QString& what, const std::function<QImage()>& derive) {
    bool held = false;
    {
        const std::lock_guard lock(m_mutex);
        held = !source.isNull() && m_held.contains(source.cacheKey());
        if (held && m_derived.size() >= kMaxDerived) {
            m_derived.clear();
            m_held.clear();
            for (const Images* images : {&m_images, &m_composed})
                for (const auto& [key, image] : *images)
                    if (!image.isNull())
                        m_held.insert(image.cacheKey());
        }
    }
    if (!held)
        return derive();
    return made(m_derived, QString::number(source.cacheKey()) + QLatin1Char(' ') + what, derive);
}

QImage SkinCache::made(Images& images, const QString& key, const std::function<QImage()>& make) {
    {
        const std::lock_guard lock(m_mutex);
        const auto found = images.find(key);
        if (found != images.end())
            return found->second;
    }
    // Made without the lock, since making looks skins up.
    const QImage picture = make();
    const std::lock_guard lock(m_mutex);
    const auto [entry, added] = images.emplace(key, picture);
    if (added && !picture.isNull())
        m_held.insert(picture.cacheKey());
    return entry->second;
}

void SkinCache::clear() {
    const std::lock_guard lock(m_mutex);
    m_images.clear();
    m_composed.clear();
    m_derived.clear();
    m_held.clear();
    ++m_generation;
}

int SkinCache::generation() {
    const std::lock_guard lock(m_mutex);
    return m_generation;
}
