#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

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

    // A picture made from `source` by `derive` (a skin fitted to a size, a caption drawn on a face).
    // When the cache holds `source` (a skin, a composed or a derived picture), the result is kept
    // under the source and `what`, which must name everything else `derive` reads; so a chain of
    // derivations from a skin is made once. Any other source is derived afresh every time. At most
    // kMaxDerived are kept: when full they are all dropped, so pictures derived from pictures that
    // come and go (the source's key is its image's) cannot grow the cache without end.
    QImage derived(const QImage& source, const QString& what, const std::function<QImage()>& derive);
    static constexpr size_t kMaxDerived = 1024;

    // Forgets every decoded, composed and derived image, so the next look-ups decode again (a cold
    // start in benchmarks).
    void clear();
    // Counts the clear() calls, so holders of pictures made from skins know to make them again.
    int generation();

private:
    using Images = std::unordered_map<QString, QImage>;

    SkinCache() = default;

    // The picture kept under `key`, made by `make` (without the lock) at its first look-up.
    QImage made(Images& images, const QString& key, const std::function<QImage()>& make);

    std::mutex m_mutex;
    Images m_images;
    Images m_composed;
    Images m_derived;
    // The cache keys of the images held in the three maps.
    std::unordered_set<qint64> m_held;
    int m_generation = 0;
};
