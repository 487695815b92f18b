#include "gui/account/UpdateCommander.h"
#include "gui/account/UpdateTimer.h"
#include "gui/account/Updater.h"

#include "Control/CommandCatalogue.h"
#include "support/peers/ServiceStandIn.h"
#include "support/root/RecordingRoot.h"

#include "Control/LogCapture.h"
#include "Control/MsgHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Created on the first call and shared afterwards, so either suite may run first or alone.
// QCoreApplication keeps references to its arguments, which is why they are static too.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "gui_account_update_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Creates missing parent folders and replaces old content. The file is closed when the function
// returns, so readers then find all of it.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A file that is missing gives the same empty result as one without content; the checks on the
// installer's log rely on that.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the update box requests as scripted and records them, in place of the box commander.
class BoxAnswerer : public CommandTarget {
public:
    explicit BoxAnswerer(CommandTarget* parent) : CommandTarget(parent, "BoxAnswerer") {}
    void ReceivePacket(Packet*, int) override {}
    // The answer is written into the command itself, where the updater finds it after the call
    // returns.
    void execCommand(Command* command) override {
        if (command->type() == UpdateBoxCmd::kTypeId) {
            auto* box = static_cast<UpdateBoxCmd*>(command);
            suggests.push_back(box->suggest);
            messages.push_back(box->message.toStdString());
            versionTexts.push_back(box->versionText.toStdString());
            // A busy box leaves the result as the sender set it, which is how the updater learns
            // that nobody was asked.
            if (!busy)
                box->result = answer;
        }
        CommandTarget::execCommand(command);
    }
    // In the tests 0 accepts the update, 1 skips the version, 2 asks to be reminded, and 3 closes
    // the box, which ends the program on a forced update and counts as remind on a suggested one.
    int answer = 3;
    bool busy = false;
    // One entry for each box asked for: 0 for a forced update, 1 for a suggested one.
    std::vector<int> suggests;
    std::vector<std::string> messages;
    std::vector<std::string> versionTexts;
};

// A signing key, a second one, and a small signed package, made once for the whole program.
struct SignedPackage {
    // Holds keys, package and signatures, and is removed with the struct. The destructor's body
    // runs before that, so the agents are stopped while their homes still exist.
    QTemporaryDir dir;
    QString keyring;      // the trusted public key
    QByteArray deb;       // the package
    QByteArray signature; // by the trusted key
    QByteArray otherSignature;
    std::string error;

    // Runs gpg on a key store of its own, so the keys of the user running the tests stay out of
    // it. Batch mode and the empty passphrase keep it from prompting. On failure it returns false
    // and leaves the command and gpg's own message in "error".
    bool gpg(const QStringList& arguments, const QString& home, QByteArray* out = nullptr) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GNUPGHOME", home);
        process.setProcessEnvironment(env);
        process.start("gpg", QStringList{"--batch", "--yes", "--pinentry-mode", "loopback", "--passphrase", ""} + arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            error = "gpg " + arguments.join(' ').toStdString() + ": " + process.readAllStandardError().toStdString();
            return false;
        }
        if (out)
            *out = process.readAllStandardOutput();
        return true;
    }
    QByteArray sign(const QString& home, const QString& file) {
        // The home's name becomes part of the file name, giving test.deb.trusted.sig and
        // test.deb.other.sig, so the second signature does not overwrite the first.
        const QString sig = file + "." + QFileInfo(home).fileName() + ".sig";
        if (!gpg({"--detach-sign", "-o", sig, file}, home))
            return {};
        return readFile(sig);
    }
    // The order matters: both keys must exist before anything is signed, and the package must be
    // built before sign() can read it.
    bool make() {
        const QString trusted = dir.filePath("trusted");
        const QString other = dir.filePath("other");
        for (const QString& home : {trusted, other}) {
            QDir().mkpath(home);
            // Access for the owner alone, as gpg complains about a home that others can enter.
            QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        if (!gpg({"--quick-gen-key", "Ostrivane Test <test@example.invalid>", "ed25519", "sign", "never"}, trusted) ||
            !gpg({"--quick-gen-key", "Someone Else <else@example.invalid>", "ed25519", "sign", "never"}, other))
            return false;
        QByteArray key;
        // Just the first key is exported, so a signature by the second is well formed but does not
        // match the keyring.
        if (!gpg({"--export"}, trusted, &key))
            return false;
        keyring = dir.filePath("keyring.gpg");
        writeFile(keyring, key);
        const QString root = dir.filePath("pkg");
        writeFile(root + "/DEBIAN/control", "Package: ostrivane-test\nVersion: 20.2.40\nArchitecture: all\n"
                                             "Maintainer: Test <test@example.invalid>\nDescription: test package\n");
        writeFile(root + "/usr/share/ostrivane-test/payload", QByteArray(300000, 'p'));
        QProcess build;
        // Gives the packed files to root without the build having to run as root.
        build.start("dpkg-deb", {"--build", "--root-owner-group", root, dir.filePath("test.deb")});
        if (!build.waitForFinished(60000) || build.exitCode() != 0) {
            error = "dpkg-deb: " + build.readAllStandardError().toStdString();
            return false;
        }
        deb = readFile(dir.filePath("test.deb"));
        signature = sign(trusted, dir.filePath("test.deb"));
        otherSignature = sign(other, dir.filePath("test.deb"));
        // sign() reports failure by an empty result, so all three contents have to be present.
        return !deb.isEmpty() && !signature.isEmpty() && !otherSignature.isEmpty();
    }
    // gpg starts an agent for each home, which would go on running after the tests if it were not
    // told to stop.
    ~SignedPackage() {
        for (const char* home : {"trusted", "other"}) {
            QProcess kill;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("GNUPGHOME", dir.filePath(home));
            kill.setProcessEnvironment(env);
            kill.start("gpgconf", {"--kill", "gpg-agent"});
            kill.waitForFinished(10000);
        }
    }
};

// The first argument is raw XML, such as "<Version1>20.2.39</Version1>", the second a bare
// version; an empty one leaves the Version element out. Both sections are present either way. No
// test answers a box made from this text with 0, so the package addresses are not downloaded from.
std::string description(const std::string& forced, const std::string& suggested) {
    return "<?xml version=\"1.0\"?><update><force_update>" + forced +
           "<Messagetext>Must update</Messagetext><URL>https://127.0.0.1:9/f.deb</URL></force_update>"
           "<suggest_update>" +
           (suggested.empty() ? std::string() : "<Version>" + suggested + "</Version>") +
           "<Messagetext>May update</Messagetext><URL>https://127.0.0.1:9/s.deb</URL></suggest_update></update>";
}

// The version in use is 20.2.39, and the descriptions in the tests are written around it: the same
// number in a forced list hits, and 20.2.40 is the next one to suggest.
class UpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        application();
        s_standIn = std::make_unique<ServiceStandIn>();
        ASSERT_TRUE(s_standIn->start()) << s_standIn->error();
    }
    static void TearDownTestSuite() { s_standIn.reset(); }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        root.setGlobal("service_host", s_standIn->baseUrl());
        root.setGlobal("update_host", "");
        root.setGlobal("SkipUpdate", "");
        root.addCommandTarget(&boxes);
        // The root keeps the executed commands of these two types from here on; the install tests
        // read them back for the progress texts and the window masks.
        root.keepExecuted<ShowProgressCmd>();
        root.keepExecuted<ShowWindowsCmd>();
        makeUpdater();
    }
    void TearDown() override {
        // The updater was given the box answerer as its parent, so it goes before that one is
        // taken out of the root.
        updater.reset();
        root.removeCommandTarget(&boxes);
    }
    // Also called within the tables, since an updater remembers what it has already suggested or
    // failed to install; a fresh one keeps the rows independent of each other.
    void makeUpdater() {
        updater = std::make_unique<Updater>(&boxes);
        updater->setDownloadFolder(m_dir.filePath("tmp"));
        updater->setResourcesFolder(m_dir.filePath("res"));
        QDir().mkpath(m_dir.filePath("tmp"));
        QDir().mkpath(m_dir.filePath("res"));
        // Counts the request to quit; really quitting would end the test program.
        updater->setQuitAction([this] { ++quits; });
        updater->set_version("20.2.39");
    }
    QString served(const std::string& name) const {
        return QString::fromStdString(s_standIn->folder() + "/vry/" + name);
    }
    // Runs one check against the stand-in and waits for its end.
    bool check() {
        QSignalSpy finished(updater.get(), &Updater::checkFinished);
        updater->check_update();
        if (finished.isEmpty() && !finished.wait(20000))
            return false;
        return finished.first().first().toBool();
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const MessageBoxCmd& box : root.postedOf<MessageBoxCmd>())
            texts.push_back(box.title.toStdString() + ": " + box.text.toStdString());
        return texts;
    }

    static std::unique_ptr<ServiceStandIn> s_standIn;
    QTemporaryDir m_dir;
    RecordingRoot root;
    BoxAnswerer boxes{&root};
    std::unique_ptr<Updater> updater;
    int quits = 0;
};

std::unique_ptr<ServiceStandIn> UpdaterTest::s_standIn;

TEST(UpdaterVersions, ComparesNumbersPartByPart) {
    struct Row {
        const char* a;
        const char* b;
        bool newer;
    } rows[] = {
        {"20.2.40", "20.2.39", true}, {"20.2.39", "20.2.39", false}, {"20.10.0", "20.9.9", true},
        {"20.3.0", "20.10.0", false}, {"", "20.2.39", false},       {"20.2.39", "", false},
        {"20.3", "20", true},         {"21", "20.2.39", true},      {"20.2.39", "20.2.39.0", false},
        {"20.2.39.1", "20.2.39", true}, {"20.2.", "20.2.1", false}, {"x.2", "0.1", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Updater::compareVersions(row.a, row.b), row.newer) << row.a << " against " << row.b;
    }
}

TEST_F(UpdaterTest, TheDescriptionDecidesWhichBoxComesUp) {
    // The forced versions are numbered from Version1 and read until a number is missing, so a
    // Version3 without a Version2 is not seen. They are compared as exact text, blanks included,
    // and a hit hides the suggestion. The suggested version must be above ours and differ from the
    // one stored as skipped.
    struct Row {
        const char* name;
        std::string xml;
        std::string skip;
        int answer;
        std::vector<int> boxes; // the suggest values of the boxes asked for
        // 1 where a forced box was closed without updating, 0 otherwise: refusing a suggestion
        // leaves the program running.
        int quits;
        std::string skipAfter;
    } rows[] = {
        {"forced second in the list", description("<Version1>20.2.38</Version1><Version2>20.2.39</Version2>", ""), "",
         3, {0}, 1, ""},
        {"a gap ends the list", description("<Version1>20.2.38</Version1><Version3>20.2.39</Version3>", ""), "", 3, {},
         0, ""},
        {"blanks do not match", description("<Version1> 20.2.39</Version1>", ""), "", 3, {}, 0, ""},
        {"suggested equal to ours", description("", "20.2.39"), "", 3, {}, 0, ""},
        {"suggested but skipped", description("", "20.2.40"), "20.2.40", 3, {}, 0, "20.2.40"},
        {"suggested, another skipped", description("", "20.2.40"), "20.2.39", 2, {1}, 0, "20.2.39"},
        {"skip stores the version", description("", "20.2.40"), "", 1, {1}, 0, "20.2.40"},
        {"remind stores nothing", description("", "20.2.40"), "", 2, {1}, 0, ""},
        {"closed counts as remind", description("", "20.2.40"), "", 3, {1}, 0, ""},
        {"forced and suggested: forced alone", description("<Version1>20.2.39</Version1>", "20.2.41"), "", 3, {0}, 1,
         ""},
        {"empty", "", "", 3, {}, 0, ""},
        {"not XML", "this is <not xml", "", 3, {}, 0, ""},
        {"without update", "<other><suggest_update><Version>30</Version></suggest_update></other>", "", 3, {}, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without a new updater, the first suggestion in the table would keep the later ones from
        // showing.
        makeUpdater();
        quits = 0;
        boxes.suggests.clear();
        boxes.answer = row.answer;
        root.setGlobal("SkipUpdate", row.skip);
        updater->evaluate(QByteArray::fromStdString(row.xml));
        EXPECT_EQ(boxes.suggests, row.boxes);
        EXPECT_EQ(quits, row.quits);
        EXPECT_EQ(root.settings().GetGlobal()->GetItemContent("SkipUpdate"), row.skipAfter);
    }
    // The last row that showed a box supplies this text, as the texts are not cleared between
    // rows.
    EXPECT_EQ(boxes.versionTexts.back(), "Your current version is 20.2.39");
}

TEST_F(UpdaterTest, ASuggestionComesOncePerRunAndABusyForcedBoxIsAskedAgain) {
    boxes.answer = 2;
    // Suggests the version already in use, so no box appears, yet this uses up the run's one
    // suggestion: 20.2.50 on the next line is newer and brings no box either.
    updater->evaluate(QByteArray::fromStdString(description("", "20.2.39")));
    updater->evaluate(QByteArray::fromStdString(description("", "20.2.50")));
    EXPECT_TRUE(boxes.suggests.empty());

    // An unanswered forced box must neither quit nor count as asked. Once the box is free, the
    // same description brings it up again, hence the two zeros below.
    boxes.busy = true;
    updater->evaluate(QByteArray::fromStdString(description("<Version1>20.2.39</Version1>", "")));
    EXPECT_EQ(quits, 0);
    boxes.busy = false;
    boxes.answer = 3;
    updater->evaluate(QByteArray::fromStdString(description("<Version1>20.2.39</Version1>", "")));
    EXPECT_EQ(boxes.suggests, (std::vector<int>{0, 0}));
    EXPECT_EQ(quits, 1);
}

TEST_F(UpdaterTest, AChecksKeepsTheCopyOnlyOfADescriptionThatArrivedAndParsed) {
    const QString copy = m_dir.filePath("res/ostrivane_updates_mac.xml");
    boxes.answer = 2;
    writeFile(served("ostrivane_updates_mac.xml"), QByteArray::fromStdString(description("", "20.2.40")));
    EXPECT_TRUE(check());
    EXPECT_EQ(boxes.suggests, (std::vector<int>{1}));
    EXPECT_EQ(readFile(copy), QByteArray::fromStdString(description("", "20.2.40")));
    // The copy must not be readable by group or others.
    EXPECT_EQ(QFile::permissions(copy) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // Three checks that fail, each of which must leave the copy from the successful check
    // untouched. The large one is valid XML followed by 1,048,576 blanks, so its size alone is
    // what rules it out.
    struct Row {
        const char* name;
        QByteArray body;
        bool present;
    } rows[] = {
        {"not XML", "<<<", true},
        {"over 1 MiB", QByteArray::fromStdString(description("", "20.2.41")) + QByteArray(1 << 20, ' '), true},
        {"missing", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removed before each row, so that "missing" does not find the file of the row before.
        QFile::remove(served("ostrivane_updates_mac.xml"));
        if (row.present)
            writeFile(served("ostrivane_updates_mac.xml"), row.body);
        EXPECT_FALSE(check());
        EXPECT_EQ(readFile(copy), QByteArray::fromStdString(description("", "20.2.40")));
    }

    // A host that is neither https nor a loopback http host is not asked at all.
    root.setGlobal("update_host", "file:///etc");
    EXPECT_FALSE(check());
    // The address is loopback here, so the scheme is what gets it refused.
    root.setGlobal("update_host", "ftp://127.0.0.1");
    EXPECT_FALSE(check());
}

class UpdateInstallTest : public UpdaterTest {
protected:
    static void SetUpTestSuite() {
        UpdaterTest::SetUpTestSuite();
        s_package = std::make_unique<SignedPackage>();
        ASSERT_TRUE(s_package->make()) << s_package->error;
    }
    static void TearDownTestSuite() {
        s_package.reset();
        UpdaterTest::TearDownTestSuite();
    }
    void SetUp() override {
        UpdaterTest::SetUp();
        root.setGlobal("update_keyring", s_package->keyring.toStdString());
        m_installerLog = m_dir.filePath("installer.log");
        const QString script = m_dir.filePath("installer.sh");
        // The script writes its arguments, one to a line, under a temporary name and then renames
        // the file. A test that polls for the log therefore finds it complete or not at all.
        writeFile(script, ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + m_installerLog + ".part'\nmv '" + m_installerLog +
                           ".part' '" + m_installerLog + "'\n")
                              .toUtf8());
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The place marked %1 receives the path of the downloaded package.
        root.setGlobal("update_installer", (script + " --package %1").toStdString());
        writeFile(served("pkg.deb"), s_package->deb);
        writeFile(served("pkg.deb.sig"), s_package->signature);
    }
    // Offers the package at that path as a suggested update, installs it and waits for the outcome.
    int install(const std::string& path, bool forced = false) {
        boxes.answer = 0;
        const std::string url = s_standIn->baseUrl() + path;
        const std::string section = "<URL>" + url + "</URL>";
        std::string xml = forced ? "<update><force_update><Version1>20.2.39</Version1>" + section +
                                       "</force_update></update>"
                                 : "<update><suggest_update><Version>20.2.40</Version>" + section +
                                       "</suggest_update></update>";
        // XML-escape the query's ampersands.
        for (size_t at = xml.find('&'); at != std::string::npos; at = xml.find('&', at + 5))
            xml.replace(at, 1, "&amp;");
        QSignalSpy finished(updater.get(), &Updater::downloadFinished);
        updater->evaluate(QByteArray::fromStdString(xml));
        if (finished.isEmpty() && !finished.wait(30000))
            return -1;
        return finished.first().first().toInt();
    }
    // The installer's arguments once it has written them; empty when it did not run.
    QStringList installerArguments(bool expectRun) {
        for (int i = 0; expectRun && i < 400 && !QFile::exists(m_installerLog); ++i)
            QThread::msleep(25);
        const QString text = QString::fromUtf8(readFile(m_installerLog));
        return text.isEmpty() ? QStringList() : text.trimmed().split('\n');
    }

    static std::unique_ptr<SignedPackage> s_package;
    QString m_installerLog;
};

std::unique_ptr<SignedPackage> UpdateInstallTest::s_package;

TEST_F(UpdateInstallTest, ASignedPackageIsInstalledAndTheProgramEnds) {
    EXPECT_EQ(install("/vry/pkg.deb"), Updater::Started);
    const QString package = QDir(m_dir.filePath("tmp")).absoluteFilePath("OstrivaneUpdateInstaller.deb");
    EXPECT_EQ(installerArguments(true), (QStringList{"--package", package}));
    // The downloaded file is still in place after the installer was started and equals the served
    // one byte for byte.
    EXPECT_EQ(readFile(package), s_package->deb);
    EXPECT_EQ(quits, 1);
    std::vector<std::string> texts;
    for (const ShowProgressCmd& progress : root.executed<ShowProgressCmd>())
        texts.push_back(progress.text.toStdString());
    // At least two entries, so that the first and the last text cannot be the same one.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "Downloading update: 0%");
    EXPECT_EQ(texts.back(), "Downloading update: 100%");
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(UpdateInstallTest, PackagesThatDoNotVerifyOrArriveWholeAreNotRun) {
    // FailedToStart stands for a package that arrived but did not verify, DownloadFailed for one
    // that did not arrive whole. Up to ten redirects are followed; the eleventh ends the download.
    struct Row {
        const char* name;
        std::string path;
        QByteArray signature; // served as pkg.deb.sig; empty: none
        int outcome;
        bool installs;
    } rows[] = {
        {"chunked", "/vry/pkg.deb?mode=chunked", s_package->signature, Updater::Started, true},
        {"redirect with a body", "/redirect-body?to=/vry/pkg.deb", s_package->signature, Updater::Started, true},
        {"unsigned", "/vry/pkg.deb", {}, Updater::FailedToStart, false},
        {"another key", "/vry/pkg.deb", s_package->otherSignature, Updater::FailedToStart, false},
        {"garbage signature", "/vry/pkg.deb", "not a signature", Updater::FailedToStart, false},
        {"length above the body", "/vry/pkg.deb?mode=short", s_package->signature, Updater::DownloadFailed, false},
        {"reset", "/vry/pkg.deb?mode=reset", s_package->signature, Updater::DownloadFailed, false},
        {"eleven redirects", "/hops/11?to=/vry/pkg.deb", s_package->signature, Updater::DownloadFailed, false},
        {"ten redirects", "/hops/10?to=/vry/pkg.deb", s_package->signature, Updater::Started, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        makeUpdater();
        quits = 0;
        root.clearRecords();
        // A log left by an earlier row would look like a run of the installer in this one.
        QFile::remove(m_installerLog);
        // Taken away in each row, so that "unsigned" really meets a package without a signature
        // beside it.
        QFile::remove(served("pkg.deb.sig"));
        if (!row.signature.isEmpty())
            writeFile(served("pkg.deb.sig"), row.signature);
        EXPECT_EQ(install(row.path), row.outcome);
        EXPECT_EQ(installerArguments(row.installs).isEmpty(), !row.installs);
        EXPECT_EQ(quits, row.installs ? 1 : 0);
        if (!row.installs) {
            ASSERT_FALSE(boxTexts().empty());
            // Just the last box is compared for all failures, since a failed download may show a
            // box about its cause first.
            EXPECT_EQ(boxTexts().back().rfind("Error update!: ", 0), 0u) << boxTexts().back();
            // A package that fails to verify brings this one box and no other.
            if (row.outcome == Updater::FailedToStart) {
                EXPECT_EQ(boxTexts(), std::vector<std::string>{"Error update!: Update failed to start."});
            }
            std::vector<int> masks;
            for (const ShowWindowsCmd& windows : root.executed<ShowWindowsCmd>())
                masks.push_back(windows.windows);
            EXPECT_EQ(masks, (std::vector<int>{0x01, 0x04}));
        }
    }
}

TEST_F(UpdateInstallTest, AFailedForcedUpdateEndsTheProgramAndForeignAddressesAreRefused) {
    // The program must not go on after a forced update whose download broke off, so it quits once,
    // and the first box names the network as the cause.
    EXPECT_EQ(install("/vry/pkg.deb?mode=reset", true), Updater::DownloadFailed);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(boxTexts().front().rfind("Autoupdate error: A network error ", 0), 0u);

    makeUpdater();
    quits = 0;
    boxes.answer = 0;
    QSignalSpy finished(updater.get(), &Updater::downloadFinished);
    updater->evaluate("<update><suggest_update><Version>20.2.40</Version><URL>file:///etc/passwd</URL>"
                      "</suggest_update></update>");
    // No waiting here: an address with a scheme that is not accepted is refused within evaluate()
    // itself, so the signal has already come.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().toInt(), Updater::FailedToStart);
    EXPECT_TRUE(installerArguments(false).isEmpty());
    EXPECT_EQ(boxTexts().back(), "Error update!: Update failed to start.");
}

TEST_F(UpdateInstallTest, AForcedUpdateWithoutAKeyringIsToldOnceAndTheProgramGoesOn) {
    root.setGlobal("update_keyring", m_dir.filePath("none.gpg").toStdString());
    const size_t requestsBefore = s_standIn->requests().size();
    EXPECT_EQ(install("/vry/pkg.deb", true), Updater::FailedToStart);
    // Unlike a broken download, a missing keyring does not end the program: it would fail the same
    // way at each start and the user could never get in.
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Error update!: Update failed to start."});
    std::vector<int> masks;
    for (const ShowWindowsCmd& windows : root.executed<ShowWindowsCmd>())
        masks.push_back(windows.windows);
    EXPECT_EQ(masks, (std::vector<int>{0x01, 0x04})) << "the main window comes back";
    EXPECT_EQ(s_standIn->requests().size(), requestsBefore) << "nothing is fetched that cannot be verified";

    // The next hourly check lists the version again: nobody is asked, nothing quits.
    const size_t asked = boxes.suggests.size();
    QSignalSpy finished(updater.get(), &Updater::downloadFinished);
    // Uses the same updater on purpose, since it is the one that has to remember the failure; a
    // call to makeUpdater() here would bring the box up again.
    updater->evaluate(QByteArray::fromStdString(description("<Version1>20.2.39</Version1>", "")));
    EXPECT_EQ(boxes.suggests.size(), asked);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(boxTexts().size(), 1u);
}

// An https server on loopback whose certificate nobody trusts.
class SelfSignedServer {
public:
    // Has openssl make a key and a certificate valid for one day, both in the given folder. The
    // key is stored without a passphrase, so Qt can load it unattended. Port 0 lets the system
    // choose a free one. Returns false as soon as a step fails.
    bool start(const QString& folder) {
        const QString key = folder + "/tls.key";
        const QString certificate = folder + "/tls.crt";
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-keyout", key, "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return false;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QFile keyFile(key);
        QFile certificateFile(certificate);
        if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
            return false;
        tls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
        tls.setLocalCertificate(QSslCertificate(&certificateFile));
        m_server.setSslConfiguration(tls);
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    // To be called after start(), as the port is not known before the server listens.
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(m_server.serverPort()) + path;
    }

private:
    QSslServer m_server;
};

TEST_F(UpdateInstallTest, ATlsFailureShowsTheSslBoxAndNothingRuns) {
    SelfSignedServer tls;
    ASSERT_TRUE(tls.start(m_dir.path())) << "install the Debian package openssl";
    // Two ways for TLS to fail: a certificate signed by itself, and a server that does not speak
    // TLS on its port. Both must lead to the same box.
    const struct {
        const char* name;
        std::string url;
    } rows[] = {
        {"certificate not trusted", tls.url("/vry/pkg.deb")},
        {"https to a plain http server", "https://127.0.0.1:" + std::to_string(s_standIn->port()) + "/vry/pkg.deb"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        makeUpdater();
        root.clearRecords();
        LogCapture log;
        boxes.answer = 0;
        QSignalSpy finished(updater.get(), &Updater::downloadFinished);
        updater->evaluate(QByteArray::fromStdString("<update><suggest_update><Version>20.2.40</Version><URL>" +
                                                    row.url + "</URL></suggest_update></update>"));
        // The failure may already have been reported during evaluate(), so the spy is looked at
        // before waiting.
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(20000));
        EXPECT_EQ(finished.first().first().toInt(), Updater::DownloadFailed);
        ASSERT_FALSE(boxTexts().empty());
        EXPECT_EQ(boxTexts().front(),
                  "Autoupdate error: An SSL network error has occured.\nWe will retry updating in an hour.");
        EXPECT_TRUE(installerArguments(false).isEmpty());
        // Flushes the log before the captured messages are read, so the line looked for is not
        // still pending.
        DebugLogFlush();
        const std::vector<std::string> lines = log.messages();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Updater::replySslErrors: A network error"), lines.end());
    }
}

TEST(UpdateSchedule, ChecksAtTheFirstTickAndEveryPeriodNeverWhileLive) {
    application();
    RecordingRoot root;
    root.setGlobal("service_host", "ftp://nowhere.invalid"); // a check asks nothing of the network
    root.setGlobal("update_host", "");
    UpdateCommander commander(&root, "UpdateCommander");
    root.addCommandTarget(&commander);
    // A check is due every 720 ticks. The test calls tick() itself, so thousands of ticks pass
    // without waiting for the timer.
    commander.setSchedule(3600000, 720);
    commander.initialize();

    StartUpdateCmd start;
    root.execCommand(&start);
    UpdateTimer* timer = commander.timer();
    ASSERT_NE(timer, nullptr);
    std::vector<unsigned> checks;
    StartBroadcastCmd live;
    StopBroadcastCmd stopped;
    // 2200 ticks cover three full periods, at 720, 1440 and 2160; the next check would be due at
    // 2880.
    for (unsigned tick = 0; tick < 2200; ++tick) {
        if (tick == 0)
            root.execCommand(&live);
        // The broadcast is over before tick 1, yet the check missed at tick 0 is not made up for;
        // the next one comes at 720.
        if (tick == 1)
            root.execCommand(&stopped);
        if (tick == 700) {
            root.execCommand(&start); // a second start moves nothing
            // A request to start a broadcast is not the start itself, so the check at tick 720
            // must still take place.
            StartBroadcastRequestCmd other;
            root.execCommand(&other);
        }
        // Comparing the counter around each tick gives the exact tick of a check, not just their
        // number.
        const int before = commander.checksStarted();
        timer->tick();
        if (commander.checksStarted() != before)
            checks.push_back(tick);
    }
    EXPECT_EQ(commander.timer(), timer);
    EXPECT_EQ(checks, (std::vector<unsigned>{720, 1440, 2160}));

    // Without the broadcast at tick 0 the first tick checks.
    RecordingRoot root2;
    // A commander of its own, as the first one has already passed its first tick.
    UpdateCommander fresh(&root2, "UpdateCommander");
    root2.addCommandTarget(&fresh);
    fresh.setSchedule(3600000, 720);
    fresh.initialize();
    root2.execCommand(&start);
    fresh.timer()->tick();
    EXPECT_EQ(fresh.checksStarted(), 1);
    // Both commanders are destroyed before their roots, being declared later, so they are taken
    // out of them first.
    root.removeCommandTarget(&commander);
    root2.removeCommandTarget(&fresh);
}

} // namespace
