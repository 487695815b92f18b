/*
 * Fetches an XML description from the update host, decides whether a forced or a suggested version
 * applies, and on consent downloads a package with its signature, verifies it through gpgv and
 * starts an installer. check_update() sends the request, onCheckFinished() follows redirects and
 * hands the body to evaluate(), which asks the user by commands sent to the root.
 * DownloadAndRunNewVersion() opens the second phase: onDownloadFinished() runs for each transfer,
 * the package first and then the signature, and finishDownload() closes it with one outcome.
 * m_check and m_downloading keep a new check from starting over a running one.
 */
#include "gui/account/Updater.h"

#include "gui/account/RootAccess.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "platform/crash/PrivateFolder.h"
#include "settings/QuorvinSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <vector>

using account::executeAtTop;
using account::globalSettings;
using account::kMainWindow;
using account::kWaitingWindow;
using account::postMessageBox;
using account::translated;

namespace {

// Empty parts are kept: "1..2" gives "1", "" and "2", and "1.2." ends with an empty part, which
// compareVersions() looks for. An empty text gives one empty part.
std::vector<std::string> splitAtDots(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return parts;
        start = dot + 1;
    }
}

// Reads the leading digits only: "12b" counts as 12 and "beta" as 0. A number out of range is
// clamped to the limits of the type.
long long partNumber(const std::string& part) {
    return std::strtoll(part.c_str(), nullptr, 10);
}

// Strips spaces at both ends but no tabs or line breaks. For " ab " the first kept index is 1 and
// the last 2, so two characters are copied.
std::string trimSpaces(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

Updater::Updater(CommandTarget* owner, QObject* parent) : QObject(parent), m_owner(owner) {
    // Redirects come back to this class instead of being followed by Qt, so each target passes
    // isAllowedUrl() and counts against kMaxRedirects.
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_download.setManualRedirects(true);
    connect(&m_download, &DownloadToFile::failedWith, this, &Updater::onDownloadFailure);
    connect(&m_download, &DownloadToFile::progress, this, &Updater::onDownloadProgress);
    connect(&m_download, &DownloadToFile::finished, this, &Updater::onDownloadFinished);
    // The program's quit, so every wait for the GUI thread ends with it, then the loop's end.
    m_quit = [this] {
        // The zero timer puts the quit off to a later pass of the event loop, so the method that
        // asked for it can still emit its signal. With this object as context, the call is dropped
        // once the updater is gone.
        QTimer::singleShot(0, this, [this] {
            QuitCmd quit;
            executeAtTop(m_owner, quit);
            QCoreApplication::exit(0);
        });
    };
}

Updater::~Updater() {
    m_download.disconnect(this);
    if (m_check) {
        // abort() emits finished(), so the reply is disconnected first to keep that signal out of
        // an object being destroyed.
        m_check->disconnect(this);
        m_check->abort();
        m_check->deleteLater();
    }
}

void Updater::set_version(const std::string& version) {
    m_version = version;
    DebugLog("Updater::set_version: program version: %s", version.c_str());
}

// True only when a is strictly newer than b. Parts are compared as numbers from the left and the
// first unequal pair decides: "1.10" beats "1.9" because 10 > 9. A missing part counts as 0, so
// "2.0" and "2" are equal and give false, as does an empty version on either side.
bool Updater::compareVersions(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    const std::vector<std::string> left = splitAtDots(a);
    const std::vector<std::string> right = splitAtDots(b);
    const size_t count = std::max(left.size(), right.size());
    for (size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        const bool leftHas = i < left.size();
        const bool rightHas = i < right.size();
        // A part that is there but empty ends the comparison on the last pair.
        if (last && ((leftHas && left[i].empty()) || (rightHas && right[i].empty())))
            return false;
        const long long l = leftHas ? partNumber(left[i]) : 0;
        const long long r = rightHas ? partNumber(right[i]) : 0;
        if (l != r || last)
            return l > r;
    }
    return false;
}

// Gives the value of the element's first child node only. A missing element, one without content
// and one that starts with a nested element all give an empty string, which the callers treat as
// absent.
std::string Updater::getText(const std::string& path, const pugi::xml_document& document) {
    const pugi::xml_node element = document.first_element_by_path(path.c_str(), '/');
    if (!element)
        return {};
    const pugi::xml_node child = element.first_child();
    if (!child || child.type() == pugi::node_element)
        return {};
    return child.value();
}

bool Updater::isAllowedUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https")
        return true;
    if (scheme != "http")
        return false;
    const QString host = url.host().toLower();
    // A host name other than localhost makes a null QHostAddress, which is not a loopback one, so
    // plain http passes only for this machine.
    return host == "localhost" || QHostAddress(host).isLoopback();
}

QString Updater::downloadFolder() const {
    return m_downloadFolder.isEmpty() ? QString::fromStdString(privateTemporaryFolder()) : m_downloadFolder;
}

// Empty when no folder was set and the owner has no root services; saveDescription() then writes
// nothing.
QString Updater::resourcesFolder() const {
    if (!m_resourcesFolder.isEmpty())
        return m_resourcesFolder;
    RootServices* services = RootServices::of(m_owner);
    return services ? QString::fromStdString(services->logsPath()) : QString();
}

void Updater::check_update() {
    // The two skips below return without checkFinished; a refused address does emit it, with
    // false.
    if (m_downloading) {
        DebugLog("Updater::check_update: a package download runs; this check is skipped");
        return;
    }
    if (m_check) {
        DebugLog("Updater::check_update: the previous check still runs; this one is skipped");
        return;
    }
    const QUrl url(QString::fromStdString(account::serviceEndpoints(m_owner).updateHost) + kDescriptionPath);
    DebugLog("Updater::check_update: start check update %s", url.toString().toUtf8().constData());
    if (!isAllowedUrl(url)) {
        DebugLog("Updater::check_update: the update host is neither https nor a loopback http host");
        emit checkFinished(false);
        return;
    }
    startCheck(url, 0);
}

// Starts one request of a check; hop is the number of redirects already followed. The body and the
// size flag are reset each time, so nothing of a redirect's own body reaches the final
// description.
void Updater::startCheck(const QUrl& url, int hop) {
    m_checkHops = hop;
    m_checkBody.clear();
    m_checkTooLarge = false;
    m_check = m_manager.get(QNetworkRequest(url));
    connect(m_check, &QNetworkReply::readyRead, this, [this] {
        if (!m_check)
            return;
        m_checkBody += m_check->readAll();
        if (m_checkBody.size() > kMaxDescriptionBytes && !m_checkTooLarge) {
            // The flag is set before abort() because abort() emits finished(), and
            // onCheckFinished() reads the flag to report the size. That slot also clears m_check,
            // so nothing here may use it after the call.
            m_checkTooLarge = true;
            m_check->abort();
        }
    });
    connect(m_check, &QNetworkReply::finished, this, &Updater::onCheckFinished);
}

void Updater::onCheckFinished() {
    QNetworkReply* reply = m_check;
    if (!reply)
        return;
    // Cleared first, so that a redirect can store its new reply here and the next check is not
    // refused. The old reply stays readable through the local pointer, since deleteLater() only
    // schedules its end.
    m_check = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    DebugLog("Updater::replyFinished: enter");
    if (!m_checkTooLarge)
        m_checkBody += reply->readAll();
    // The status is 0 when no HTTP answer came; that case falls through to the reply->error()
    // test.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = reply->rawHeader("Location");
    if (status >= 300 && status < 400 && !location.isEmpty()) {
        // Location may be relative, so it is resolved against the address that sent it. Hops start
        // at 0, so exactly kMaxRedirects redirects are followed and the next one ends the check.
        const QUrl next = reply->url().resolved(QUrl::fromEncoded(location));
        if (m_checkHops + 1 > kMaxRedirects || !isAllowedUrl(next)) {
            DebugLog("Updater::replyFinished: the description's redirect is not followed (%s)",
                     m_checkHops + 1 > kMaxRedirects ? "too many in a row" : "not an allowed address");
            emit checkFinished(false);
            return;
        }
        DebugLog("Updater::replyFinished: redirect to %s", next.toString().toUtf8().constData());
        startCheck(next, m_checkHops + 1);
        return;
    }
    if (m_checkTooLarge || reply->error() != QNetworkReply::NoError || status >= 400) {
        DebugLog("Updater::replyFinished: the check failed: %s",
                 m_checkTooLarge ? "the description is over 1 MiB" : reply->errorString().toUtf8().constData());
        emit checkFinished(false);
        return;
    }
    // evaluate() may sit in a modal box while the timer starts another check, which reuses
    // m_checkBody; the local copy keeps this description intact.
    const QByteArray body = m_checkBody;
    m_checkBody.clear();
    evaluate(body);
}

void Updater::saveDescription(const QByteArray& body) {
    const QString folder = resourcesFolder();
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(kDescriptionName);
    // QSaveFile writes to a temporary file and commit() puts it in place, so a failed step leaves
    // the earlier description as it was. The owner-only permissions are set before that, and the
    // chain stops at the first failure. A failure is only logged, and the check goes on.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !file.commit()) {
        DebugLog("Updater::replyFinished: failed to open and save file \"%s\"", path.toUtf8().constData());
    }
}

// Sends the request and returns once the command has been handled, which for a shown box means
// after the user's answer. The current version goes in as its second line.
int Updater::askBox(const std::string& message, int suggest) {
    UpdateBoxCmd box;
    box.message = QString::fromLatin1(message.c_str());
    box.versionText = translated(m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "Your current version is")) +
                      " " + QString::fromLatin1(m_version.c_str());
    box.suggest = suggest;
    // The preset value survives when the box commander drops the request, which is how evaluate()
    // tells a busy box from an answer.
    box.result = kNotShown;
    executeAtTop(m_owner, box);
    return box.result;
}

// Weighs the forced list first and the suggestion second. Each way out emits checkFinished: false
// only when the XML does not parse, true otherwise, whatever the user answered.
void Updater::evaluate(const QByteArray& description) {
    DebugLog("Updater::replyFinished: receive xml file");
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(description.constData(), size_t(description.size()), pugi::parse_default | pugi::parse_comments);
    if (!parsed) {
        DebugLog("Updater::replyFinished: the description does not parse: %s", parsed.description());
        emit checkFinished(false);
        return;
    }
    // Saved only after a successful parse, so a broken answer does not replace the stored
    // description.
    saveDescription(description);
    DebugLog("Updater::replyFinished: parce xml file");

    bool forced = false;
    // Reads Version1, Version2 and so on up to the first one missing or empty, so a Version3 after
    // a gap at 2 is not reached. The match is by exact text: "1.0" does not force "1.0.0".
    for (int n = 1;; ++n) {
        const std::string version = getText("update/force_update/Version" + std::to_string(n), document);
        if (version.empty())
            break;
        DebugLog("Updater::replyFinished: check force_version: %s and %s", version.c_str(), m_version.c_str());
        if (version == m_version) {
            forced = true;
            break;
        }
    }
    if (forced && m_forcedUpdateUnavailable) {
        DebugLog("Updater::replyFinished: the forced update could not be installed in this run; not asked again");
        forced = false;
    }
    if (forced) {
        DebugLog("Updater::replyFinished: Show force update window");
        const int result = askBox(getText("update/force_update/Messagetext", document), 0);
        // m_updateHandled is still untouched here, and returning now also keeps the suggestion
        // from being asked in place of the forced update.
        if (result == kNotShown) {
            DebugLog("Updater::replyFinished: the update box is busy; the forced update is asked again at the next check");
            emit checkFinished(true);
            return;
        }
        // Every answer but install refuses the forced update, closing the box included, and ends
        // the program.
        if (result != 0) {
            DebugLog("Updater::replyFinished: exit(0)");
            quitNormally("the forced update was refused");
            emit checkFinished(true);
            return;
        }
        const std::string url = getText("update/force_update/URL", document);
        DebugLog("Updater::replyFinished: Download force update %s", url.c_str());
        // Set before the download starts, so the suggestion below is passed over in this check and
        // in later ones.
        m_updateHandled = true;
        DownloadAndRunNewVersion(QString::fromLatin1(url.c_str()), true);
    }

    const std::string suggested = getText("update/suggest_update/Version", document);
    if (!m_updateHandled && !suggested.empty()) {
        // Set as soon as a suggested version is present, even if it proves to be skipped or not
        // newer, so later checks do not weigh the suggestion again.
        m_updateHandled = true;
        m_forcedUpdate = false;
        DebugLog("Updater::replyFinished: check suggest_version: %s curr ver: %s and check skip update",
                 suggested.c_str(), m_version.c_str());
        auto global = globalSettings(m_owner);
        const std::string skipped = global ? global->GetItemContent("SkipUpdate") : std::string();
        // The skipped version is compared as text, so skipping "1.5" does not silence a later
        // "1.6".
        if (compareVersions(suggested, m_version) && skipped != suggested) {
            DebugLog("Updater::replyFinished: Show suggest update window");
            const int result = askBox(getText("update/suggest_update/Messagetext", document), 1);
            if (result == 0) {
                const std::string url = getText("update/suggest_update/URL", document);
                DebugLog("Updater::replyFinished: Download suggest update %s", url.c_str());
                DownloadAndRunNewVersion(QString::fromLatin1(url.c_str()), false);
            } else if (result == 1) {
                DebugLog("Updater::replyFinished: Skip this update version");
                if (global)
                    global->SetItemContent("SkipUpdate", suggested);
            } else {
                DebugLog("Updater::replyFinished: Remind later");
            }
        }
    }
    DebugLog("Updater::replyFinished: leave");
    emit checkFinished(true);
}

// Resets the state of the previous download, shows the waiting window with 0%, and starts the
// package transfer. Both early refusals end in finishDownload(), so the user gets a message and
// m_downloading is cleared again.
void Updater::DownloadAndRunNewVersion(const QString& url, bool forced) {
    m_forcedUpdate = forced;
    m_downloading = true;
    m_downloadError = false;
    m_fetchingSignature = false;
    m_hops = 0;
    // -2 differs from every percentage and from the -1 of an unknown size, so the first progress
    // report is always shown.
    m_lastPercent = -2;
    m_packageReceived = 0;
    m_packageTotal = -1;
    ShowWindowsCmd waiting;
    waiting.windows = kWaitingWindow;
    executeAtTop(m_owner, waiting);
    ShowProgressCmd progress;
    progress.percent = 0;
    progress.text = translated(m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "Downloading update:")) + " 0%";
    executeAtTop(m_owner, progress);

    m_packageUrl = QUrl(QString::fromStdString(trimSpaces(url.toStdString())));
    if (!isAllowedUrl(m_packageUrl)) {
        DebugLog("Updater: the package address is neither https nor a loopback http address; not downloaded");
        finishDownload(FailedToStart);
        return;
    }
    // Without the keyring no package can be verified, so none is fetched.
    if (!QFileInfo(keyringPath()).isFile()) {
        DebugLog("Updater: the keyring \"%s\" is missing; the update cannot be installed",
                 keyringPath().toUtf8().constData());
        finishDownload(FailedToStart);
        return;
    }
    startDownload(m_packageUrl, QString::fromLatin1(kPackageName));
}

void Updater::startDownload(const QUrl& url, const QString& name) {
    // Kept so that a redirect saves its target under the same name, package or signature alike.
    m_currentName = name;
    m_download.start(url, downloadFolder(), name);
}

// Tells the user what went wrong but does not end the download; onDownloadFinished() does that.
// m_downloadError records that a message was shown, so the end picks the general DownloadFailed
// text instead of a second network error.
void Updater::onDownloadFailure(DownloadToFile::Failure failure, const QString& text) {
    switch (failure) {
    case DownloadToFile::Failure::Ssl:
        DebugLog("Updater::replySslErrors: A network error");
        postMessageBox(
            m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "Autoupdate error"),
            QT_TRANSLATE_NOOP("GlobalCommander",
                              "An SSL network error has occured.||We will retry updating in an hour."));
        m_downloadError = true;
        break;
    case DownloadToFile::Failure::Network:
        if (m_fetchingSignature) {
            // No signature to be had: the package cannot be verified, which the end reports.
            DebugLog("Updater: the package's signature could not be fetched (network error %d)",
                     m_download.networkError());
            break;
        }
        DebugLog("Updater::replyError: A network error");
        postMessageBox(m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "Autoupdate error"),
                       QStringLiteral("A network error %1 has occured\r\nRetry scheduled in an hour.")
                           .arg(m_download.networkError()));
        m_downloadError = true;
        break;
    case DownloadToFile::Failure::Open:
        postMessageBox(
            m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "Autoupdate Error"),
            translated(m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "Error opening save file: ")) + text);
        m_downloadError = true;
        break;
    case DownloadToFile::Failure::Write:
        postMessageBox(m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "Autoupdate Error"),
                       translated(m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "Error writing to file: ")) +
                           text);
        m_downloadError = true;
        break;
    // The other failures get no message here; onDownloadFinished() gives them their outcome.
    default:
        break;
    }
}

void Updater::onDownloadProgress(qint64 received, qint64 total) {
    // The signature's transfer leaves the progress text and the stored package sizes alone.
    if (m_fetchingSignature)
        return;
    m_packageReceived = received;
    m_packageTotal = total;
    // The cast cuts the fraction: 999 of 1000 bytes show 99%. A total of 0 or less gives -1, shown
    // as a bar at 0 with no number in the text.
    const int percent = total > 0 ? static_cast<int>(static_cast<double>(received) / static_cast<double>(total) * 100.0)
                                  : -1;
    // Sends at most one command for each change of the whole percentage, however often data
    // arrives.
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    ShowProgressCmd progress;
    progress.percent = std::max(percent, 0);
    progress.text = translated(m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "Downloading update:"));
    if (percent >= 0)
        progress.text += QStringLiteral(" %1%").arg(percent);
    executeAtTop(m_owner, progress);
}

// Runs at the end of each transfer. A redirect or a finished package schedules another transfer;
// every other path goes to finishDownload(). A signal that comes after that is dropped by the
// m_downloading test.
void Updater::onDownloadFinished() {
    if (!m_downloading)
        return;
    DebugLog("Updater::replyFinished: receive the update file");
    switch (m_download.failure()) {
    case DownloadToFile::Failure::Redirected: {
        const QUrl next = m_download.redirectTarget();
        // Counts the hops of the current file; the count starts again at 0 for the signature.
        if (++m_hops > kMaxRedirects) {
            DebugLog("Updater::replyFinished: more than %d redirects in a row; not followed", kMaxRedirects);
            finishDownload(DownloadFailed);
        } else if (!isAllowedUrl(next)) {
            DebugLog("Updater::replyFinished: a redirect to an address that is not allowed; not followed");
            finishDownload(FailedToStart);
        } else {
            DebugLog("Updater::replyFinished: redirect to %s", next.toString().toUtf8().constData());
            // The target of the next hop may be started only after this reply has let go of its file.
            QTimer::singleShot(0, this, [this, next] { startDownload(next, m_currentName); });
        }
        return;
    }
    case DownloadToFile::Failure::None:
        break;
    case DownloadToFile::Failure::Size:
        finishDownload(SizeMismatch);
        return;
    case DownloadToFile::Failure::Refused:
        finishDownload(FailedToStart);
        return;
    case DownloadToFile::Failure::Network:
        // Without a signature the package counts as not installable rather than as a network
        // failure, which decides in finishDownload() whether a forced update ends the program.
        if (m_fetchingSignature) {
            finishDownload(FailedToStart);
            return;
        }
        finishDownload(m_downloadError ? DownloadFailed : NetworkError);
        return;
    default:
        finishDownload(m_downloadError ? DownloadFailed : NetworkError);
        return;
    }
    if (!m_fetchingSignature) {
        m_fetchingSignature = true;
        m_hops = 0;
        // The signature sits beside the package: its path with ".sig" added, the query kept.
        QUrl signature = m_packageUrl;
        // Built from the address first asked for, not from a redirect's target: path "/a/p.deb"
        // with query "x=1" becomes "/a/p.deb.sig" with the same query. The start is deferred for
        // the same reason as a redirect's.
        signature.setPath(m_packageUrl.path() + ".sig");
        QTimer::singleShot(0, this, [this, signature] { startDownload(signature, QString::fromLatin1(kSignatureName)); });
        return;
    }
    finishDownload(verifyAndInstall());
}

// The "update_keyring" setting wins over the default file in the resources folder. The path is
// made absolute because gpgv looks for a keyring name without a slash in its own home folder.
QString Updater::keyringPath() const {
    auto global = globalSettings(m_owner);
    QString keyring = global ? QString::fromStdString(global->GetItemContent("update_keyring")) : QString();
    if (keyring.isEmpty())
        keyring = QDir(resourcesFolder()).filePath(kDefaultKeyringName);
    return QFileInfo(keyring).absoluteFilePath();
}

bool Updater::signatureIsValid(const QString& package, const QString& signature) {
    const QString keyring = keyringPath();
    const QString gpgv = QStandardPaths::findExecutable("gpgv");
    if (gpgv.isEmpty()) {
        DebugLog("Updater: gpgv is missing (Debian package \"gpgv\"); the update is not installed");
        return false;
    }
    QProcess check;
    // gpgv takes the detached signature first and the signed file after it. Status descriptor 1
    // sends its machine-readable lines to standard output, which is read below.
    check.start(gpgv, {"--status-fd", "1", "--keyring", keyring, signature, package});
    // Both waits block the calling thread, each for up to kVerifyTimeoutMs. A timeout counts as an
    // invalid signature, and the process is killed and given a second to end before its QProcess
    // is destroyed.
    if (!check.waitForStarted(kVerifyTimeoutMs) || !check.waitForFinished(kVerifyTimeoutMs)) {
        DebugLog("Updater: gpgv did not finish; the update is not installed");
        check.kill();
        check.waitForFinished(1000);
        return false;
    }
    const QByteArray status = check.readAllStandardOutput();
    // Needs a normal exit with code 0 and a VALIDSIG status line as well. The tag must stand at
    // the start of the output or right after a line break, so the same words inside another line
    // do not count.
    const bool valid = check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0 &&
                       (status.startsWith("[GNUPG:] VALIDSIG ") || status.contains("\n[GNUPG:] VALIDSIG "));
    if (!valid)
        DebugLog("Updater: the package's signature does not verify (gpgv exit %d); the update is not installed",
                 check.exitCode());
    return valid;
}

// The signature is checked before the installer settings are even read, and each failure gives
// FailedToStart. The paths are built from the folder and names that startDownload() was given.
int Updater::verifyAndInstall() {
    const QDir folder(downloadFolder());
    const QString package = QFileInfo(folder.filePath(kPackageName)).absoluteFilePath();
    const QString signature = QFileInfo(folder.filePath(kSignatureName)).absoluteFilePath();
    if (!signatureIsValid(package, signature))
        return FailedToStart;

    auto global = globalSettings(m_owner);
    QString command = global ? QString::fromStdString(global->GetItemContent("update_installer")) : QString();
    if (command.isEmpty())
        command = QString::fromLatin1(kDefaultInstaller);
    // Split before "%1" is replaced, so a package path with spaces stays one argument: "tool -i
    // %1" always passes two.
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty()) {
        DebugLog("Updater: the \"update_installer\" setting names no program; the update is not installed");
        return FailedToStart;
    }
    const QString named = arguments.takeFirst();
    // A name with a slash is taken as a path, a bare one is searched for in PATH; either way it
    // must be an executable file.
    const QString program = named.contains('/') ? named : QStandardPaths::findExecutable(named);
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        DebugLog("Updater: the installer program \"%s\" is missing", named.toUtf8().constData());
        return FailedToStart;
    }
    for (QString& argument : arguments)
        argument.replace("%1", package);
    // Detached, so the installer outlives this program, which quits next. Success means only that
    // the process started, not that the package was installed.
    if (!QProcess::startDetached(program, arguments)) {
        DebugLog("Updater: the installer did not start");
        return FailedToStart;
    }
    return Started;
}

// Every download ends here, with one downloadFinished signal. The flag is cleared first, so checks
// are possible again while the message and window commands below run.
void Updater::finishDownload(int outcome) {
    m_downloading = false;
    if (outcome == Started) {
        DebugLog("Updater::replyFinished: Exit program");
        quitNormally("the installer runs");
        emit downloadFinished(outcome);
        return;
    }
    QString text;
    switch (outcome) {
    case FailedToStart:
        text = "Update failed to start.";
        break;
    case NetworkError:
        text = QStringLiteral("Network error.  (code: %1)").arg(m_download.networkError());
        break;
    case SizeMismatch:
        text = QStringLiteral("File is not corrected.  (size: %1 from %2)")
                   .arg(m_download.bytesReceived())
                   .arg(m_download.bytesTotal());
        break;
    default:
        text = "Update failed.";
        break;
    }
    DebugLog(QStringLiteral("Updater::replyFinished: ") + text);
    postMessageBox(m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "Error update!"), text);
    // A package that cannot be installed here (no keyring, no valid signature, no installer) will
    // not install at the next start either: a forced update then lets the program go on, and is
    // not asked for again in this run.
    if (m_forcedUpdate && outcome == FailedToStart) {
        DebugLog("Updater: the forced update cannot be installed; the program goes on");
        m_forcedUpdateUnavailable = true;
    }
    // A suggested update that failed returns to the main window, and so does a forced one that
    // ended in FailedToStart. A forced update stopped by a network, write or size error ends the
    // program instead.
    if (!m_forcedUpdate || m_forcedUpdateUnavailable) {
        ShowWindowsCmd mainWindow;
        mainWindow.windows = kMainWindow;
        executeAtTop(m_owner, mainWindow);
    } else {
        DebugLog("Updater::replyFinished: Exit program");
        quitNormally("the forced update failed");
    }
    emit downloadFinished(outcome);
}

void Updater::quitNormally(const char* why) {
    DebugLog("Updater: the program ends (%s)", why);
    // With an empty m_quit only the log line is written.
    if (m_quit)
        m_quit();
}
