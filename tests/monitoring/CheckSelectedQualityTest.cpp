/*
 * Checks how a machine profile is gathered from text: findTag cuts one value out of a report, and
 * getSysParam fills the profile fields from kernel files. The files come from a temporary tree
 * whose path is given to the constructor, so the results don't depend on the machine that runs the
 * tests.
 */
#include "MonitorRig.h"

#include "monitoring/CheckSelectedQuality.h"

#include <gtest/gtest.h>

namespace {

TEST(CheckSelectedQuality, FindTag) {
    struct Case {
        const char* name;
        std::string text;
        std::string tag;
        std::string expected;
    };
    // A value runs from the end of the tag to the next end marker. If either is missing the answer
    // is the placeholder, which is why a last line without its line end yields no value though its
    // tag is found.
    const Case cases[] = {
        {"an indented line", "Hardware:\n      Memory: 4 GB\n", "Memory: ", "4 GB"},
        {"a tag without its blank keeps the value's", "Total Number Of Cores: 2\n",
         "Total Number Of Cores:", " 2"},
        {"a missing tag", "Processor Name: Some CPU\n", "Processor Speed: ", " - "},
        {"a last line without a line end", "Model Name: Box\nMemory: 8 GB", "Memory: ", " - "},
        {"the first of two occurrences", "Memory: 1 GB\nMemory: 2 GB\n", "Memory: ", "1 GB"},
        {"an empty value", "Memory: \n", "Memory: ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckSelectedQuality::findTag(c.text, c.tag, "\n"), c.expected);
    }
}

TEST(CheckSelectedQuality, ProfileFromTheKernelsFiles) {
    FiguresTree tree;
    // Two logical processors share physical id 0, so they count as one processor with 2 cores.
    tree.write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU 3000\ncpu MHz\t\t: 2893.204\n"
                               "physical id\t: 0\ncpu cores\t: 2\n\n"
                               "processor\t: 1\nmodel name\t: Test CPU 3000\ncpu MHz\t\t: 2893.204\n"
                               "physical id\t: 0\ncpu cores\t: 2\n");
    tree.write("proc/meminfo", "MemTotal:        8000000 kB\nMemAvailable:    4000000 kB\n");
    tree.write("sys/class/dmi/id/product_name", "Bench Machine\n");
    tree.write("sys/class/dmi/id/product_version", "BM-2\n");

    CheckSelectedQuality check(tree.path());
    ASSERT_TRUE(check.getSysParam());
    EXPECT_EQ(check.m_modelName, "Bench Machine");
    EXPECT_EQ(check.m_modelIdentifier, "BM-2");
    EXPECT_EQ(check.m_processorName, "Test CPU 3000");
    // 2893.204 MHz, shown in GHz with two decimals.
    EXPECT_EQ(check.m_processorSpeed, "2.89 GHz");
    EXPECT_EQ(check.m_numberOfProcessors, "1");
    // The blank belongs to the value, as in the findTag row whose tag lacks it.
    EXPECT_EQ(check.m_totalNumberOfCores, " 2");
    EXPECT_EQ(check.m_memory, "8 GB");
    EXPECT_TRUE(check.isDesiredQuality());

    tree.remove("sys/class/dmi/id/product_name");
    tree.remove("sys/class/dmi/id/product_version");
    // The second run uses the same object: names found before must give way to the placeholder and
    // not linger.
    ASSERT_TRUE(check.getSysParam());
    EXPECT_EQ(check.m_modelName, " - ") << "no DMI in a container";
    EXPECT_EQ(check.m_modelIdentifier, " - ");
    EXPECT_EQ(check.m_processorName, "Test CPU 3000");
}

TEST(CheckSelectedQuality, NoFiguresLeaveTheFieldsAsTheyWere) {
    QTemporaryDir empty;
    CheckSelectedQuality check(empty.path().toStdString());
    // A marker value, to tell a field left alone from one that was reset.
    check.m_memory = "kept";
    EXPECT_FALSE(check.getSysParam());
    EXPECT_EQ(check.m_memory, "kept");
}

} // namespace
