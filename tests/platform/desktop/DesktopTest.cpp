/*
 * Covers the desktop services: the single-instance lock, the autostart entry, the link filter, the
 * resources folder and the copying of shipped files. Nearly every test works in its own temporary
 * folder, passed in or set through the environment, so the user's real files stay out of it. The
 * checks look at the files left on disk as well as at the returned values.
 */
#include "platform/desktop/LoginItem.h"
#include "platform/desktop/ResourcesPath.h"
#include "platform/desktop/ShippedFiles.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/desktop/UrlOpener.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

TEST(SingleInstance, SecondHolderOfTheLockIsRefused) {
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    // Held by pointer so that it can be ended in the middle of the test, while the second copy is
    // still alive.
    auto first = std::make_unique<SingleInstance>(folder);
    EXPECT_FALSE(first->isSecondInstance());
    // Asked again on purpose: a holder must not take its own lock for that of another copy.
    EXPECT_FALSE(first->isSecondInstance());
    SingleInstance second(folder);
    EXPECT_TRUE(second.isSecondInstance());
    first.reset(); // the first copy ends
    // The refused second copy still exists here, so a refusal must not leave it holding the lock.
    SingleInstance third(folder);
    EXPECT_FALSE(third.isSecondInstance());
}

TEST(LoginItem, AutostartEntryOnAndOff) {
    QTemporaryDir dir;
    EXPECT_FALSE(LoginItem::isLoginItem(dir.path()));
    EXPECT_TRUE(LoginItem::setLoginItem(false, "/opt/o/ostrivane", dir.path())); // nothing to turn off
    EXPECT_FALSE(QFile::exists(LoginItem::entryPath(dir.path())));

    ASSERT_TRUE(LoginItem::setLoginItem(true, "/opt/my $dir/ostrivane", dir.path()));
    EXPECT_TRUE(LoginItem::isLoginItem(dir.path()));
    QFile entry(LoginItem::entryPath(dir.path()));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray content = entry.readAll();
    EXPECT_TRUE(content.contains("Exec=\"/opt/my \\$dir/ostrivane\"\n")) << content.constData();
    entry.close();

    ASSERT_TRUE(LoginItem::setLoginItem(false, "/opt/o/ostrivane", dir.path()));
    EXPECT_FALSE(LoginItem::isLoginItem(dir.path()));
    // Turning the item off keeps the file, so the state has to be read from what the entry says
    // and not from whether it exists.
    EXPECT_TRUE(QFile::exists(LoginItem::entryPath(dir.path())));
}

TEST(UrlOpener, OnlyWebAndMailLinks) {
    struct Case {
        const char* url;
        bool openable;
    } cases[] = {
        {"http://example.invalid/page", true},
        {"https://example.invalid/?a=1", true},
        {"HTTPS://example.invalid/", true},
        {"mailto:support@example.invalid", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.invalid/x", false},
        {"/usr/bin/xterm", false},
        {"http://", false},
        {"", false},
        {"smb://host/share", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOpenableUrl(c.url), c.openable) << c.url;
    // openUrl has to report the refusal itself, so a caller that skips isOpenableUrl still gets
    // false.
    EXPECT_FALSE(openUrl("file:///etc/passwd"));
}

TEST(ResourcesPath, FromTheEnvironmentOwnerOnlyWithASlash) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/fresh/res";
    ::setenv("OSTRIVANE_RESOURCES", QFile::encodeName(folder).constData(), 1);
    // The variable has no slash at its end but the result does, so a file name can be appended
    // directly.
    EXPECT_EQ(resourcesPath(), folder + '/');
    // The mask keeps the read bits of group and others; comparing with an empty set demands that
    // neither is there.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    ::unsetenv("OSTRIVANE_RESOURCES");
}

TEST(ShippedFiles, MissingDefaultsAreCopiedAndExistingOnesKept) {
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    // Written before the copying, with text that no shipped file would have, so an overwrite would
    // show.
    QFile mine(folder + "ostrivane_global.xml");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("<settings>mine</settings>");
    mine.close();

    // Every shipped settings and encoder file but the one already there.
    const QStringList shipped =
        QDir(shippedFilesFolder())
            .entryList({QStringLiteral("*.xml"), QStringLiteral("*.cfg"), QStringLiteral("*.par"), QStringLiteral("*.qm")},
                       QDir::Files);
    // These two checks come first because an empty or incomplete shipped folder would make the
    // later size comparison mean little.
    ASSERT_EQ(shipped.filter(QRegularExpression(QStringLiteral("^level_.*\\.xml$"))).size(), 11);
    ASSERT_TRUE(shipped.contains("v4enc_global.cfg"));
    const QStringList copied = installMissingDefaults(folder);
    // One less than the shipped files, for the settings file that was already there.
    EXPECT_EQ(copied.size(), shipped.size() - 1) << copied.join(' ').toStdString();
    EXPECT_TRUE(copied.contains("v4enc_global.cfg"));
    EXPECT_TRUE(copied.contains("h264.par") && copied.contains("h264_hd.par"));
    EXPECT_FALSE(copied.contains("ostrivane_global.xml"));
    EXPECT_TRUE(QFile::exists(folder + "level_hd_high_med_mob.xml"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "<settings>mine</settings>");
    EXPECT_EQ(QFile::permissions(folder + "level_hd.xml") & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    // A second run finds everything in place and must copy nothing.
    EXPECT_TRUE(installMissingDefaults(folder).isEmpty());
}

TEST(ShippedFiles, AnOlderTranslationIsReplacedAndSettingsStayAsTheyAre) {
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    // The lambda returns nothing, as ASSERT_TRUE requires in a function; a failure leaves only the
    // lambda and the test goes on.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto read = [](const QString& path) {
        QFile file(path);
        // A file that cannot be opened reads as empty, so a missing file compares as different
        // from one with content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Both files exist already with text of their own. The translation belongs to the program and
    // is brought up to date; the settings belong to the user and stay.
    write("ostrivane_ru.qm", "an older version's translation");
    write("level_normal.xml", "<settings>the user's own</settings>");

    const QStringList copied = installMissingDefaults(folder);
    EXPECT_TRUE(copied.contains("ostrivane_ru.qm")) << copied.join(' ').toStdString();
    EXPECT_FALSE(copied.contains("level_normal.xml"));
    // Comparing inside EXPECT_TRUE keeps the binary contents out of a failure message.
    EXPECT_TRUE(read(folder + "ostrivane_ru.qm") == read(shippedFilesFolder() + "ostrivane_ru.qm"))
        << "the resources folder keeps another translation than the one the program ships";
    EXPECT_EQ(read(folder + "level_normal.xml"), "<settings>the user's own</settings>");
    // Once replaced, the translation equals the shipped one, so the next run has no reason to copy
    // it again.
    EXPECT_TRUE(installMissingDefaults(folder).isEmpty());
}
