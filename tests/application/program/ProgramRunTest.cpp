/*
 * Runs the built program as a child process on a throwaway resources folder and judges it from
 * outside, by exit status, standard error, qt.log and the files left behind. Environment variables
 * set for each run make the program quit, crash or overflow a stack after a delay, so no user is
 * needed. Runs that end by themselves go through runProgram; startAndWaitUntilRunning hands back a
 * live process for the test to signal or kill. The order of events is read from the log by
 * comparing offsets of lines, where an absent line counts as -1.
 */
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
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

// The program's environment: a private resources folder, no screen, and the test hook that
// ends the run after `quitAfterMs`.
QProcessEnvironment programEnvironment(const QString& resources, int quitAfterMs) {
    // Starting from the caller's environment keeps things such as library paths. The inserts below
    // replace variables of the same name, so a value exported in the shell that runs the tests
    // does not reach the program.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OSTRIVANE_RESOURCES"), resources);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The preferences window's web engine cannot start its sandbox as root (CI).
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
    env.insert(QStringLiteral("OSTRIVANE_TEST_QUIT_AFTER_MS"), QString::number(quitAfterMs));
    // No session bus: a desktop's keyring never receives the tests' passwords.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Removing the address alone would not be enough: D-Bus clients may fall back to the socket
    // named bus in this directory.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return env;
}

// Runs the real program to its end with the given resources folder; `hooks` are the test-build
// environment variables that end or crash the run.
bool runProgram(QProcess& program, const QString& resources, const QStringList& hooks = {},
                const QString& tmp = QString(), const QStringList& arguments = {}) {
    // 300 ms is only the default. The hooks go in after it, so OSTRIVANE_TEST_QUIT_AFTER_MS=60000
    // in the list replaces it. An empty `tmp` leaves the inherited TMPDIR alone.
    QProcessEnvironment env = programEnvironment(resources, 300);
    if (!tmp.isEmpty())
        env.insert(QStringLiteral("TMPDIR"), tmp);
    // Splits at the first '=' only, as the second section call runs to the end of the string.
    // ASAN_OPTIONS=use_sigaltstack=0:detect_leaks=0 gives the name ASAN_OPTIONS and the value
    // use_sigaltstack=0:detect_leaks=0.
    for (const QString& hook : hooks)
        env.insert(hook.section('=', 0, 0), hook.section('=', 1));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(OSTRIVANE_PROGRAM), arguments);
    // True means only that the process ended, and a crash counts as ending, so callers check
    // exitStatus and exitCode themselves. False is a failed start or a run still going after 60 s.
    // A quit hook put off to 60000 ms is as long as this wait, so such a run has to end some other
    // way.
    return program.waitForFinished(60000);
}

// A file that is missing or cannot be opened reads as empty, just like a file with nothing in it.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The resources folder is not made beforehand, so the run also shows that the program creates and
// fills it.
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
    // Each search gives the first occurrence. `start` must be above 0 because the INFO prefix
    // comes before it, and each later offset must exceed the one before, so a missing line fails
    // the chain just as a misplaced one does.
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
    // Masking with ReadOther leaves an empty set when other users may not read the log, and that
    // is what is compared.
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
    // The 60000 has to replace the 300 ms default, which would otherwise fall due at the same
    // moment as the exit hook and leave open which of the two ended the run. The missing "test
    // hook: quitting" line below confirms that it was the exit.
    ASSERT_TRUE(runProgram(program, resources,
                           {QStringLiteral("OSTRIVANE_TEST_QUIT_AFTER_MS=60000"),
                            QStringLiteral("OSTRIVANE_TEST_EXIT_AFTER_MS=300")}));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray log = readFile(resources + QStringLiteral("/qt.log"));
    const qsizetype exit = log.indexOf("Button exit pressed");
    // Searched from the exit line on, so a quit command logged earlier would not count.
    const qsizetype quit = log.indexOf("execCommand(QuitCmd)", exit);
    EXPECT_GT(exit, 0) << log.right(2000).constData();
    EXPECT_GT(quit, exit);
    EXPECT_GT(log.indexOf("------- PROGRAM END -------"), quit);
    EXPECT_EQ(log.indexOf("test hook: quitting"), -1);
}

// The test process plays the first copy by holding the lock and leaving a one-line log. The second
// start has to give up before it opens the log or saves settings: the log keeps its exact bytes
// and no settings file appears.
TEST(Program, ASecondCopyEndsAtOnceWithoutTouchingTheLog) {
    QTemporaryDir home;
    // The closing slash matters here: file names are appended straight to this string, and the
    // expected message quotes the folder in the same form.
    const QString resources = home.path() + QStringLiteral("/resources/");
    QDir().mkpath(resources);
    QFile log(resources + QStringLiteral("qt.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("INFO - the first copy's lines\n");
    log.close();
    // The destructor releases the lock, so `held` must live until the run below has ended. The
    // zero timeout makes tryLock fail at once instead of waiting.
    QLockFile held(resources + QStringLiteral(".ostrivane.lock"));
    ASSERT_TRUE(held.tryLock(0)); // as a running first copy holds it

    QProcess program;
    ASSERT_TRUE(runProgram(program, resources));
    // The holder does not answer (it is no copy of the program): the second says so and fails.
    EXPECT_EQ(program.exitCode(), 1);
    const QByteArray errors = program.readAllStandardError();
    EXPECT_TRUE(errors.contains("another copy is running with the resources folder " +
                                QFile::encodeName(resources) +
                                "; its window could not be brought to the front: it does not listen at"))
        << errors.constData();
    EXPECT_EQ(readFile(resources + QStringLiteral("qt.log")), "INFO - the first copy's lines\n");
    EXPECT_FALSE(QFile::exists(resources + QStringLiteral("ostrivane_global.xml")));
}

namespace {

// Runs the program until a hook crashes it (it must die of SIGSEGV and leave its marker), starts
// it again and answers the crash report that start made in the private temporary folder.
std::vector<ZipEntry> crashAndStartAgain(const QString& home, const QStringList& hooks,
                                         const QStringList& arguments = {}) {
    const QString resources = home + QStringLiteral("/resources/");
    const QString tmp = home + QStringLiteral("/tmp");
    QDir().mkpath(tmp);
    QProcess crashing;
    // These checks are EXPECT and not ASSERT because a fatal gtest assertion can only stand in a
    // function that returns void. After a failed step the function therefore goes on and still
    // reads the archive.
    EXPECT_TRUE(runProgram(crashing, resources,
                           QStringList{QStringLiteral("OSTRIVANE_TEST_QUIT_AFTER_MS=60000")} + hooks, tmp,
                           arguments));
    EXPECT_EQ(crashing.exitStatus(), QProcess::CrashExit);
    // For a child killed by a signal, QProcess on Unix gives the signal number as the exit code.
    // SIGSEGV is 11, the number the marker file carries too.
    EXPECT_EQ(crashing.exitCode(), SIGSEGV);
    EXPECT_TRUE(readFile(resources + QStringLiteral(".crash_marker")).startsWith("crash 11"));

    // Both runs share the resources folder and TMPDIR, which is how the second finds what the
    // first left. It gets no crash hook, so the 300 ms default ends it with status 0.
    QProcess next;
    EXPECT_TRUE(runProgram(next, resources, {}, tmp));
    EXPECT_EQ(next.exitCode(), 0);
    // The folder name carries the numeric user id: for user 1000 the path is
    // tmp/ostrivane-1000/crashreport.zip.
    return readZip(tmp + QStringLiteral("/ostrivane-") + QString::number(::getuid()) +
                   QStringLiteral("/crashreport.zip"));
}

} // namespace

// The sign-in options give the settings file something to blank. The copy in the report must have
// an empty password element, while the file in the resources folder must not.
TEST(Program, ACrashLeavesAReportForTheNextStart) {
    QTemporaryDir home;
    const QString resources = home.path() + QStringLiteral("/resources/");
    const QString folder =
        home.path() + QStringLiteral("/tmp/ostrivane-") + QString::number(::getuid()) + '/';
    const std::vector<ZipEntry> report =
        crashAndStartAgain(home.path(), {QStringLiteral("OSTRIVANE_TEST_CRASH_AFTER_MS=200")},
                           {QStringLiteral("-password=s3cret"), QStringLiteral("-username=crashy")});
    std::vector<std::string> names;
    // The content checks run only for entries that are present. The names are collected so that
    // the loop after this one fails when an expected entry is missing.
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
    // The marker only triggers the report and must not be packed into it.
    EXPECT_EQ(std::find(names.begin(), names.end(), ".crash_marker"), names.end());
    // Comparing whole vectors also rejects extra entries, so this archive holds the log and
    // nothing else.
    EXPECT_EQ(zipEntryNames(folder + QStringLiteral("crashreport_onlylog.zip")),
              std::vector<std::string>{"qt.log"});
    EXPECT_EQ(readFile(resources + QStringLiteral("ostrivane_global.xml")).indexOf("<password></password>"),
              -1)
        << "the stored password stays on disk";
}

// A worker thread whose stack overflows still leaves the crash marker, and the next start its
// report. The sanitizer's own signal stacks are turned off so that the program's are the ones used.
TEST(Program, AStackOverflowOnAWorkerLeavesAReport) {
    QTemporaryDir home;
    // A signal handler cannot run on the stack that has just overflowed, so the thread needs an
    // alternate signal stack, and this case depends on that. ASAN_OPTIONS is replaced as a whole
    // in the child, which is why both settings stand in one value.
    const std::vector<ZipEntry> report =
        crashAndStartAgain(home.path(), {QStringLiteral("OSTRIVANE_TEST_OVERFLOW_WORKER_AFTER_MS=200"),
                                         QStringLiteral("ASAN_OPTIONS=use_sigaltstack=0:detect_leaks=0")});
    EXPECT_TRUE(std::any_of(report.begin(), report.end(),
                            [](const ZipEntry& entry) { return entry.name == "crashinfo.txt"; }));
}

// A resources folder the program cannot use, or a lock it cannot take, ends the start with a
// failure status and the reason on standard error; nothing is written anywhere else, and the
// reason is never taken for a second copy.
TEST(Program, AnUnusableResourcesFolderIsRefused) {
    // `make` gets a path that does not exist yet and puts the obstacle there; `reason` is a
    // fragment of the message expected on standard error.
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> make;
        const char* reason;
    };
    // The link points at the folder's name with "-gone" added, which nothing creates. The lock
    // case puts a folder where the lock file belongs, so the lock fails although the resources
    // folder itself can be used.
    const std::vector<Case> cases = {
        {"a file",
         [](const QString& folder) {
             QFile file(folder);
             (void)file.open(QIODevice::WriteOnly);
         },
         "is a file, not a folder"},
        {"a dangling link",
         [](const QString& folder) { QFile::link(folder + QStringLiteral("-gone"), folder); },
         "is a link to something that does not exist"},
        {"another user's",
         [](const QString& folder) {
             // Changing the owner needs root. Without it the folder stays the caller's own and
             // would be accepted, so the loop below leaves this case out.
             QDir().mkpath(folder);
             if (::geteuid() == 0)
                 (void)::chown(QFile::encodeName(folder).constData(), 65534, 65534);
         },
         "belongs to another user"},
        {"a lock that cannot be made",
         [](const QString& folder) { QDir().mkpath(folder + QStringLiteral("/.ostrivane.lock")); },
         "cannot be created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is picked out by its name, so renaming it in the table means changing this
        // string as well.
        if (std::strcmp(c.name, "another user's") == 0 && ::geteuid() != 0)
            continue; // only root can give a folder away
        // A new home for each case keeps the leftovers of one obstacle out of the listing for the
        // next.
        QTemporaryDir home;
        const QString resources = home.path() + QStringLiteral("/resources");
        c.make(resources);
        QProcess program;
        // Running inside the temporary home means that a file written to a relative path would
        // show up in the listing below.
        program.setWorkingDirectory(home.path());
        ASSERT_TRUE(runProgram(program, resources));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        const QByteArray errors = program.readAllStandardError();
        EXPECT_TRUE(errors.contains(c.reason)) << errors.constData();
        EXPECT_FALSE(program.readAllStandardOutput().contains("second application instance"));
        // Hidden brings in dot files, and System brings in dangling links, which QDir otherwise
        // leaves out. Without System the link case would give an empty list instead of
        // "resources".
        const QStringList written =
            QDir(home.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(written, QStringList{QStringLiteral("resources")}) << written.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(resources + QStringLiteral("/ostrivane_global.xml")));
    }
}

namespace {

// Starts the program with a quit hook far off and waits until its commander tree runs.
bool startAndWaitUntilRunning(QProcess& program, const QString& resources, const QStringList& arguments) {
    // The 120 s hook lies beyond the waits in the tests that use this, so it does not end the run
    // before the test does.
    program.setProcessEnvironment(programEnvironment(resources, 120000));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(OSTRIVANE_PROGRAM), arguments);
    QByteArray output;
    // The output is gathered up because the awaited line may be split over two reads. The 30 s
    // limits one silence, not the whole start. The loop also ends when the process exits, and the
    // result is then false.
    while (program.waitForReadyRead(30000)) {
        output += program.readAll();
        if (output.contains("CommandTarget::initialize finished, GlobalCommander"))
            return true;
    }
    return false;
}

} // namespace

// A second copy asks the running one to come to the front, and ends with a failure status and the
// reason on standard error; the first goes on.
TEST(Program, ASecondCopyBringsTheFirstToTheFront) {
    QTemporaryDir home;
    const QString resources = home.path() + QStringLiteral("/resources/");
    QProcess first;
    // Set up as in startAndWaitUntilRunning, but waiting for another line: the one that says this
    // copy now takes requests. A second copy started sooner might find nobody listening.
    first.setProcessEnvironment(programEnvironment(resources, 120000));
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(OSTRIVANE_PROGRAM));
    QByteArray output;
    while (!output.contains("a second copy brings this one to the front") && first.waitForReadyRead(30000))
        output += first.readAll();
    ASSERT_TRUE(output.contains("a second copy brings this one to the front"))
        << output.right(2000).constData();

    QProcess second;
    // If this run came up as a full copy, the default 300 ms hook would end it with status 0, so
    // the 1 shows that it gave way.
    ASSERT_TRUE(runProgram(second, resources));
    EXPECT_EQ(second.exitCode(), 1);
    const QByteArray errors = second.readAllStandardError();
    EXPECT_TRUE(errors.contains("ostrivane: another copy is running with the resources folder " +
                                QFile::encodeName(resources) + "; its window was brought to the front"))
        << errors.constData();
    EXPECT_TRUE(readFile(resources + QStringLiteral("qt.log"))
                    .contains("a second copy was started: this copy's window comes to the front"));
    EXPECT_EQ(first.state(), QProcess::Running);
    // On Unix this sends SIGTERM, which the program answers with its ordinary shut-down, hence
    // status 0. Waiting for the end also matters because the QProcess destructor kills a child
    // that is still running.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
}

// However the run ends, the options give their values back: the quit hook, or SIGTERM and SIGINT
// through the ordinary shut-down.
TEST(Program, CommandLineOptionsLastOneRun) {
    const QStringList options = {QStringLiteral("-channel=studio"), QStringLiteral("-QUALITY=3"),
                                 QStringLiteral("-autogolive"),
                                 QStringLiteral("-disablenoaudiowarning=true")};
    // 0 stands for the quit hook; no real signal has that number.
    for (const int signo : {0, SIGTERM, SIGINT}) {
        SCOPED_TRACE(signo ? strsignal(signo) : "quit hook");
        QTemporaryDir home;
        const QString resources = home.path() + QStringLiteral("/resources/");
        QProcess first;
        ASSERT_TRUE(runProgram(first, resources));
        // Taken after a run without options, so it holds what the program itself writes. The
        // settings must match it byte for byte once the run with options has ended.
        const QByteArray before = readFile(resources + QStringLiteral("ostrivane_global.xml"));
        ASSERT_FALSE(before.isEmpty());

        QProcess program;
        if (signo == 0) {
            ASSERT_TRUE(runProgram(program, resources, {}, QString(), options));
        } else {
            // The signal waits until the tree runs, because SIGTERM and SIGINT kill a process
            // outright while no handler is installed.
            ASSERT_TRUE(startAndWaitUntilRunning(program, resources, options));
            ASSERT_EQ(::kill(pid_t(program.processId()), signo), 0);
            ASSERT_TRUE(program.waitForFinished(60000));
            const QByteArray log = readFile(resources + QStringLiteral("qt.log"));
            const qsizetype received = log.lastIndexOf(QByteArray("QuitOnSignal:: signal ") +
                                                       QByteArray::number(signo) + " received, quitting");
            EXPECT_GT(received, 0);
            // If the log still holds the end line of the first run in this folder, that line lies
            // before the signal line and cannot satisfy this check.
            EXPECT_GT(log.lastIndexOf("------- PROGRAM END -------"), received);
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(readFile(resources + QStringLiteral("ostrivane_global.xml")), before);
    }
}

// A run killed while its options are in force never reaches its shut-down: the next start gives
// the replaced values back before anything reads them.
TEST(Program, CommandLineOptionsDoNotOutliveAKilledRun) {
    QTemporaryDir home;
    const QString resources = home.path() + QStringLiteral("/resources/");
    const QString global = resources + QStringLiteral("ostrivane_global.xml");
    QProcess first;
    ASSERT_TRUE(runProgram(first, resources));
    const QByteArray before = readFile(global);
    ASSERT_TRUE(before.contains("<settings_level>1</settings_level>")) << before.constData();

    QProcess killed;
    ASSERT_TRUE(startAndWaitUntilRunning(killed, resources,
                                         {QStringLiteral("-Quality=3"), QStringLiteral("-channel=x")}));
    // Shows that an option had reached the file on disk before the kill. Without this the final
    // comparison could pass with nothing to give back.
    ASSERT_TRUE(readFile(global).contains("<rtmp_quorvin_channel>x</rtmp_quorvin_channel>"));
    // SIGKILL cannot be caught, so no shut-down code runs and the replaced values stay in the
    // file.
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(60000));
    ASSERT_EQ(killed.exitCode(), SIGKILL);

    QProcess next;
    ASSERT_TRUE(runProgram(next, resources));
    EXPECT_EQ(next.exitCode(), 0);
    const QByteArray log = readFile(resources + QStringLiteral("qt.log"));
    // The count is of settings and not of options: the killed run had two options, and three
    // settings come back.
    const qsizetype givenBack = log.lastIndexOf("the 3 settings its options replaced are given back");
    EXPECT_GT(givenBack, 0);
    // The search starts at the give-back line, so a tree line logged by an earlier run in this
    // folder does not count.
    EXPECT_GT(log.indexOf("CommandTarget::initialize finished, GlobalCommander", givenBack), givenBack)
        << "given back before the settings are read";
    EXPECT_EQ(readFile(global), before);
    EXPECT_FALSE(QFile::exists(resources + QStringLiteral(".options_restore")));
}

// One signal alone leads to the ordinary shut-down with status 0. A second one that arrives
// meanwhile must kill the process by its default action, which QProcess reports as CrashExit with
// the signal number as exit code.
TEST(Program, ASecondTerminationSignalEndsAtOnce) {
    QTemporaryDir home;
    const QString resources = home.path() + QStringLiteral("/resources/");
    QProcess program;
    ASSERT_TRUE(startAndWaitUntilRunning(program, resources, {}));
    const pid_t pid = pid_t(program.processId());
    // Two different signals are sent because a pending standard signal is not queued twice: two
    // SIGINTs in quick succession could arrive as one.
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    // Either may be the second to be handled: the process dies of that one.
    EXPECT_TRUE(program.exitCode() == SIGTERM || program.exitCode() == SIGINT) << program.exitCode();
}

// A fatal message box is raised by a hook after 200 ms. The run must still save the settings and
// log its end, yet exit with 1 where the tray exit gives 0.
TEST(Program, ABoxThatEndsTheProgramLeavesThroughTheNormalShutDownAsAFailure) {
    QTemporaryDir home;
    const QString resources = home.path() + QStringLiteral("/resources/");
    // QFile::copy does not create the target folder, so it has to exist first.
    QDir().mkpath(resources);
    const QString global = resources + QStringLiteral("ostrivane_global.xml");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources/ostrivane_global.xml"), global));
    // With a date this far back, any save gives a later modification time, so the last check does
    // not depend on how finely the file system keeps time.
    const QDateTime old(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    {
        // setFileTime needs an open file, and the inner scope closes it again before the program
        // starts.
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
