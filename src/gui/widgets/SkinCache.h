#pragma once

#include <QImage>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The decoded skin images, by resource path. Each image is decoded once per process and then handed
// out as an implicitly shared copy, so resizing a widget reloads its skins without decoding a PNG.
// A path that does not load gives a null image and one log line naming it, at its first look-up.
//
// A window about to build its controls can have their skins decoded ahead on a small pool of
// threads ("skins: decode"), while the GUI thread builds: a look-up then finds the image decoded,
// waits for the rest of a decode under way, or decodes it at once on its own thread if no worker
// has started it. Only QImages cross threads, under the lock. Safe on any thread.
class SkinCache {
public:
    static SkinCache& instance();
    ~SkinCache();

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

    // Queues `paths` for decoding on the pool, in order. Paths already decoded or queued are left.
    void prefetch(std::span<const QString> paths);
    // Queues a composed picture the same way; `compose` runs on the pool, so it must use nothing
    // bound to the GUI thread (QImage and QPainter on it are fine, QPixmap is not).
    void prefetchComposed(const QString& key, std::function<QImage()> compose);

    // Forgets every decoded, composed and derived image, so the next look-ups decode again (a cold
    // start in benchmarks). Waits for the decodes under way and drops the queued ones.
    void clear();
    // Counts the clear() calls, so holders of pictures made from skins know to make them again.
    int generation();

private:
    enum class State { Queued, Making, Made };
    struct Entry {
        State state = State::Queued;
        QImage image;
        // The composition of a queued composed picture; empty for a skin (decoded from its key).
        std::function<QImage()> make;
        bool lookedUp = false;
    };
    using Entries = std::unordered_map<QString, Entry>;
    struct Job {
        Entries* entries;
        QString key;
    };

    SkinCache() = default;

    // The picture of `key` for a look-up, made here if it is queued or absent (by `make`, or by its
    // queued composition), or waited for while another thread makes it. `firstLookUp` says whether
    // no look-up had it before.
    QImage lookUp(Entries& entries, const QString& key, const std::function<QImage()>& make, bool& firstLookUp);
    // Makes the queued entry of `key` with the lock released; it is Made when this returns.
    void makeQueued(std::unique_lock<std::mutex>& lock, Entries& entries, const QString& key,
                    const std::function<QImage()>& make);
    // The entry is made: its image now counts as held (for derived()).
    void made(Entry& entry, QImage image);
    // Whether `key` was new and is now queued.
    bool queue(Entries& entries, const QString& key, std::function<QImage()> make);
    void work();

    std::mutex m_mutex;
    // Signalled when an entry is made (for look-ups waiting on it and for clear()).
    std::condition_variable m_changed;
    // Signalled when jobs are queued or the workers are to stop.
    std::condition_variable m_work;
    Entries m_images;
    Entries m_composed;
    Entries m_derived;
    // The cache keys of the images held in the three maps.
    std::unordered_set<qint64> m_held;
    std::deque<Job> m_queue;
    int m_making = 0;
    bool m_stopping = false;
    int m_generation = 0;
    // Started at the first prefetch, joined when the cache goes at the process's end.
    std::vector<std::thread> m_workers;
};
