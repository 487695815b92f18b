#include "Control/PictureLagBound.h"

#include "Control/Packet.h"
#include "Control/VideoFrame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

struct SourceKey {
    int32_t kind;
    int32_t id;
    bool operator==(const SourceKey&) const = default;
};

const VideoFrame* asPicture(const Packet* packet) {
    if (packet->kind != Packet::VideoFrameKind)
        return nullptr;
    return dynamic_cast<const VideoFrame*>(packet);
}

// The queue position of each source's newest picture, for a handful of sources (a screen and a
// few cameras). A source beyond the table is never thinned.
class NewestPictures {
public:
    static constexpr size_t kMaxSources = 8;

    // Walked from the back: the first picture seen of a source is its newest.
    void note(SourceKey key, std::ptrdiff_t position) {
        if (find(key) != kUnknown || m_count == kMaxSources)
            return;
        m_keys[m_count] = key;
        m_positions[m_count] = position;
        ++m_count;
    }
    // Whether the picture at this position may go: a newer one of its source is queued or arriving.
    bool supersededAt(SourceKey key, std::ptrdiff_t position) const {
        const size_t index = find(key);
        if (index == kUnknown)
            return false;
        return m_positions[index] != position;
    }

private:
    static constexpr size_t kUnknown = kMaxSources;
    size_t find(SourceKey key) const {
        for (size_t index = 0; index < m_count; ++index) {
            if (m_keys[index] == key)
                return index;
        }
        return kUnknown;
    }

    SourceKey m_keys[kMaxSources] = {};
    std::ptrdiff_t m_positions[kMaxSources] = {};
    size_t m_count = 0;
};

SourceKey keyOf(const VideoFrame& picture) {
    return {picture.sourceKind, picture.sourceId};
}

} // namespace

int PictureLagBound::onArrival(const Packet& arriving, std::deque<Packet*>& queued) {
    if (arriving.kind == Packet::SyncPacketKind && std::isfinite(arriving.time))
        m_newestSync = std::max(m_newestSync, arriving.time);
    const double cutoff = m_newestSync - m_boundMs;
    if (!std::isfinite(cutoff))
        return 0;
    // The usual case: every queued picture is recent enough, and nothing moves.
    const bool anyStale = std::any_of(queued.begin(), queued.end(), [cutoff](const Packet* packet) {
        return asPicture(packet) && packet->time < cutoff;
    });
    if (!anyStale)
        return 0;

    NewestPictures newest;
    const auto size = std::ptrdiff_t(queued.size());
    if (const VideoFrame* picture = asPicture(&arriving))
        newest.note(keyOf(*picture), size); // the arriving picture stands behind every queued one
    for (std::ptrdiff_t position = size - 1; position >= 0; --position) {
        if (const VideoFrame* picture = asPicture(queued[size_t(position)]))
            newest.note(keyOf(*picture), position);
    }

    int dropped = 0;
    std::ptrdiff_t position = 0;
    std::erase_if(queued, [&](Packet* packet) {
        const std::ptrdiff_t here = position++;
        const VideoFrame* picture = asPicture(packet);
        // A time that is no number compares false here: such a picture is never taken for stale.
        if (!picture || !(picture->time < cutoff) || !newest.supersededAt(keyOf(*picture), here))
            return false;
        delete packet;
        ++dropped;
        return true;
    });
    return dropped;
}
