/*
 * Builds small folders on disk, archives them through SaveLogs or CZLib and reads the zip back to
 * compare names, order and contents. The tests settle which files are left out, what the boolean
 * answers mean, how an existing archive is treated and which private data stays out. Where a test
 * opens the CZLib itself, it has to close it before reading, because a zip's directory is written
 * at the end of the file.
 */
#include "gui/account/SaveLogs.h"
#include "gui/account/CZLib.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/archive/ZipReader.h"

#include <string>
#include <vector>

namespace {

using Entry = ZipEntry;

std::vector<ZipEntry> readArchive(const QString& path) {
    return readZip(path);
}

void writeFile(const QString& path, const QByteArray& content) {
    // QFile::open() does not create missing folders, so the parents are made first; this lets a
    // test name a nested path directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Keeps the archive's own order, so comparing the result checks the sequence of entries as well as
// their names.
std::vector<std::string> names(const std::vector<Entry>& entries) {
    std::vector<std::string> result;
    for (const Entry& e : entries)
        result.push_back(e.name);
    return result;
}

} // namespace

TEST(SaveLogs, WalksTheFolderLeavingOutInstallers) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/res/";
    writeFile(folder + "qt.log", "log line\n");
    // Left out although its name ends in .txt, so the choice cannot rest on the last extension
    // alone.
    writeFile(folder + "setup.exe.txt", "x");
    writeFile(folder + "Installer.pkg", "x");
    // Kept while Installer.pkg is dropped: the upper-case ending does not count as an installer.
    writeFile(folder + "Notes.PKG", "notes");
    writeFile(folder + "Sub/a.txt", "a");
    writeFile(folder + "Sub/Deep/b.txt", "b");
    writeFile(folder + "Bundle.pkg/inside.txt", "walked like any folder");
    writeFile(folder + "empty.txt", "");
    // Exactly 4096 and 8192 bytes, together with the empty file, would reveal a copy loop that
    // loses or repeats a block when the data ends on a buffer boundary.
    writeFile(folder + "block.bin", QByteArray(4096, 'q'));
    writeFile(folder + "two-blocks.bin", QByteArray(8192, 'r'));

    const QString archive = dir.path() + "/out.zip";
    CZLib zip;
    ASSERT_TRUE(zip.Open(archive, 0));
    EXPECT_TRUE(SaveLogs::SaveAllLogs(&zip, folder, QString()));
    zip.Close();

    const std::vector<Entry> entries = readArchive(archive);
    // The order ignores case, and a folder is taken in its place among the files: Bundle.pkg comes
    // between block.bin and empty.txt.
    const std::vector<std::string> expected = {
        "block.bin", "Bundle.pkg/inside.txt", "empty.txt",     "Notes.PKG", "qt.log",
        "Sub/a.txt", "Sub/Deep/b.txt",        "two-blocks.bin"};
    EXPECT_EQ(names(entries), expected);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        // A DOS stamp holds the date in the high word and the time in the low one. 0x0020 sets
        // only the month bits, to 1, so each entry carries the same fixed stamp instead of its
        // file's own time.
        EXPECT_EQ(e.dosDate, 0x0020UL << 16);
    }
    EXPECT_EQ(entries[0].content, std::string(4096, 'q'));
    EXPECT_EQ(entries[7].content, std::string(8192, 'r'));
    EXPECT_EQ(entries[2].content, "");
}

TEST(SaveLogs, AnswerCountsOnlyTheFolderItself) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/res/";
    writeFile(folder + "only.exe", "x");
    writeFile(folder + "Sub/a.txt", "a");
    CZLib zip;
    ASSERT_TRUE(zip.Open(dir.path() + "/out.zip", 0));
    // The answer is false because the folder's one direct file is an installer, even though
    // Sub/a.txt is archived, as the names below show.
    EXPECT_FALSE(SaveLogs::SaveAllLogs(&zip, folder, QString()));
    EXPECT_FALSE(SaveLogs::SaveAllLogs(nullptr, folder, QString()));
    zip.Close();
    EXPECT_EQ(names(readArchive(dir.path() + "/out.zip")), std::vector<std::string>{"Sub/a.txt"});
}

TEST(SaveLogs, OnlyLogUnderAPrefix) {
    QTemporaryDir dir;
    writeFile(dir.path() + "/res/qt.log", "x");
    // The prefix is given without a slash and SaveOnlyLog() puts one in: "logs" gives
    // "logs/qt.log", while an empty prefix gives plain "qt.log".
    for (const auto& [prefix, name] : {std::pair{"", "qt.log"}, std::pair{"logs", "logs/qt.log"}}) {
        const QString archive = dir.path() + "/" + prefix + "only.zip";
        CZLib zip;
        ASSERT_TRUE(zip.Open(archive, 0));
        EXPECT_TRUE(SaveLogs::SaveOnlyLog(&zip, dir.path() + "/res/qt.log", prefix));
        // A missing log answers false and leaves no entry behind; the archive still holds one
        // name.
        EXPECT_FALSE(SaveLogs::SaveOnlyLog(&zip, dir.path() + "/res/missing.log", prefix));
        zip.Close();
        EXPECT_EQ(names(readArchive(archive)), std::vector<std::string>{name});
    }
}

TEST(SaveLogs, DesktopArchiveIsReplacedNotAppended) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/res/";
    writeFile(folder + "qt.log", "first");
    const QString archive = dir.path() + "/OstrivaneLogs.zip";
    ASSERT_TRUE(SaveLogs::SaveAllLogsTo(archive, folder));
    // Swapping the file between the two runs tells replacing from appending: an appended archive
    // would still list qt.log.
    QFile::remove(folder + "qt.log");
    writeFile(folder + "second.log", "second");
    ASSERT_TRUE(SaveLogs::SaveAllLogsTo(archive, folder));
    EXPECT_EQ(names(readArchive(archive)), std::vector<std::string>{"second.log"});
    EXPECT_EQ(QFile::permissions(archive) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST(CZLib, ExclusiveOpenRefusesExistingFilesAndLinks) {
    QTemporaryDir dir;
    writeFile(dir.path() + "/target", "keep me");
    ASSERT_TRUE(QFile::link(dir.path() + "/target", dir.path() + "/link.zip"));
    CZLib zip;
    EXPECT_FALSE(zip.OpenExclusive(dir.path() + "/link.zip"));
    EXPECT_FALSE(zip.OpenExclusive(dir.path() + "/target"));
    QFile target(dir.path() + "/target");
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    // Reading the target back shows that neither refused open truncated it, whether reached
    // through the link or directly.
    EXPECT_EQ(target.readAll(), "keep me");

    EXPECT_FALSE(zip.AddData(nullptr, 3, "n", ""));
    ASSERT_TRUE(zip.OpenExclusive(dir.path() + "/new.zip"));
    // Zero bytes are refused and add no entry, which the count of one below confirms.
    EXPECT_FALSE(zip.AddData("abc", 0, "n", ""));
    // Here the prefix is joined as given, so the caller supplies the slash: "p/" and "n.txt" make
    // "p/n.txt".
    EXPECT_TRUE(zip.AddData("abc", 3, "n.txt", "p/"));
    zip.Close();
    const std::vector<Entry> entries = readArchive(dir.path() + "/new.zip");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "p/n.txt");
    EXPECT_EQ(entries[0].content, "abc");
}

TEST(SaveLogs, SupportArchiveBlanksThePasswordAndLeavesTheCookiesOut) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/res/";
    const QByteArray settings = "<settings><global><user_name>dXNlcg==</user_name><password>c2VjcmV0</password>"
                                "</global></settings>";
    writeFile(folder + "ostrivane_global.xml", settings);
    writeFile(folder + "cookies.ini", "[General]\ncookies=secret\n");
    writeFile(folder + "Sub/cookies.ini", "nested");
    writeFile(folder + "qt.log", "x");

    // SaveAllLogs() itself: the desktop folder is made when missing.
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    qputenv("OSTRIVANE_RESOURCES", folder.toUtf8());
    // No paths are passed, so the source and the destination follow from the environment, which
    // has to be set before this call.
    ASSERT_TRUE(SaveLogs::SaveAllLogs());
    const QString archive = dir.path() + "/Desktop/OstrivaneLogs.zip";
    EXPECT_EQ(QFile::permissions(dir.path() + "/Desktop") & (QFileDevice::ReadOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());

    const std::vector<Entry> entries = readArchive(archive);
    // Both cookies.ini files are missing, so the rule also holds inside subfolders.
    EXPECT_EQ(names(entries), (std::vector<std::string>{"ostrivane_global.xml", "qt.log"}));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].content.find("c2VjcmV0"), std::string::npos);
    EXPECT_NE(entries[0].content.find("<password></password>"), std::string::npos);
    EXPECT_NE(entries[0].content.find("dXNlcg=="), std::string::npos);
    QFile onDisk(folder + "ostrivane_global.xml");
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    // The password is blanked in the archived copy only; the settings file on disk keeps its
    // bytes.
    EXPECT_EQ(onDisk.readAll(), settings);
}
