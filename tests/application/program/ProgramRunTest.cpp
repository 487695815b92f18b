#include "support/archive/ZipReader.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// The program's environment: a private resources folder, no screen, and the test hook that
// ends the run after `quitAfterMs`.
QProcessEnvironment programEnvironment(const QString& resources, int quitAfterMs) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OSTRIVANE_RESOURCES"), resources);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The preferences window's web engine cannot start its sandbox as root (CI).
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
    env.insert(QStringLiteral("OSTRIVANE_TEST_QUIT_AFTER_MS"), QString::number(quitAfterMs));
    return env;
}

// Runs the real program to its end with the given resources folder; `hooks` are the test-build
// environment variables that end or crash the run.
bool runProgram(QProcess& program, const QString& resources, const QStringList& hooks = {},
                const QString& tmp = QString(), const QStringList& arguments = {}) {
    QProcessEnvironment env = programEnvironment(resources, 300);
    if (!tmp.isEmpty())
        env.insert(QStringLiteral("TMPDIR"), tmp);
    for (const QString& hook : hooks)
        env.insert(hook.section('=', 0, 0), hook.section('=', 1));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(OSTRIVANE_PROGRAM), arguments);
    return program.waitForFinished(60000);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Program, StartsUpAndShutsDownInOrder) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString resources = home.path() + QStringLiteral("/resources");

    QProcess program;
    ASSERT_TRUE(runProgram(program, resources));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    const QByteArray log = readFile(resources + QStringLiteral("/qt.log"));
    ASSERT_FALSE(log.isEmpty()) << "no qt.log in " << resources.toStdString();
    EXPECT_TRUE(log.startsWith("INFO - ")) << log.left(200).constData();
    const qsizetype start = log.indexOf("  \r\n\r\n------- PROGRAM START -------\n");
    const qsizetype version = log.indexOf("Program ver: 20.2.39");
    const qsizetype tree = log.indexOf("CommandTarget::initialize finished, GlobalCommander");
    const qsizetype login = log.indexOf(
        "execCommand(ShowWindowsCmd) \"GlobalCommander[GlobalCommander]\" to \"UICommander\" enter");
    const qsizetype end = log.indexOf("------- PROGRAM END -------");
    EXPECT_GT(start, 0);
    EXPECT_GT(version, start);
    EXPECT_GT(tree, version);
    EXPECT_GT(login, tree) << "the login window is asked for once the tree runs";
    EXPECT_GT(end, login);
    EXPECT_EQ(QFile::permissions(resources + QStringLiteral("/qt.log")) & QFileDevice::ReadOther,
              QFileDevice::Permissions());
    for (const char* file : {"systeminfo.log", "ostrivane_global.xml", "level_normal.xml", "level_game.xml"})
        EXPECT_TRUE(QFile::exists(resources + '/' + file)) << file;
}

// The tray menu's Exit leaves through the normal shut-down: the settings are saved, the quit
// command runs and the program ends with status 0 before the quit hook would.
TEST(Program, TheTrayExitSavesAndQuits) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString resources = home.path() + QStringLiteral("/resources");
    QProcess program;
    ASSERT_TRUE(runProgram(program, resources,
                           {QStringLiteral("OSTRIVANE_TEST_QUIT_AFTER_MS=60000"),
                            QStringLiteral("OSTRIVANE_TEST_EXIT_AFTER_MS=300")}));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray log = readFile(resources + QStringLiteral("/qt.log"));
    const qsizetype exit = log.indexOf("Button exit pressed");
    const qsizetype quit = log.indexOf("execCommand(QuitCmd)", exit);
    EXPECT_GT(exit, 0) << log.right(2000).constData();
    EXPECT_GT(quit, exit);
    EXPECT_GT(log.indexOf("------- PROGRAM END -------"), quit);
    EXPECT_EQ(log.indexOf("test hook: quitting"), -1);
}

TEST(Program, ASecondCopyEndsAtOnceWithoutTouchingTheLog) {
    QTemporaryDir home;
    const QString resources = home.path() + QStringLiteral("/resources/");
    QDir().mkpath(resources);
    QFile log(resources + QStringLiteral("qt.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("INFO - the first copy's lines\n");
    log.close();
    QLockFile held(resources + QStringLiteral(".ostrivane.lock"));
    ASSERT_TRUE(held.tryLock(0)); // as a running first copy holds it

    QProcess program;
    ASSERT_TRUE(runProgram(program, resources));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardOutput().contains("second application instance can not run"));
    EXPECT_EQ(readFile(resources + QStringLiteral("qt.log")), "INFO - the first copy's lines\n");
    EXPECT_FALSE(QFile::exists(resources + QStringLiteral("ostrivane_global.xml")));
}

TEST(Program, ACrashLeavesAReportForTheNextStart) {
    QTemporaryDir home;
    const QString resources = home.path() + QStringLiteral("/resources/");
    const QString tmp = home.path() + QStringLiteral("/tmp");
    QDir().mkpath(tmp);

    QProcess crashing;
    ASSERT_TRUE(runProgram(crashing, resources,
                           {QStringLiteral("OSTRIVANE_TEST_QUIT_AFTER_MS=60000"),
                            QStringLiteral("OSTRIVANE_TEST_CRASH_AFTER_MS=200")},
                           tmp, {QStringLiteral("-password=s3cret"), QStringLiteral("-username=crashy")}));
    EXPECT_EQ(crashing.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(crashing.exitCode(), SIGSEGV);
    EXPECT_TRUE(readFile(resources + QStringLiteral(".crash_marker")).startsWith("crash 11"));

    QProcess next;
    ASSERT_TRUE(runProgram(next, resources, {}, tmp));
    EXPECT_EQ(next.exitCode(), 0);
    const QString folder = tmp + QStringLiteral("/ostrivane-") + QString::number(::getuid()) + '/';
    const std::vector<ZipEntry> report = readZip(folder + QStringLiteral("crashreport.zip"));
    std::vector<std::string> names;
    for (const ZipEntry& entry : report) {
        names.push_back(entry.name);
        if (entry.name == "ostrivane_global.xml") {
            EXPECT_NE(entry.content.find("<password></password>"), std::string::npos);
            EXPECT_NE(entry.content.find("<user_name>"), std::string::npos);
        }
        if (entry.name == "crashinfo.txt") {
            EXPECT_EQ(entry.content, "BreakpadAppVersion=20.2.39\nsignal=11\n");
        }
    }
    for (const char* expected :
         {"qt.log", "ostrivane_global.xml", "level_normal.xml", "systeminfo.log", "crashinfo.txt"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    EXPECT_EQ(std::find(names.begin(), names.end(), ".crash_marker"), names.end());
    EXPECT_EQ(zipEntryNames(folder + QStringLiteral("crashreport_onlylog.zip")),
              std::vector<std::string>{"qt.log"});
    EXPECT_EQ(readFile(resources + QStringLiteral("ostrivane_global.xml")).indexOf("<password></password>"),
              -1)
        << "the stored password stays on disk";
}

namespace {

// Starts the program with a quit hook far off and waits until its commander tree runs.
bool startAndWaitUntilRunning(QProcess& program, const QString& resources, const QStringList& arguments) {
    program.setProcessEnvironment(programEnvironment(resources, 120000));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(OSTRIVANE_PROGRAM), arguments);
    QByteArray output;
    while (program.waitForReadyRead(30000)) {
        output += program.readAll();
        if (output.contains("CommandTarget::initialize finished, GlobalCommander"))
            return true;
    }
    return false;
}

} // namespace

// However the run ends, the options give their values back: the quit hook, or SIGTERM and SIGINT
// through the ordinary shut-down.
TEST(Program, CommandLineOptionsLastOneRun) {
    const QStringList options = {QStringLiteral("-channel=studio"), QStringLiteral("-QUALITY=3"),
                                 QStringLiteral("-autogolive"),
                                 QStringLiteral("-disablenoaudiowarning=true")};
    for (const int signo : {0, SIGTERM, SIGINT}) {
        SCOPED_TRACE(signo ? strsignal(signo) : "quit hook");
        QTemporaryDir home;
        const QString resources = home.path() + QStringLiteral("/resources/");
        QProcess first;
        ASSERT_TRUE(runProgram(first, resources));
        const QByteArray before = readFile(resources + QStringLiteral("ostrivane_global.xml"));
        ASSERT_FALSE(before.isEmpty());

        QProcess program;
        if (signo == 0) {
            ASSERT_TRUE(runProgram(program, resources, {}, QString(), options));
        } else {
            ASSERT_TRUE(startAndWaitUntilRunning(program, resources, options));
            ASSERT_EQ(::kill(pid_t(program.processId()), signo), 0);
            ASSERT_TRUE(program.waitForFinished(60000));
            const QByteArray log = readFile(resources + QStringLiteral("qt.log"));
            const qsizetype received = log.lastIndexOf(QByteArray("QuitOnSignal:: signal ") +
                                                       QByteArray::number(signo) + " received, quitting");
            EXPECT_GT(received, 0);
            EXPECT_GT(log.lastIndexOf("------- PROGRAM END -------"), received);
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(readFile(resources + QStringLiteral("ostrivane_global.xml")), before);
    }
}

TEST(Program, ASecondTerminationSignalEndsAtOnce) {
    QTemporaryDir home;
    const QString resources = home.path() + QStringLiteral("/resources/");
    QProcess program;
    ASSERT_TRUE(startAndWaitUntilRunning(program, resources, {}));
    const pid_t pid = pid_t(program.processId());
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    // Either may be the second to be handled: the process dies of that one.
    EXPECT_TRUE(program.exitCode() == SIGTERM || program.exitCode() == SIGINT) << program.exitCode();
}

TEST(Program, ABoxThatEndsTheProgramLeavesThroughTheNormalShutDownAsAFailure) {
    QTemporaryDir home;
    const QString resources = home.path() + QStringLiteral("/resources/");
    QDir().mkpath(resources);
    const QString global = resources + QStringLiteral("ostrivane_global.xml");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources/ostrivane_global.xml"), global));
    const QDateTime old(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    {
        QFile file(global);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }

    QProcess program;
    ASSERT_TRUE(runProgram(program, resources,
                           {QStringLiteral("OSTRIVANE_TEST_QUIT_AFTER_MS=60000"),
                            QStringLiteral("OSTRIVANE_TEST_EXIT_BOX_AFTER_MS=200")}));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const QByteArray log = readFile(resources + QStringLiteral("qt.log"));
    const qsizetype answered = log.indexOf("test hook: the box answered 2");
    EXPECT_GT(answered, 0) << log.right(2000).constData();
    EXPECT_GT(log.indexOf("MessageBoxCommander:: the program ends after this message"), 0);
    EXPECT_GT(log.indexOf("------- PROGRAM END -------"), answered);
    EXPECT_EQ(log.indexOf("test hook: quitting"), -1);
    EXPECT_GT(QFileInfo(global).lastModified(), old) << "the settings were saved";
}
