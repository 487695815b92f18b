#pragma once

#include <cstdint>

class SystemFigures;

// This process's memory against the machine's, as the statistics report and the debug figures
// read it. All zeros (and 100 % free) when the kernel's files cannot be read.
struct MemoryInfo {
    float ownPercent = 0;    // resident size in % of physical memory
    float freePercent = 100; // available memory in % of physical memory
    int32_t ownResidentKb = 0;
    int32_t ownVirtualKb = 0;
    int64_t freeKb = 0;     // MemAvailable
    int64_t physicalKb = 0; // MemTotal, or the cgroup limit when smaller
};

// Reads /proc/self/statm and /proc/meminfo (below the figures' root folder); never starts a program.
MemoryInfo GetMemoryInfo(const SystemFigures& figures);
MemoryInfo GetMemoryInfo();
