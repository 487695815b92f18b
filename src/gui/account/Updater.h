#pragma once

#include "gui/account/DownloadToFile.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>

class CommandTarget;
class QNetworkReply;

namespace pugi {
class xml_document;
}

// Asks the update host whether this version must or may be updated and acts on the answer: the
// description "/vry/ostrivane_updates_mac.xml" can force the update of listed versions (install, or
// the program ends through its normal shut-down) and suggest a newer one (install, skip that version
// for good in "SkipUpdate", or be reminded later). The user answers in the update box (UpdateBoxCmd).
//
// Installing downloads the package and its detached OpenPGP signature (the package's path with
// ".sig" added) into the private temporary folder, checks the signature with gpgv against the
// keyring the "update_keyring" item names, and starts the "update_installer" command (no shell; %1
// the package path) detached; the program then leaves its event loop with 0. Nothing downloaded is
// run unless its signature verifies; without the keyring nothing is downloaded. A forced update
// that cannot be installed that way (no keyring, a missing or bad signature, no installer) is
// reported once and the program goes on; a forced update whose download fails ends the program.
//
// Addresses must be https, or http to a loopback host; redirects are followed only on a 3xx status,
// at most 10 in a row, each hop into a fresh file. The description is read from memory (at most
// 1 MiB); the copy kept in the resources folder is replaced only by one that arrived whole and parsed.
//
// GUI thread only.
class Updater : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDescriptionName = "ostrivane_updates_mac.xml";
    static constexpr const char* kDescriptionPath = "/vry/ostrivane_updates_mac.xml";
    static constexpr const char* kPackageName = "OstrivaneUpdateInstaller.deb";
    static constexpr const char* kSignatureName = "OstrivaneUpdateInstaller.deb.sig";
    static constexpr const char* kDefaultInstaller = "pkexec apt-get install -y %1";
    static constexpr const char* kDefaultKeyringName = "update_keyring.gpg";
    static constexpr int kMaxRedirects = 10;
    static constexpr qint64 kMaxDescriptionBytes = 1 << 20;
    static constexpr int kVerifyTimeoutMs = 60000;
    // The preset answer of a box request: a box that was busy leaves it so.
    static constexpr int kNotShown = -1;

    // The outcomes of a package download.
    enum Outcome { Started = 0, FailedToStart = 2, NetworkError = 4, SizeMismatch = 5, DownloadFailed = 6 };

    explicit Updater(CommandTarget* owner, QObject* parent = nullptr);
    ~Updater() override;

    void set_version(const std::string& version);
    // Starts one check and returns at once; skipped while a package download runs.
    void check_update();

    // True when a is newer than b, both dot-separated numbers; missing parts count as 0, and an
    // empty text on either side gives false.
    static bool compareVersions(const std::string& a, const std::string& b);
    // The text of the element at a "/"-separated path: its first child's value, untrimmed; empty
    // when it is missing, has no children or starts with an element.
    static std::string getText(const std::string& path, const pugi::xml_document& document);
    // True for https, and for http to a loopback host.
    static bool isAllowedUrl(const QUrl& url);

    // Evaluates a description held in memory (what a successful check does).
    void evaluate(const QByteArray& description);

    bool isChecking() const { return m_check != nullptr; }
    bool isDownloading() const { return m_downloading; }
    // Where the package goes; the private temporary folder unless a test sets another.
    void setDownloadFolder(const QString& folder) { m_downloadFolder = folder; }
    // Where the description's copy goes and the default keyring lives (the resources folder).
    void setResourcesFolder(const QString& folder) { m_resourcesFolder = folder; }
    // What ends the program once the installer runs, or a forced update is refused or its download
    // fails: leaves the application's event loop with 0 after the current handler, unless a test
    // sets its own.
    void setQuitAction(std::function<void()> quit) { m_quit = std::move(quit); }

signals:
    // A check has ended: evaluated, or failed without evaluating.
    void checkFinished(bool evaluated);
    // A package download has ended with that outcome (the program leaves its loop after Started).
    void downloadFinished(int outcome);

private:
    void startCheck(const QUrl& url, int hop);
    void onCheckFinished();
    void DownloadAndRunNewVersion(const QString& url, bool forced);
    void startDownload(const QUrl& url, const QString& name);
    void onDownloadFailure(DownloadToFile::Failure failure, const QString& text);
    void onDownloadProgress(qint64 received, qint64 total);
    void onDownloadFinished();
    void finishDownload(int outcome);
    int verifyAndInstall();
    // The keyring the "update_keyring" item names, else "update_keyring.gpg" in the resources folder.
    QString keyringPath() const;
    bool signatureIsValid(const QString& package, const QString& signature);
    void quitNormally(const char* why);
    void saveDescription(const QByteArray& body);
    int askBox(const std::string& message, int suggest);
    QString downloadFolder() const;
    QString resourcesFolder() const;

    CommandTarget* m_owner;
    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_check;
    QByteArray m_checkBody;
    int m_checkHops = 0;
    bool m_checkTooLarge = false;

    DownloadToFile m_download;
    bool m_downloading = false;
    bool m_downloadError = false; // a network error was reported for the current download
    bool m_forcedUpdate = false;
    // A forced update ended without an installable package: the program goes on, unasked.
    bool m_forcedUpdateUnavailable = false;
    bool m_fetchingSignature = false;
    int m_hops = 0;
    QUrl m_packageUrl;
    qint64 m_packageReceived = 0;
    qint64 m_packageTotal = -1;
    int m_lastPercent = -2;

    std::string m_version;
    bool m_updateHandled = false;
    QString m_downloadFolder;
    QString m_resourcesFolder;
    QString m_currentName;
    std::function<void()> m_quit;
};
