/*
 * Turns byte counts into kbit/s: 16,000 bytes in 1,000 ms give 128.
 */
#include "h264vsofts/StreamAnnouncements.h"

int32_t BitrateKbps(int64_t bytes, double windowMs) {
    if (windowMs <= 0)
        return 0;
    return int32_t(double(bytes) * 8.0 / windowMs);
}
