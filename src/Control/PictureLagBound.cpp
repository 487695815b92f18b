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

SourceKey keyOf(const VideoFrame& picture) {
    return {picture.sourceKind, picture.sourceId};
}

// The sources whose newest picture has been seen, walking from the back of the queue: a handful
// (a screen and a few cameras). A source beyond the table is never thinned.
class SeenSources {
public:
    // True when a newer picture of this source was seen already; notes the source otherwise.
    bool seenBefore(SourceKey key) {
        for (size_t index = 0; index < m_count; ++index) {
            if (m_keys[index] == key)
                return true;
        }
        if (m_count < kMaxSources)
            m_keys[m_count++] = key;
        return false;
    }

private:
    static constexpr size_t kMaxSources = 8;
    SourceKey m_keys[kMaxSources] = {};
    size_t m_count = 0;
};

} // namespace

int PictureLagBound::onArrival(const Packet& arriving, std::deque<Packet*>& queued) {
    const bool arrivingSync = arriving.kind == Packet::SyncPacketKind && std::isfinite(arriving.time);
    if (arrivingSync)
        m_newestSync = std::max(m_newestSync, arriving.time);
    const double cutoff = m_newestSync - m_boundMs;
    if (!std::isfinite(cutoff))
        return 0;

    // From the back: the sync packet nearest behind each picture came after it, so the picture has
    // waited at least from that sync time to the newest.
    SeenSources seen;
    if (const VideoFrame* picture = asPicture(&arriving))
        seen.seenBefore(keyOf(*picture)); // the arriving picture stands behind every queued one
    double syncBehind = arrivingSync ? arriving.time : std::numeric_limits<double>::infinity();
    int dropped = 0;
    for (size_t position = queued.size(); position-- > 0;) {
        Packet* packet = queued[position];
        if (packet->kind == Packet::SyncPacketKind) {
            if (std::isfinite(packet->time))
                syncBehind = packet->time;
            continue;
        }
        const VideoFrame* picture = asPicture(packet);
        if (!picture)
            continue;
        const bool superseded = seen.seenBefore(keyOf(*picture));
        if (!superseded || !(syncBehind < cutoff))
            continue;
        queued.erase(queued.begin() + std::ptrdiff_t(position));
        delete packet;
        ++dropped;
    }
    return dropped;
}
