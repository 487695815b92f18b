// A 100 MB file from the service stand-in through FileDownloader, with progress on and off,
// against curl fetching the same address in the same run; and the cookie jar taking 10000 cookies
// over 1000 hosts with 1000-entry exception lists against a plain QNetworkCookieJar taking the
// same cookies. Targets: the download within 1.1x of curl's wall time and progress on within
// 1.03x of off; the jar within 1.3x of the plain one.

#include "BenchRun.h"

#include "gui/account/CookieJar.h"
#include "gui/account/FileDownloader.h"

#include "support/peers/ServiceStandIn.h"
#include "support/root/RecordingRoot.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// 104857600 bytes; both the address and the size check after a download use this constant, so they
// cannot drift apart.
constexpr qint64 kFileSize = 100 * 1024 * 1024;
const std::string kFilePath = "/files/big?size=" + std::to_string(kFileSize);

class Owner : public CommandTarget {
public:
    explicit Owner(CommandTarget* parent) : CommandTarget(parent, "Owner") {}
    void ReceivePacket(Packet*, int) override {}
};

// The row's argument is the progress switch. The clock runs from the request until
// downloadFinished arrives, with an event loop in between because the download is asynchronous.
void BM_Download_FileDownloader(benchmark::State& state) {
    ServiceStandIn* service = benchStandIn();
    QTemporaryDir folder;
    if (!service || !folder.isValid()) {
        state.SkipWithError("no stand-in or no temporary folder");
        return;
    }
    // Declared before the owner and the downloader, so it is destroyed after them. The owner is
    // taken off the root again at the end, while both still exist.
    RecordingRoot root;
    Owner owner(&root);
    root.addCommandTarget(&owner);
    FileDownloader downloader(&owner);
    downloader.setFolder(folder.path());
    downloader.SetUIoptions(state.range(0) != 0, QStringLiteral("Downloading"));
    const QString url = QString::fromStdString(service->baseUrl() + kFilePath);
    // One untimed download first, so that neither row pays the process's first transfer (the
    // network stack's start, the stand-in's first answer) alone.
    static bool warm = false;
    // The static flag makes this body run once in the process: the loop's step sets it, and the
    // row with the other argument finds it already true.
    for (; !warm; warm = true) {
        QEventLoop loop;
        QObject::connect(&downloader, &FileDownloader::downloadFinished, &loop, &QEventLoop::quit);
        downloader.Download(url, QStringLiteral("big.bin"));
        loop.exec();
    }
    for (auto _ : state) {
        QEventLoop loop;
        // Connected before the download starts, so that its end cannot be missed.
        QObject::connect(&downloader, &FileDownloader::downloadFinished, &loop, &QEventLoop::quit);
        // Ends the wait after two minutes if the signal does not come. The loop is the timer's
        // receiver, so a timer left from one pass cannot quit the loop of a later one.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        downloader.Download(url, QStringLiteral("big.bin"));
        loop.exec();
        // The size is checked as well, so a file cut short does not count as a fast download.
        if (downloader.failed() || QFileInfo(downloader.filePath()).size() != kFileSize) {
            state.SkipWithError("the download failed");
            // Leaves the loop rather than the function, so that the owner is still removed from
            // the root below.
            break;
        }
    }
    // Gives the table its throughput column; three passes count as 314572800 bytes.
    state.SetBytesProcessed(state.iterations() * kFileSize);
    root.removeCommandTarget(&owner);
}
// The argument, the fixed iteration count and real time all become part of the name, as in
// "/1/iterations:3/real_time". Changing one of them here means changing the keys in printSummary.
BENCHMARK(BM_Download_FileDownloader)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_Download_Curl(benchmark::State& state) {
    ServiceStandIn* service = benchStandIn();
    QTemporaryDir folder;
    if (!service || !folder.isValid()) {
        state.SkipWithError("no stand-in or no temporary folder");
        return;
    }
    // The address is in quotes because its question mark is a pattern character to the shell. The
    // measured time includes starting the shell and curl.
    const std::string command = "curl -s -o " + folder.filePath("big.bin").toStdString() + " '" +
                                service->baseUrl() + kFilePath + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed (install the Debian package curl)");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_Download_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 10000 cookies, ten for each of 1000 hosts.
struct CookieLoad {
    // Host 7, for example, gets c0 to c9 with the value "value7", all for host7.example and sent
    // from its own address. No expiry date is set, which makes them session cookies.
    CookieLoad() {
        for (int host = 0; host < 1000; ++host) {
            const QString name = QStringLiteral("host%1.example").arg(host);
            QList<QNetworkCookie> cookies;
            for (int i = 0; i < 10; ++i) {
                QNetworkCookie cookie(QByteArray("c") + QByteArray::number(i),
                                      QByteArray("value") + QByteArray::number(host));
                cookie.setDomain(name);
                cookie.setPath(QStringLiteral("/"));
                cookies.append(cookie);
            }
            perHost.emplace_back(QUrl(QStringLiteral("https://") + name + QStringLiteral("/")), cookies);
        }
        // Lists of other hosts, so every cookie is looked up and passes.
        for (int i = 0; i < 1000; ++i) {
            blocked << QStringLiteral("blocked%1.example").arg(i);
            allowed << QStringLiteral("allowed%1.example").arg(i);
            session << QStringLiteral("session%1.example").arg(i);
        }
    }
    std::vector<std::pair<QUrl, QList<QNetworkCookie>>> perHost;
    QStringList blocked, allowed, session;
};

const CookieLoad& cookieLoad() {
    // Built at the first call and then shared, so both jars take the same cookies in the same
    // order.
    static const CookieLoad load;
    return load;
}

// A template, so that both jars go through the same loop: 1000 calls with ten cookies in each.
template <typename Jar> void takeAll(benchmark::State& state, Jar& jar) {
    for (const auto& [url, cookies] : cookieLoad().perHost) {
        if (!jar.setCookiesFromUrl(cookies, url)) {
            state.SkipWithError("a cookie was refused");
            return;
        }
    }
}

void BM_Cookies_CookieJar(benchmark::State& state) {
    QTemporaryDir folder;
    const CookieLoad& load = cookieLoad();
    for (auto _ : state) {
        // Making the jar and filling its lists is kept out of the time; a fresh jar per pass means
        // no pass meets cookies of the one before.
        state.PauseTiming();
        auto jar = std::make_unique<CookieJar>(folder.path());
        jar->setAcceptPolicy(CookieJar::AcceptAlways);
        jar->setBlockedCookies(load.blocked);
        jar->setAllowedCookies(load.allowed);
        jar->setAllowForSessionCookies(load.session);
        state.ResumeTiming();
        takeAll(state, *jar);
        state.PauseTiming();
        // Destroyed by hand while the clock is stopped; left to the end of the scope, its
        // destructor would run after timing resumes.
        jar.reset();
        state.ResumeTiming();
    }
}
// Without UseRealTime the name gets no suffix, so printSummary looks this row up by its bare name.
BENCHMARK(BM_Cookies_CookieJar)->Unit(benchmark::kMillisecond);

// Pauses at the same points as the CookieJar row, so the ratio compares the taking of cookies
// alone.
void BM_Cookies_QNetworkCookieJar(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto jar = std::make_unique<QNetworkCookieJar>();
        state.ResumeTiming();
        takeAll(state, *jar);
        state.PauseTiming();
        jar.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Cookies_QNetworkCookieJar)->Unit(benchmark::kMillisecond);

// A missing row reads as 0, and a zero divisor prints 0. The curl target applies to the download
// with progress on: 220 ms against 200 ms gives 1.10x.
void printSummary(BenchTimes& times) {
    const double on = times["BM_Download_FileDownloader/1/iterations:3/real_time"];
    const double off = times["BM_Download_FileDownloader/0/iterations:3/real_time"];
    const double curl = times["BM_Download_Curl/iterations:3/real_time"];
    std::printf("100 MB: FileDownloader %.0f ms (progress on), %.0f ms (off), curl %.0f ms; "
                "on/curl %.2fx (target <= 1.1x), on/off %.3fx (target <= 1.03x)\n",
                on, off, curl, curl > 0 ? on / curl : 0.0, off > 0 ? on / off : 0.0);
    const double jar = times["BM_Cookies_CookieJar"], plain = times["BM_Cookies_QNetworkCookieJar"];
    std::printf(
        "10000 cookies: CookieJar %.1f ms, QNetworkCookieJar %.1f ms, ratio %.2fx (target <= 1.3x)\n",
        jar, plain, plain > 0 ? jar / plain : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, printSummary);
}
