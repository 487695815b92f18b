/*
 * Tests the crash report from both ends. The first tests call archiveCrashReport on prepared
 * folders and read the zip files back, checking which files go in and that passwords are blanked
 * in the archive but not on disk. The last one crashes a child process for real and lets the next
 * InstallCrashReport in the parent write the archives.
 */
#include "application/CrashReport.h"
#include "gui/account/SaveLogs.h"
#include "platform/crash/CrashHandler.h"

#include "support/archive/ZipReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A failed assertion here leaves only this helper; the calling test runs on with the failure
// recorded.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Returns an empty array when the file cannot be opened, so a missing file fails a comparison with
// known content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds a password that must vanish from the archive, a user name that must stay, and the version
// that crashinfo.txt repeats.
const QByteArray kGlobalSettings =
    "<?xml version=\"1.0\"?>\n<settings>\n\t<global>\n\t\t<user_name>dXNlcg==</user_name>\n"
    "\t\t<password>c2VjcmV0</password>\n\t</global>\n\t<version>20.2.39</version>\n"
    "</settings>\n";

} // namespace

TEST(CrashReport, ArchivesBlankThePasswordAndReplaceEarlierOnes) {
    QTemporaryDir dir;
    const QString resources = dir.path() + "/res/";
    const QString target = dir.path() + "/tmp/";
    QDir().mkpath(resources);
    QDir().mkpath(target);
    writeFile(resources + "ostrivane_global.xml", kGlobalSettings);
    writeFile(resources + "qt.log", "INFO - last words\n");
    writeFile(resources + "level_hd.xml", "<settings/>");
    writeFile(target + "crashreport.zip", "an older report");

    ASSERT_TRUE(archiveCrashReport(resources, target, SIGSEGV));

    const std::vector<ZipEntry> full = readZip(target + "crashreport.zip");
    std::vector<std::string> names;
    for (const ZipEntry& e : full)
        names.push_back(e.name);
    // The resource files come sorted by name, with the generated crashinfo.txt last. The indexes 1
    // and 3 used below rest on this order.
    EXPECT_EQ(names,
              (std::vector<std::string>{"level_hd.xml", "ostrivane_global.xml", "qt.log", "crashinfo.txt"}));
    const std::string& settings = full[1].content;
    EXPECT_EQ(settings.find("c2VjcmV0"), std::string::npos) << settings;
    EXPECT_NE(settings.find("<password></password>"), std::string::npos) << settings;
    EXPECT_NE(settings.find("dXNlcg=="), std::string::npos);
    // The version is taken from the settings file, and 11 is the number of SIGSEGV.
    EXPECT_EQ(full[3].content, "BreakpadAppVersion=20.2.39\nsignal=11\n");
    EXPECT_EQ(readFile(resources + "ostrivane_global.xml"),
              kGlobalSettings); // the file on disk keeps its value

    EXPECT_EQ(zipEntryNames(target + "crashreport_onlylog.zip"), std::vector<std::string>{"qt.log"});
}

// Every copy of the global settings goes in without the password, parsed or not: the ".broken"
// copy of a damaged file (cut inside the value, or after it), a temporary file a save left.
TEST(CrashReport, EveryCopyOfTheGlobalSettingsGoesInWithoutThePassword) {
    // The second copy ends inside the value, with no closing tag. The third has an attribute, a
    // CDATA section and a line break within the value, and is cut off later.
    const std::vector<std::pair<QString, QByteArray>> copies = {
        {"ostrivane_global.xml", kGlobalSettings},
        {"ostrivane_global.xml.broken", "<settings><global><password>c2VjcmV0"},
        {"ostrivane_global.xml.tmp-Ab12Cd",
         "<settings><global><password a=\"1\"><![CDATA[c2Vj\ncmV0]]></password><user_name>dXNlcg==<"},
    };
    QTemporaryDir dir;
    const QString resources = dir.path() + "/res/";
    const QString target = dir.path() + "/tmp/";
    QDir().mkpath(resources);
    QDir().mkpath(target);
    for (const auto& [name, content] : copies)
        writeFile(resources + name, content);
    writeFile(resources + "qt.log", "x");
    ASSERT_TRUE(archiveCrashReport(resources, target, SIGSEGV));

    const std::vector<ZipEntry> entries = readZip(target + "crashreport.zip");
    for (const auto& [name, content] : copies) {
        SCOPED_TRACE(name.toStdString());
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const ZipEntry& e) { return e.name == name.toStdString(); });
        ASSERT_NE(entry, entries.end());
        // Searches for the first four characters only, because the line break in the third copy
        // splits the value and the whole string would never match.
        EXPECT_EQ(entry->content.find("c2Vj"), std::string::npos) << entry->content;
        // The tag must remain, which shows that the value was blanked and the rest of the copy
        // kept. The ">" is left out because one copy has an attribute there.
        EXPECT_NE(entry->content.find("<password"), std::string::npos) << entry->content;
        EXPECT_EQ(readFile(resources + name), content); // the files on disk keep their values
    }
}

TEST(CrashReport, NextStartAfterACrashWritesBothArchives) {
    QTemporaryDir dir;
    const QString resources = dir.path() + "/res";
    const QString tmp = dir.path() + "/tmp";
    QDir().mkpath(resources);
    QDir().mkpath(tmp);
    writeFile(resources + "/qt.log", "INFO - the run that crashed\n");
    ::setenv("OSTRIVANE_RESOURCES", QFile::encodeName(resources).constData(), 1);
    ::setenv("TMPDIR", QFile::encodeName(tmp).constData(), 1);

    // The crash needs a process of its own, since the signal would end the test program. The child
    // inherits the two environment variables set above.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallCrashReport();
        ::raise(SIGSEGV);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The installed handler must still let the process die by the signal; reaching _exit(0) would
    // fail here.
    ASSERT_TRUE(WIFSIGNALED(status));

    // Finds the traces of the child's crash and writes the archives. Uninstalling right after
    // keeps the handler out of the remaining tests.
    InstallCrashReport(); // the next start
    UninstallCrashReport();
    const QString folder = tmp + "/ostrivane-" + QString::number(::getuid()) + "/";
    EXPECT_EQ(zipEntryNames(folder + "crashreport_onlylog.zip"), std::vector<std::string>{"qt.log"});
    const std::vector<std::string> names = zipEntryNames(folder + "crashreport.zip");
    EXPECT_NE(std::find(names.begin(), names.end(), "crashinfo.txt"), names.end());
    // The marker is internal to the crash handling and must not end up in the report.
    EXPECT_EQ(std::find(names.begin(), names.end(), ".crash_marker"), names.end());

    // A start after an orderly run writes nothing new.
    QFile::remove(folder + "crashreport.zip");
    // The earlier start has used up the crash, so this one must not report it again; the archive
    // was removed to make a new one noticeable.
    InstallCrashReport();
    UninstallCrashReport();
    EXPECT_FALSE(QFile::exists(folder + "crashreport.zip"));
    ::unsetenv("OSTRIVANE_RESOURCES");
    ::unsetenv("TMPDIR");
}
