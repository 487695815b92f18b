/*
 * Checks the memory and processor figures that the monitor draws from a fake tree of kernel files
 * and from the packet allocator. A test writes figures, moves wall and media time on by a second
 * so that one check runs, and reads the alerts, figures and statistics that the check posted. The
 * monitor remembers its last readable figures, the tick baseline and the share it last logged, so
 * the rows of a table run on one rig build on each other.
 */
#include "MonitorRig.h"

#include "Control/GlobalMemoryAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Runs one check with the resident share at `percent` and answers what it posted.
struct CheckResult {
    // A list and not a single level, so that a doubled alert shows as well as a wrong one.
    std::vector<int> alertLevels;
    int suggestions = 0;
    int statsLines = 0;
};

// The clocks are the caller's and move on by one second, which makes exactly one check due. The
// records are cleared just before it, so the result holds nothing older.
CheckResult checkWithResident(MonitorRig& rig, double percent, double& wall, double& media) {
    rig.figures.setResidentPercent(percent);
    rig.root.clearRecords();
    rig.checkAt(wall += 1000, media += 1000);
    CheckResult result;
    for (const MemoryShortageAlertCmd& alert : rig.root.postedOf<MemoryShortageAlertCmd>())
        result.alertLevels.push_back(alert.m_level);
    result.suggestions = rig.root.postedCount(MemorySuggestionCmd::kTypeId);
    result.statsLines = rig.root.postedCount(WriteStatsToLogCmd::kTypeId);
    return result;
}

TEST(MemoryCheck, ThresholdsOfTheResidentShare) {
    struct Case {
        const char* name;
        double percent;
        std::vector<int> levels;
        int suggestions;
        int statsLines;
    };
    // A statistics line needs a move of more than a point from the share last logged, not from the
    // last check: 41.5 is only 0.6 above 40.9 but 1.5 above 40. An alert brings its line without
    // any move, as the second 70.1 shows.
    const Case cases[] = {
        {"40 %", 40, {}, 0, 1},
        {"40.9 %: moved by less than a point", 40.9, {}, 0, 0},
        {"41.5 %: moved by more", 41.5, {}, 0, 1},
        {"exactly 70 %", 70, {}, 0, 1},
        {"just above 70 %", 70.1, {1}, 0, 1},
        {"and again: every check repeats the alert", 70.1, {1}, 0, 1},
        {"75 %", 75, {1}, 0, 1},
        {"just above 75 %", 75.1, {2}, 0, 1},
        {"80 %", 80, {2}, 0, 1},
        {"just above 80 %", 80.1, {3}, 1, 1},
    };
    MonitorRig rig;
    rig.start();
    double wall = 1000;
    double media = 0;
    // This packet at media time 0 sets the starting point; the first row's check then falls at
    // 1000.
    rig.checkAt(wall, media);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult result = checkWithResident(rig, c.percent, wall, media);
        EXPECT_EQ(result.alertLevels, c.levels);
        EXPECT_EQ(result.suggestions, c.suggestions);
        EXPECT_EQ(result.statsLines, c.statsLines);
        // Still this row's records alone, since the next clearing happens in the next call.
        const std::vector<NotifyMemoryInfoCmd> infos = rig.root.postedOf<NotifyMemoryInfoCmd>();
        ASSERT_EQ(infos.size(), 1u) << "every check reports the figures";
        EXPECT_DOUBLE_EQ(infos[0].totalKb, 1000000);
    }
}

// The packet memory counts against the limit the allocator holds, whatever the settings file says
// (the program raises a stored value below its least workable limit).
TEST(MemoryCheck, PacketMemoryCountsAgainstTheAllocatorsOwnLimit) {
    GlobalMemoryAllocator packetMemory;
    const MemoryBlock block = packetMemory.AllocateMemory(900 * 1024); // held as a 1 MiB block
    ASSERT_NE(block.data, nullptr);
    struct Case {
        const char* storedMb;
        long long limitBytes;
        std::vector<int> levels;
    };
    // The 1 MiB block is 100 % of a 1 MiB limit, under 2 % of 64 MiB and half of 2 MiB, so only
    // the first row alerts. The second row would alert too if the stored value of 1 counted.
    const Case cases[] = {{"1", 1 << 20, {3}}, {"1", 64LL << 20, {}}, {"1024", 2 << 20, {}}, {"0", 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.storedMb) + " stored, limit " + std::to_string(c.limitBytes));
        // The block stays allocated through all rows; only the limit around it changes.
        packetMemory.SetMaximumAllocSize(c.limitBytes);
        MonitorRig rig;
        rig.monitor.setPacketMemory(&packetMemory);
        rig.root.setGlobal("alloc_max_size_mb", c.storedMb);
        rig.start();
        double wall = 1000;
        double media = 0;
        rig.checkAt(wall, media);
        // A resident share of 10 % raises no alert of its own, so any level seen comes from the
        // packet memory.
        const CheckResult result = checkWithResident(rig, 10, wall, media);
        EXPECT_EQ(result.alertLevels, c.levels) << "no limit leaves the packet basis out";
        EXPECT_EQ(rig.root.postedOf<NotifyMemoryInfoCmd>().back().packetMemoryKb, 1024);
    }
    // The block goes back while its allocator still exists; packetMemory ends with this function.
    block.allocator->ReleaseMemory(block.data);
}

TEST(MemoryCheck, UnreadableFiguresKeepTheLastOnesWithOneLogLine) {
    MonitorRig rig;
    // In a cgroup's memory.max the word max means no limit, so the physical memory stays the
    // basis.
    rig.figures.write("sys/fs/cgroup/memory.max", "max\n");
    rig.start();
    double wall = 1000;
    double media = 0;
    rig.checkAt(wall, media);
    // Puts a level 1 share in place as the last figures; the checks after the file is gone must go
    // on alerting from it.
    checkWithResident(rig, 72, wall, media);
    rig.figures.remove("proc/self/statm");
    for (int i = 0; i < 3; ++i) {
        rig.root.clearRecords();
        rig.checkAt(wall += 1000, media += 1000);
        EXPECT_EQ(rig.root.postedOf<MemoryShortageAlertCmd>().size(), 1u) << "the last figures stay";
    }
    // Three failed reads, one line.
    EXPECT_EQ(rig.root.logCount("memory figures unreadable"), 1);

    MonitorRig fresh;
    // Here the total was never readable, so there is nothing older to fall back on.
    fresh.figures.write("proc/meminfo", "garbage\n");
    fresh.start();
    fresh.checkAt(1000, 0);
    fresh.checkAt(2000, 1000);
    EXPECT_EQ(fresh.root.postedCount(NotifyMemoryInfoCmd::kTypeId), 0) << "no figures ever: no check";
}

TEST(MemoryCheck, ACgroupLimitBelowThePhysicalMemoryIsTheBasis) {
    MonitorRig rig;
    // The path after the two colons names the group, and the limit is read from the directory of
    // that name. The file holds bytes, hence the factor of 1024.
    rig.figures.write("proc/self/cgroup", "0::/box\n");
    rig.figures.write("sys/fs/cgroup/box/memory.max", std::to_string(200000LL * 1024) + "\n");
    rig.start();
    double wall = 1000;
    double media = 0;
    rig.checkAt(wall, media);
    const CheckResult result = checkWithResident(rig, 17, wall, media); // 170000 of 200000 kB: 85 %
    // Against the physical 1000000 kB the same 17 % would raise nothing.
    EXPECT_EQ(result.alertLevels, std::vector<int>{3});
    EXPECT_DOUBLE_EQ(rig.root.postedOf<NotifyMemoryInfoCmd>().back().totalKb, 200000);
}

TEST(ProcessorCheck, LoadFromTickDifferences) {
    struct Case {
        const char* name;
        uint64_t busy;
        uint64_t idle;
        double load;
    };
    // Totals after the baseline of 1000 busy, 9000 idle ticks; each row follows the previous one.
    const Case cases[] = {
        {"300 busy and 700 idle ticks give 30", 1300, 9700, 30},
        {"no tick changed: the load stays", 1300, 9700, 30},
        {"counters gone backwards: the load stays", 100, 100, 30},
        {"then from the new baseline: 50", 150, 150, 50},
        {"all busy", 250, 150, 100},
    };
    MonitorRig rig;
    rig.start();
    double wall = 1000;
    double media = 0;
    rig.checkAt(wall, media);
    rig.checkAt(wall += 1000, media += 1000); // baseline
    EXPECT_DOUBLE_EQ(rig.monitor.processorLoad(), 0) << "the first sample only takes the baseline";
    // Each load is the busy part of the ticks added since the last sample. The backwards row keeps
    // 30 but still moves the baseline to 100 and 100, so 150 and 150 give 50 of 100 ticks, and the
    // last row adds 100 busy and no idle ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.figures.setTicks(c.busy, c.idle);
        rig.checkAt(wall += 1000, media += 1000);
        EXPECT_DOUBLE_EQ(rig.monitor.processorLoad(), c.load);
    }
    rig.figures.remove("proc/stat");
    // Two checks without the counters: the load stays at 100 and the failure is logged once.
    rig.checkAt(wall += 1000, media += 1000);
    rig.checkAt(wall += 1000, media += 1000);
    EXPECT_DOUBLE_EQ(rig.monitor.processorLoad(), 100);
    EXPECT_EQ(rig.root.logCount("processor counters unreadable"), 1);
}

// Each check, what the control bar got: its processor figure and the status picture it shows. The
// status code 2 reads "CPU ABOVE 80%": it stands exactly while the figure beside it is above 80,
// also for a load a fraction above or below 80 (80.1 shows 81, 79.9 shows 80).
TEST(ProcessorCheck, TheStatusFollowsTheFigureTheBarShows) {
    // Busy and idle tick steps after the baseline; the load of each check is busy / (busy + idle).
    const std::pair<uint64_t, uint64_t> steps[] = {{30, 70}, {90, 10},   {95, 5},   {44, 56},
                                                   {44, 56}, {85, 15},   {80, 20},  {100, 0},
                                                   {20, 80}, {801, 199}, {799, 201}};
    MonitorRig rig;
    rig.start();
    uint64_t busy = 1000;
    uint64_t idle = 9000;
    double wall = 1000;
    double media = 0;
    rig.checkAt(wall, media);
    rig.checkAt(wall += 1000, media += 1000); // the processor baseline
    // Kept across the checks, because a status is posted when it changes or is due for repetition
    // and not at every check; in between, the bar goes on showing the last one.
    int shownStatus = 0;
    std::vector<std::string> seen;
    for (const auto& [busyStep, idleStep] : steps) {
        // The kernel's counters are running totals, so each step is added to them; the first makes
        // 1030 busy and 9070 idle, a load of 30.
        rig.figures.setTicks(busy += busyStep, idle += idleStep);
        rig.root.clearRecords();
        rig.checkAt(wall += 1000, media += 1000);
        const std::vector<ControlBarSetInfoCmd> figures = rig.root.postedOf<ControlBarSetInfoCmd>();
        ASSERT_EQ(figures.size(), 1u);
        // If a check posts several statuses, the last one is what stays on the bar.
        for (const BroadcastStatusMessageCmd& status : rig.root.postedOf<BroadcastStatusMessageCmd>())
            shownStatus = status.status;
        seen.push_back(std::to_string(figures[0].processorLoad) + (shownStatus == 2 ? " CPU ABOVE 80%" : ""));
    }
    // 801 of 1000 ticks is 80.1 %, shown as 81 with the warning; 799 gives 79.9 %, shown as 80
    // without it. Comparing the raw load but rounding the figure differently could set the two
    // against each other.
    EXPECT_EQ(seen, (std::vector<std::string>{"30", "90 CPU ABOVE 80%", "95 CPU ABOVE 80%", "44", "44",
                                              "85 CPU ABOVE 80%", "80", "100 CPU ABOVE 80%", "20",
                                              "81 CPU ABOVE 80%", "80"}));
}

} // namespace
