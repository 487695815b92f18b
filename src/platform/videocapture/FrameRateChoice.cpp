/*
 * Picks the interval by distance in frames per second: first among the discrete intervals, then
 * against the range if one is offered, with the wanted rate itself as the fallback.
 */
#include "platform/videocapture/FrameRateChoice.h"

#include <cmath>

namespace {

FrameInterval asked(double fps) {
    return FrameInterval{1000, uint32_t(std::lround(fps * 1000.0))};
}

} // namespace

FrameInterval ChooseFrameInterval(const OfferedFrameIntervals& offered, double fps) {
    FrameInterval best;
    for (const FrameInterval& interval : offered.discrete) {
        if (!interval.valid())
            continue;
        const double distance = std::fabs(interval.fps() - fps);
        const double bestDistance = std::fabs(best.fps() - fps);
        // The 1e-9 margin makes rounding noise count as a tie: for 27.5 wanted, 25 and 30 are
        // equally near and 30 wins in either order.
        if (!best.valid() || distance < bestDistance - 1e-9 ||
            (std::fabs(distance - bestDistance) <= 1e-9 && interval.fps() > best.fps()))
            best = interval;
    }
    if (offered.shortest.valid() && offered.longest.valid()) {
        // A range: the fastest rate is the shortest interval's.
        const double fastest = offered.shortest.fps();
        const double slowest = offered.longest.fps();
        const FrameInterval inRange = fps > fastest ? offered.shortest : fps < slowest ? offered.longest : asked(fps);
        if (!best.valid() || std::fabs(inRange.fps() - fps) < std::fabs(best.fps() - fps))
            best = inRange;
    }
    return best.valid() ? best : asked(fps);
}
