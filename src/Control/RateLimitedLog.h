#pragma once

#include "Control/DebugLog.h"
#include "Control/SystemTime.h"

#include <mutex>
#include <string>

// A log line on a path that can repeat per frame or per notice. The first occurrence is written at
// once; after it at most one line per interval (a second by default), and that line says how many
// occurrences were held back since the previous one. Safe to share between threads: one short lock per
// occurrence, no allocation unless a line is written.
//
//   static RateLimitedLog s_badId;
//   s_badId.log("CameraCommander: invalid frame id %d", id);
class RateLimitedLog {
public:
    explicit RateLimitedLog(double intervalMs = 1000.0) : m_intervalMs(intervalMs) {}

    // Answers whether a line is due at nowMs; suppressed receives how many occurrences were held back
    // since the last line that was written.
    bool admit(double nowMs, unsigned& suppressed);

    // Occurrences seen in all, written or not.
    unsigned long long occurrences() const;

    template <typename... Args>
    void log(const char* format, const Args&... args) {
        logAt(GetSystemTimeMillisec(), format, args...);
    }

    template <typename... Args>
    void logAt(double nowMs, const char* format, const Args&... args) {
        unsigned suppressed = 0;
        if (!admit(nowMs, suppressed))
            return;
        if (suppressed == 0) {
            if constexpr (sizeof...(Args) == 0)
                DebugLog(format);
            else
                DebugLog(format, args...);
            return;
        }
        const std::string withCount = std::string(format) + " (%u more since the last line)";
        DebugLog(withCount.c_str(), args..., suppressed);
    }

private:
    const double m_intervalMs;
    mutable std::mutex m_mutex;
    bool m_written = false;
    double m_lastMs = 0.0;
    unsigned m_suppressed = 0;
    unsigned long long m_occurrences = 0;
};
