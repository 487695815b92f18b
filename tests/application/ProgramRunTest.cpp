/*
 * Starts the built program as a separate process, with its resources folder pointed into a
 * temporary directory, and judges it from outside by its exit, its output and the files it leaves.
 * One test lets a run go through to its end and reads the log; the other takes the lock file
 * first, so the program has to leave early.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <QDir>
#include <QFile>
#include <QLockFile>

namespace {

// Runs the program to its end with the given resources folder.
bool runProgram(QProcess& program, const QString& resources) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OSTRIVANE_RESOURCES"), resources);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(OSTRIVANE_PROGRAM), {});
    // The result is false after 30 seconds, and also when the program could not be started, so a
    // hang fails the caller's assertion instead of blocking the test run.
    return program.waitForFinished(30000);
}

} // namespace

TEST(Program, WritesItsLogIntoAnEmptyResourcesFolder) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Only the path is put together here: the program has to create the folder itself before it
    // can write its log.
    const QString resources = home.path() + QStringLiteral("/resources");

    QProcess program;
    ASSERT_TRUE(runProgram(program, resources));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    QFile log(resources + QStringLiteral("/qt.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "no qt.log in " << resources.toStdString();
    const QByteArray content = log.readAll();
    EXPECT_TRUE(content.contains("INFO - ")) << content.constData();
    EXPECT_TRUE(content.contains("------- PROGRAM START -------"));
    EXPECT_TRUE(content.contains("Program ver: 20.2.39"));
    EXPECT_TRUE(content.contains("------- PROGRAM END -------"));
    EXPECT_EQ(QFile::permissions(resources + QStringLiteral("/qt.log")) & QFileDevice::ReadOther,
              QFileDevice::Permissions());
    EXPECT_TRUE(QFile::exists(resources + QStringLiteral("/systeminfo.log")));
}

TEST(Program, ASecondCopyEndsAtOnceWithoutTouchingTheLog) {
    QTemporaryDir home;
    const QString resources = home.path() + QStringLiteral("/resources/");
    QDir().mkpath(resources);
    // The lock lasts until this object is destroyed, so it covers the program's whole run.
    QLockFile held(resources + QStringLiteral(".ostrivane.lock"));
    ASSERT_TRUE(held.tryLock(0)); // as a running first copy holds it

    QProcess program;
    ASSERT_TRUE(runProgram(program, resources));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardOutput().contains("second application instance can not run"));
    EXPECT_FALSE(QFile::exists(resources + QStringLiteral("qt.log")));
}
