#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <mutex>
#include <unordered_map>

// The decoded skin images, by resource path. Each image is decoded once per process, at its first
// look-up, and then handed out as an implicitly shared copy, so resizing a widget reloads its skins
// without decoding a PNG. A path that does not load gives a null image and one log line naming it,
// the first time only. Safe on any thread (one short lock per look-up); in practice all callers are
// on the GUI thread.
class SkinCache {
public:
    static SkinCache& instance();

    QImage image(const QString& path);
    // A picture made from skins (a window's background with its logo drawn in), made by `compose`
    // at the first look-up of `key` and then handed out like the skins. `compose` may look up skins.
    QImage composed(const QString& key, const std::function<QImage()>& compose);

    // Forgets every decoded and composed image, so the next look-ups decode again (a cold
    // start in benchmarks).
    void clear();
    // Counts the clear() calls, so holders of pictures made from skins know to make them again.
    int generation();

private:
    SkinCache() = default;

    std::mutex m_mutex;
    std::unordered_map<QString, QImage> m_images;
    std::unordered_map<QString, QImage> m_composed;
    int m_generation = 0;
};
