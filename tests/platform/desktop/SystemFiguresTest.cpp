/*
 * Tests the readers of processor, memory and machine figures. Most tests build a small imitation
 * of /proc and /sys in a temporary folder and give SystemFigures that folder as its root, which
 * makes the expected numbers exact. One test reads the real system and compares the result with
 * ps. Figures that cannot be read must come back without a value, not as zero.
 */
#include "platform/desktop/SystemFigures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A throwaway root folder. The files are deleted with the object, so it must outlive the
// SystemFigures that reads from it.
class Tree {
public:
    std::string path() const { return m_dir.path().toStdString(); }
    void write(const std::string& relative, const std::string& content) const {
        const QString full = m_dir.filePath(QString::fromStdString(relative));
        QDir().mkpath(QFileInfo(full).path());
        // Truncating lets a test replace a file it wrote earlier, and the stream closes with the
        // statement, so the new content can be read at once.
        std::ofstream(full.toStdString(), std::ios::trunc) << content;
    }

private:
    QTemporaryDir m_dir;
};

TEST(SystemFigures, ProcessorTicksFromTheAggregateLine) {
    struct Case {
        const char* name;
        std::string stat;
        bool read;
        uint64_t busy;
        uint64_t idle;
    };
    // Busy time adds user, nice, system, irq and softirq, 73 in the first case; idle adds idle and
    // iowait, 450. The 8 ticks of steal count in neither.
    const Case cases[] = {
        {"user nice system idle iowait irq softirq steal",
         "cpu  10 20 30 400 50 6 7 8 0 0\ncpu0 1 1 1 1 1 1 1\n", true, 10 + 20 + 30 + 6 + 7, 400 + 50},
        {"the per-processor lines alone do not count", "cpu0 1 2 3 4 5 6 7\n", false, 0, 0},
        {"too few fields", "cpu 1 2 3 4\n", false, 0, 0},
        {"not a number", "cpu 1 2 x 4 5 6 7\n", false, 0, 0},
        {"negative", "cpu 1 2 -3 4 5 6 7\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        tree.write("proc/stat", c.stat);
        const auto ticks = SystemFigures(tree.path()).processorTicks();
        // Must stop the case on a mismatch, since the lines below dereference the value.
        ASSERT_EQ(ticks.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(ticks->busy, c.busy);
            EXPECT_EQ(ticks->idle, c.idle);
        }
    }
    EXPECT_FALSE(SystemFigures("/nonexistent").processorTicks());
}

TEST(SystemFigures, PhysicalMemoryIsCappedByTheCgroupLimit) {
    struct Case {
        const char* name;
        const char* limit; // nullptr: no memory.max file
        int64_t expectedKb;
    };
    // The limit file is in bytes and the result in kB: 524288000 / 1024 is 512000, below the
    // 1000000 installed. The larger limit comes to 8388608 kB and so changes nothing.
    const Case cases[] = {
        {"no cgroup file", nullptr, 1000000},
        {"max means no limit", "max\n", 1000000},
        {"a smaller limit", "524288000\n", 512000},
        {"a larger limit", "8589934592\n", 1000000},
        {"garbage", "lots\n", 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        tree.write("proc/meminfo", "MemTotal:        1000000 kB\nMemAvailable:     250000 kB\n");
        // This line names the process's cgroup, and its path leads to the memory.max file written
        // below.
        tree.write("proc/self/cgroup", "0::/user.slice/test\n");
        if (c.limit)
            tree.write("sys/fs/cgroup/user.slice/test/memory.max", c.limit);
        const SystemFigures figures(tree.path());
        EXPECT_EQ(figures.physicalMemoryKb(), c.expectedKb);
        EXPECT_EQ(figures.availableMemoryKb(), 250000);
    }
    Tree broken;
    broken.write("proc/meminfo", "MemTotal: many\n");
    EXPECT_FALSE(SystemFigures(broken.path()).physicalMemoryKb());
}

TEST(SystemFigures, ProcessMemoryFromStatm) {
    // statm counts pages, so the expected values depend on the machine: with 4096-byte pages, 250
    // pages are 1000 kB.
    const int64_t pageKb = ::sysconf(_SC_PAGESIZE) / 1024;
    Tree tree;
    tree.write("proc/self/statm", "1000 250 30 4 0 500 0\n");
    const auto memory = SystemFigures(tree.path()).processMemory();
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->virtualKb, 1000 * pageKb);
    EXPECT_EQ(memory->residentKb, 250 * pageKb);
    // Without the resident field there is no result at all, rather than one half filled in.
    tree.write("proc/self/statm", "1000\n");
    EXPECT_FALSE(SystemFigures(tree.path()).processMemory());
}

// Runs ps on this process; the test (not the program) may start it.
bool psFigures(int64_t& virtualKb, int64_t& residentKb) {
    // The equals signs leave the column titles out, so the first thing to read is a number.
    const std::string command = "ps -o vsz=,rss= -p " + std::to_string(::getpid());
    // pclose runs on every way out, including the early return after a failed read.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return false;
    long long vsz = 0;
    long long rss = 0;
    if (std::fscanf(pipe.get(), "%lld %lld", &vsz, &rss) != 2)
        return false;
    virtualKb = vsz;
    residentKb = rss;
    return true;
}

TEST(SystemFigures, OwnFiguresAgreeWithPsAfterTouching256MiB) {
    const size_t size = size_t(256) << 20;
    std::unique_ptr<char[]> block(new char[size]);
    // Fresh memory takes up no physical pages until it is touched; without this write the resident
    // size would not grow by 256 MiB.
    std::memset(block.get(), 0x5a, size);
    int64_t psVirtual = 0;
    int64_t psResident = 0;
    ASSERT_TRUE(psFigures(psVirtual, psResident)) << "ps is missing: install the Debian package procps";
    const auto own = SystemFigures().processMemory();
    ASSERT_TRUE(own);
    EXPECT_GE(own->residentKb, 256 * 1024);
    // The two readings are taken one after the other and the process may change in between, so
    // they may differ by one percent.
    EXPECT_NEAR(double(own->residentKb), double(psResident), 0.01 * double(psResident));
    EXPECT_NEAR(double(own->virtualKb), double(psVirtual), 0.01 * double(psVirtual));
    // The block is still used after both measurements, so it has to be present during them.
    EXPECT_EQ(block[size - 1], 0x5a);
}

TEST(SystemFigures, CpuinfoCountsAndDmi) {
    Tree tree;
    std::string cpuinfo;
    for (int processor = 0; processor < 4; ++processor) {
        // Dividing by two gives the physical ids 0, 0, 1 and 1: two packages of two cores each,
        // hence four cores.
        cpuinfo += "processor\t: " + std::to_string(processor) +
                   "\nmodel name\t: Box CPU\nphysical id\t: " + std::to_string(processor / 2) +
                   "\ncpu cores\t: 2\n\n";
    }
    tree.write("proc/cpuinfo", cpuinfo);
    // Blanks around the name and the line end must be trimmed; a file with nothing else in it
    // counts as having no value.
    tree.write("sys/class/dmi/id/product_name", "  Bench Box \n");
    tree.write("sys/class/dmi/id/product_version", "\n");
    const SystemFigures figures(tree.path());
    EXPECT_EQ(figures.processorCount(), 4);
    EXPECT_EQ(figures.packageCount(), 2);
    EXPECT_EQ(figures.coreCount(), 4);
    EXPECT_EQ(figures.procValue("/proc/cpuinfo", "model name"), "Box CPU");
    EXPECT_EQ(figures.dmiValue("product_name"), "Bench Box");
    EXPECT_FALSE(figures.dmiValue("product_version")) << "blank";
    EXPECT_FALSE(figures.dmiValue("board_name")) << "missing";
}

} // namespace
