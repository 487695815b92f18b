/*
 * Checks that the system report names the program, the machine and the libraries, and that writing
 * it replaces an older file and returns false on failure.
 */
#include "application/SystemReport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

TEST(SystemReport, NamesTheMachineAndTheLibraries) {
    const QByteArray report = systemReport();
    for (const char* line : {"Ostrivane 20.2.39\n", "Kernel: Linux", "Processor: ", "Memory: ",
                             "Display server: ", "Qt: 6.", "FFmpeg: ", "libx264: 0.164"})
        EXPECT_TRUE(report.contains(line)) << line << "\n" << report.constData();

    QTemporaryDir dir;
    const QString path = dir.path() + "/systeminfo.log";
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Meant to be far longer than the report, so leftover old content would show as a run of x.
    old.write(QByteArray(100000, 'x'));
    old.close();
    ASSERT_TRUE(writeSystemReport(path));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray content = written.readAll();
    EXPECT_TRUE(content.startsWith("Ostrivane 20.2.39\n")); // truncated, not appended
    EXPECT_FALSE(content.contains("xxx"));
    // The subfolder was never created, so the file cannot be opened.
    EXPECT_FALSE(writeSystemReport(dir.path() + "/missing/systeminfo.log"));
}
