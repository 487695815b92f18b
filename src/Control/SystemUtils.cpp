/*
 * Gathers small helpers over the Linux scheduler calls and two string routines. The scheduler
 * helpers report failure through their result or the log and throw nothing themselves. The string
 * routines work on bytes.
 */
#include "Control/SystemUtils.h"

#include "Control/DebugLog.h"

#include <QtGlobal>

#include <cstdio>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

int getCoresCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask comes first because a process may be confined to fewer processors than are
    // online; the online count is the fallback.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int available = CPU_COUNT(&set);
        if (available > 0)
            return available;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

int currentThreadNumber() {
    return int(::gettid());
}

int GetAffinity(unsigned int thread) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(pid_t(thread), sizeof(set), &set) != 0) {
        DebugLog("getting affinity of thread failed!\r\n");
        return -1;
    }
    // Stays -1 if no bit is set; a mask of processors 2 and 3 gives 2.
    int tag = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            tag = cpu;
            break;
        }
    }
    DebugLog("Sucessfully get affinity of thread %d - %d \r\n", thread, tag);
    return tag;
}

void SetAffinity(unsigned int thread, int tag) {
    if (tag < 0 || tag >= CPU_SETSIZE)
        return;
    // The new mask holds one processor and replaces the thread's former mask entirely.
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(tag, &set);
    if (sched_setaffinity(pid_t(thread), sizeof(set), &set) == 0)
        DebugLog("Sucessfully set affinity of thread %d to %d \r\n", thread, tag);
}

int set_realtime(int, int, int) {
    // The figures of the time-constraint policy, kept in the log for comparison.
    qDebug("HZZ = %llu %u %u %u", 2505397589ULL, 15658734U, 253070U, 417566U);
    sched_param param{};
    // Takes the lowest priority of the round-robin class, which still runs ahead of ordinary
    // threads.
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0) {
        std::fputs("set realtime ok\n", stderr);
        return 1;
    }
    std::fputs("set_realtime() failed.\n", stderr);
    return 0;
}

std::string replace_all(const std::string& pattern, const std::string& replacement,
                        const std::string& source) {
    // An empty pattern matches at every position without advancing, so the loop below would not
    // end.
    if (pattern.empty())
        return source;
    std::string result;
    result.reserve(source.size());
    size_t from = 0;
    // The search resumes behind each match in the source, so inserted text is never searched
    // again: "aa" to "b" turns "aaa" into "ba".
    for (size_t at; (at = source.find(pattern, from)) != std::string::npos; from = at + pattern.size()) {
        result.append(source, from, at - from);
        result += replacement;
    }
    result.append(source, from, std::string::npos);
    return result;
}

void trimItFrombothSides(std::string& text) {
    const size_t last = text.find_last_not_of(' ');
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    // The tail goes first, while the index in last still fits; cutting the front would shift it.
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(' '));
}
