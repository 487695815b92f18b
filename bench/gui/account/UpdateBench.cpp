// A 50 MB signed package through the Updater from the service stand-in (the package and its
// signature downloaded, the signature checked by gpgv, the installer started) against curl
// fetching both files and gpgv checking them directly, in the same run. Target: the Updater within
// 1.2x of the direct path's wall time. The signing key and the package are made here by gpg and
// dpkg-deb (uncompressed, so the payload's 50 MB travel as they are).

#include "BenchRun.h"

#include "gui/account/Updater.h"

#include "Control/CommandCatalogue.h"
#include "support/peers/ServiceStandIn.h"
#include "support/root/RecordingRoot.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// 52428800 bytes, a multiple of 4, so the generator's 32-bit words fill the payload exactly.
constexpr qsizetype kPayload = 50 * 1024 * 1024;

// Makes the missing parent folders first, which the package tree below relies on. A partial write
// counts as failure.
bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Runs a program to its end and is true only for exit code 0; one that cannot start or takes over
// five minutes gives false. With gnupgHome set, gpg works on that folder instead of the user's own
// keys.
bool run(const QString& program, const QStringList& arguments, const QString& gnupgHome = {}) {
    QProcess process;
    if (!gnupgHome.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GNUPGHOME"), gnupgHome);
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The key, the package and its signature, served by a stand-in as /vry/pkg.deb and /vry/pkg.deb.sig.
struct Setup {
    QTemporaryDir dir;
    ServiceStandIn site;
    QString keyring;
    // Stays false unless all steps of the constructor succeed; both rows check it before they use
    // the package.
    bool ok = false;

    Setup() {
        const QString home = dir.filePath(QStringLiteral("gnupg"));
        QDir().mkpath(home);
        // gpg warns about a home folder that others can open.
        QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Common to the gpg calls below: they run unattended, with no question at the terminal and
        // no pinentry window.
        const QStringList batch{QStringLiteral("--batch"),         QStringLiteral("--yes"),
                                QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
                                QStringLiteral("--passphrase"),    QString()};
        keyring = dir.filePath(QStringLiteral("keyring.gpg"));
        QByteArray payload(kPayload, Qt::Uninitialized);
        // A fixed seed gives the same payload in every run, and random bytes keep it from being
        // compressible.
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32*>(payload.data()), payload.size() / 4);
        const QString root = dir.filePath(QStringLiteral("pkg"));
        const QString deb = dir.filePath(QStringLiteral("pkg.deb"));
        // The order matters, as a step uses what earlier ones left: the export needs the key,
        // dpkg-deb needs the control file and the payload, and the signature needs the finished
        // package. The first failure stops the chain.
        ok =
            site.start() &&
            run(QStringLiteral("gpg"),
                batch + QStringList{QStringLiteral("--quick-gen-key"),
                                    QStringLiteral("Ostrivane Bench <bench@example.invalid>"),
                                    QStringLiteral("ed25519"), QStringLiteral("sign"),
                                    QStringLiteral("never")},
                home) &&
            run(QStringLiteral("gpg"),
                batch + QStringList{QStringLiteral("--output"), keyring, QStringLiteral("--export")}, home) &&
            writeFile(root + QStringLiteral("/DEBIAN/control"),
                      "Package: ostrivane-bench\nVersion: 20.2.40\nArchitecture: all\n"
                      "Maintainer: Bench <bench@example.invalid>\nDescription: bench package\n") &&
            writeFile(root + QStringLiteral("/usr/share/ostrivane-bench/payload"), payload) &&
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-Znone"), QStringLiteral("--build"),
                                             QStringLiteral("--root-owner-group"), root, deb}) &&
            run(QStringLiteral("gpg"),
                batch + QStringList{QStringLiteral("--detach-sign"), QStringLiteral("-o"),
                                    deb + QStringLiteral(".sig"), deb},
                home);
        const QString served = QString::fromStdString(site.folder()) + QStringLiteral("/vry/");
        QDir().mkpath(served);
        // QFile::copy does not overwrite, so a file already there under either name also leaves ok
        // false.
        ok = ok && QFile::copy(deb, served + QStringLiteral("pkg.deb")) &&
             QFile::copy(deb + QStringLiteral(".sig"), served + QStringLiteral("pkg.deb.sig"));
        if (!ok)
            std::fprintf(stderr, "the package could not be made (gpg, dpkg-deb) or served (%s)\n",
                         site.error().c_str());
        // gpg starts its agent in the background for this home folder; it is stopped here, also
        // after a failure, so that it does not outlive the temporary folder.
        QProcess::execute(QStringLiteral("gpgconf"), {QStringLiteral("--homedir"), home,
                                                      QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Answers every update box with Install, in place of the box commander.
class Owner : public CommandTarget {
public:
    explicit Owner(CommandTarget* parent) : CommandTarget(parent, "Owner") {}
    void ReceivePacket(Packet*, int) override {}
    void execCommand(Command* command) override {
        // The type check is what makes the cast valid. The answer is written before the command
        // goes on to the base class, which gets the other commands unchanged.
        if (command->type() == UpdateBoxCmd::kTypeId)
            static_cast<UpdateBoxCmd*>(command)->result = 0;
        CommandTarget::execCommand(command);
    }
};

// Times the path from evaluate() to the downloadFinished signal. One Updater serves all passes,
// and the folders it works in are made before the clock starts.
void BM_Update_Updater(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no package");
        return;
    }
    RecordingRoot root;
    root.setGlobal("update_keyring", s.keyring.toStdString());
    // /bin/true ignores its argument and exits with 0, so the run installs nothing on the machine.
    root.setGlobal("update_installer", "/bin/true %1");
    Owner owner(&root);
    root.addCommandTarget(&owner);
    QTemporaryDir work;
    Updater updater(&owner);
    updater.setDownloadFolder(work.filePath(QStringLiteral("tmp")));
    updater.setResourcesFolder(work.filePath(QStringLiteral("res")));
    QDir().mkpath(work.filePath(QStringLiteral("tmp")));
    QDir().mkpath(work.filePath(QStringLiteral("res")));
    // An empty action, because the process has to stay for the remaining passes and for the
    // summary.
    updater.setQuitAction([] {});
    updater.set_version("20.2.39");
    // Version1 repeats the version given to set_version above, and the address is the place where
    // Setup put the package.
    const QByteArray description =
        QByteArray::fromStdString("<update><force_update><Version1>20.2.39</Version1><URL>" +
                                  s.site.baseUrl() + "/vry/pkg.deb</URL></force_update></update>");
    for (auto _ : state) {
        int outcome = -1;
        QEventLoop loop;
        // The lambda writes to locals of this pass, so the connection is made anew in each pass
        // and cut before they go out of scope.
        const auto connection =
            QObject::connect(&updater, &Updater::downloadFinished, &loop, [&](int result) {
                outcome = result;
                loop.quit();
            });
        // If no signal comes within two minutes, the loop ends with outcome still at -1, and the
        // check below stops the row.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        updater.evaluate(description);
        loop.exec();
        QObject::disconnect(connection);
        if (outcome != Updater::Started) {
            state.SkipWithError("the update did not install");
            // A break and not a return, so that the owner is still removed from the root.
            break;
        }
    }
    root.removeCommandTarget(&owner);
}
BENCHMARK(BM_Update_Updater)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Update_CurlAndGpgv(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no package");
        return;
    }
    QTemporaryDir work;
    const std::string deb = work.filePath(QStringLiteral("pkg.deb")).toStdString();
    const std::string url = s.site.baseUrl() + "/vry/pkg.deb";
    // The steps are joined with &&, so a failed download or a bad signature gives a nonzero status
    // and stops the row. gpgv takes the signature first and the signed file after it. No installer
    // is started on this path.
    const std::string command = "curl -s -o " + deb + " " + url + " && curl -s -o " + deb + ".sig " + url +
                                ".sig && gpgv -q --keyring " + s.keyring.toStdString() + " " + deb + ".sig " +
                                deb + " 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl or gpgv failed");
            break;
        }
    }
}
BENCHMARK(BM_Update_CurlAndGpgv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The keys repeat the iteration count and the real-time suffix of the registrations above; if they
// differ, the lookup gives 0. With 600 ms against 500 ms the ratio is 1.20x, just at the target.
void printSummary(BenchTimes& times) {
    const double ours = times["BM_Update_Updater/iterations:3/real_time"];
    const double direct = times["BM_Update_CurlAndGpgv/iterations:3/real_time"];
    std::printf(
        "\n50 MB signed package: Updater %.0f ms, curl + gpgv %.0f ms, ratio %.2fx (target <= 1.2x)\n",
        ours, direct, direct > 0 ? ours / direct : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, printSummary);
}
