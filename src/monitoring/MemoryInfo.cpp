/*
 * Combines the process and system readings of SystemFigures into one MemoryInfo, leaving the
 * defaults in place for readings that fail. Sizes of the process are clamped to 32 bits, while its
 * percentage is worked out from the unclamped size.
 */
#include "monitoring/MemoryInfo.h"

#include "platform/desktop/SystemFigures.h"

#include <algorithm>
#include <limits>

namespace {

int32_t clampedKb(int64_t kb) {
    return int32_t(std::clamp<int64_t>(kb, 0, std::numeric_limits<int32_t>::max()));
}

} // namespace

MemoryInfo GetMemoryInfo(const SystemFigures& figures) {
    MemoryInfo info;
    const std::optional<int64_t> physical = figures.physicalMemoryKb();
    const std::optional<int64_t> available = figures.availableMemoryKb();
    if (physical)
        info.physicalKb = *physical;
    // Free memory is capped at the physical figure, which may be a smaller cgroup limit: 12 GB
    // available under a 4 GB limit counts as 4 GB.
    info.freeKb = available ? std::min(*available, info.physicalKb) : info.physicalKb;
    if (info.physicalKb > 0)
        info.freePercent = float(100.0 * double(info.freeKb) / double(info.physicalKb));
    if (const std::optional<SystemFigures::ProcessMemory> own = figures.processMemory()) {
        info.ownResidentKb = clampedKb(own->residentKb);
        info.ownVirtualKb = clampedKb(own->virtualKb);
        if (info.physicalKb > 0)
            info.ownPercent = float(100.0 * double(own->residentKb) / double(info.physicalKb));
    }
    return info;
}

MemoryInfo GetMemoryInfo() {
    return GetMemoryInfo(SystemFigures());
}
