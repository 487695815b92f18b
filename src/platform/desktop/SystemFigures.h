#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The figures the health monitor and the machine profile read from the kernel: this process's
// memory (/proc/self/statm), the processor tick counters (/proc/stat), the machine's memory
// (/proc/meminfo, capped by the cgroup's memory.max), the processor description (/proc/cpuinfo) and
// the board's identity (/sys/class/dmi/id). Every path is taken below a root folder, "/" for the
// running system, so tests read fixture trees. No program is started.
//
// A missing, unreadable or malformed file gives an empty answer; the caller decides what stays.
// Any thread may call; nothing is cached.
class SystemFigures {
public:
    explicit SystemFigures(std::string rootFolder = "/");

    struct ProcessMemory {
        int64_t residentKb = 0;
        int64_t virtualKb = 0;
    };
    // Both sums are over the aggregate "cpu" line: busy = user + nice + system + irq + softirq,
    // idle = idle + iowait.
    struct ProcessorTicks {
        uint64_t busy = 0;
        uint64_t idle = 0;
    };

    std::optional<ProcessMemory> processMemory() const;
    std::optional<ProcessorTicks> processorTicks() const;
    // MemTotal, or the cgroup's memory.max when that is smaller ("max" means no limit).
    std::optional<int64_t> physicalMemoryKb() const;
    std::optional<int64_t> availableMemoryKb() const;
    // The cgroup v2 limit of this process in KB; empty when there is none or it cannot be read.
    std::optional<int64_t> cgroupMemoryLimitKb() const;

    // The value of the first "key : value" line of a /proc file (such as "/proc/cpuinfo"), trimmed.
    std::optional<std::string> procValue(const char* file, const char* key) const;
    // Lines of /proc/cpuinfo that start a processor entry.
    int processorCount() const;
    // Distinct "physical id" values of /proc/cpuinfo (1 when the file names none).
    int packageCount() const;
    // The sum of "cpu cores" over the packages, or the processor count when the file has none.
    int coreCount() const;
    // A file of /sys/class/dmi/id such as "product_name", trimmed; empty when missing or blank.
    std::optional<std::string> dmiValue(const char* name) const;

    const std::string& rootFolder() const { return m_root; }

private:
    std::optional<std::string> readFile(const std::string& path) const;
    std::optional<int64_t> meminfoKb(const char* key) const;

    std::string m_root;
};
