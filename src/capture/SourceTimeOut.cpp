/*
 * Reads the wait for a first frame from the settings, falling back to 30000 ms without a root or
 * for a value of 0 or less.
 */
#include "capture/SourceTimeOut.h"

#include "Control/DebugLog.h"
#include "Control/RootServices.h"

namespace {

constexpr int kDefaultSourceTimeOutMs = 30000;

} // namespace

int SourceTimeOutMs(RootServices* root, const char* who, bool* logged) {
    const int value = root ? root->globalIntSetting("source_time_out", kDefaultSourceTimeOutMs) : kDefaultSourceTimeOutMs;
    if (value > 0)
        return value;
    // Without a flag every bad read is logged.
    if (!logged || !*logged)
        DebugLog("%s: source_time_out %d is no wait at all, %d ms used", who, value, kDefaultSourceTimeOutMs);
    if (logged)
        *logged = true;
    return kDefaultSourceTimeOutMs;
}
