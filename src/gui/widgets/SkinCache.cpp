#include "gui/widgets/SkinCache.h"

#include "Control/DebugLog.h"

#include <pthread.h>

#include <algorithm>

namespace {

// Enough to keep a window's big skins off the GUI thread's path; more would only contend.
constexpr int kMaxWorkers = 3;

int workerCount() {
    return std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, kMaxWorkers);
}

} // namespace

SkinCache& SkinCache::instance() {
    static SkinCache cache;
    return cache;
}

SkinCache::~SkinCache() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_work.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

QImage SkinCache::image(const QString& path) {
    bool firstLookUp = false;
    const QImage found = lookUp(m_images, path, [&path] { return QImage(path); }, firstLookUp);
    if (firstLookUp && found.isNull())
        DebugLog("skin image not found: %s", path);
    return found;
}

QImage SkinCache::composed(const QString& key, const std::function<QImage()>& compose) {
    bool firstLookUp = false;
    return lookUp(m_composed, key, compose, firstLookUp);
}

QImage SkinCache::derived(const QImage& source, const QString& what, const std::function<QImage()>& derive) {
    {
        std::unique_lock lock(m_mutex);
        if (source.isNull() || !m_held.contains(source.cacheKey())) {
            lock.unlock();
            return derive();
        }
        if (m_derived.size() >= kMaxDerived) {
            // Entries being made stay: their makers come back to them.
            std::erase_if(m_derived, [](const auto& entry) { return entry.second.state == State::Made; });
            m_held.clear();
            for (const Entries* entries : {&m_images, &m_composed, &m_derived})
                for (const auto& [key, entry] : *entries)
                    if (entry.state == State::Made && !entry.image.isNull())
                        m_held.insert(entry.image.cacheKey());
        }
    }
    bool firstLookUp = false;
    return lookUp(m_derived, QString::number(source.cacheKey()) + QLatin1Char(' ') + what, derive, firstLookUp);
}

QImage SkinCache::lookUp(Entries& entries, const QString& key, const std::function<QImage()>& make,
                         bool& firstLookUp) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto found = entries.find(key);
        if (found == entries.end())
            found = entries.emplace(key, Entry()).first;
        Entry& entry = found->second;
        switch (entry.state) {
        case State::Made:
            firstLookUp = !entry.lookedUp;
            entry.lookedUp = true;
            return entry.image;
        case State::Queued: makeQueued(lock, entries, key, make); break;
        case State::Making: m_changed.wait(lock); break;
        }
    }
}

void SkinCache::makeQueued(std::unique_lock<std::mutex>& lock, Entries& entries, const QString& key,
                           const std::function<QImage()>& make) {
    Entry& entry = entries.find(key)->second;
    entry.state = State::Making;
    const std::function<QImage()> job = entry.make ? std::move(entry.make) : make;
    entry.make = nullptr;
    ++m_making;
    lock.unlock();
    QImage picture = job();
    lock.lock();
    --m_making;
    // Still there: clear() waits for the entries being made.
    made(entries.find(key)->second, std::move(picture));
    m_changed.notify_all();
}

void SkinCache::made(Entry& entry, QImage image) {
    if (!image.isNull())
        m_held.insert(image.cacheKey());
    entry.image = std::move(image);
    entry.state = State::Made;
}

// The workers are woken only for new jobs: a warm window's build queues none.
void SkinCache::prefetch(std::span<const QString> paths) {
    bool queued = false;
    {
        const std::lock_guard lock(m_mutex);
        for (const QString& path : paths)
            queued |= queue(m_images, path, {});
    }
    if (queued)
        m_work.notify_all();
}

void SkinCache::prefetchComposed(const QString& key, std::function<QImage()> compose) {
    bool queued = false;
    {
        const std::lock_guard lock(m_mutex);
        queued = queue(m_composed, key, std::move(compose));
    }
    if (queued)
        m_work.notify_all();
}

bool SkinCache::queue(Entries& entries, const QString& key, std::function<QImage()> make) {
    if (entries.contains(key))
        return false;
    Entry entry;
    entry.make = std::move(make);
    entries.emplace(key, std::move(entry));
    m_queue.push_back({&entries, key});
    if (m_workers.empty())
        for (int i = 0; i < workerCount(); ++i)
            m_workers.emplace_back([this] { work(); });
    return true;
}

void SkinCache::work() {
    pthread_setname_np(pthread_self(), "skins: decode");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        const Job job = m_queue.front();
        m_queue.pop_front();
        const auto found = job.entries->find(job.key);
        // Looked up (and so made) by another thread first, or dropped by clear().
        if (found == job.entries->end() || found->second.state != State::Queued)
            continue;
        makeQueued(lock, *job.entries, job.key, [&job] { return QImage(job.key); });
    }
}

void SkinCache::clear() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_making == 0; });
    m_queue.clear();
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
