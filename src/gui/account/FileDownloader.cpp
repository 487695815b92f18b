/*
 * Drives a DownloadToFile and turns its signals into window, progress and message box commands for
 * the owner's tree. Download starts it; progress, the first failure and the end then come back
 * through the three slots. Without the progress option these send nothing, and only
 * downloadFinished goes out. m_lastPercent and m_lastText hold what was last shown, so that
 * repeats are dropped.
 */
#include "gui/account/FileDownloader.h"

#include "gui/account/RootAccess.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "platform/crash/PrivateFolder.h"

#include <QUrl>

#include <cmath>

using account::kMainWindow;
using account::kWaitingWindow;

FileDownloader::FileDownloader(CommandTarget* owner, QObject* parent) : QObject(parent), m_owner(owner) {
    connect(&m_download, &DownloadToFile::progress, this, &FileDownloader::onProgress);
    connect(&m_download, &DownloadToFile::failedWith, this, &FileDownloader::onFailure);
    connect(&m_download, &DownloadToFile::finished, this, &FileDownloader::onFinished);
}

FileDownloader::~FileDownloader() {
    // m_download is destroyed after the strings declared below it, so no slot may run from its
    // destructor.
    m_download.disconnect(this);
}

void FileDownloader::SetUIoptions(bool showProgress, const QString& progressTitle) {
    m_showProgress = showProgress;
    m_progressTitle = progressTitle;
}

QString FileDownloader::ProgressMessage(double percent) const {
    return m_progressTitle + QStringLiteral(" %1%").arg(static_cast<int>(std::trunc(percent)));
}

void FileDownloader::Download(const QString& url, const QString& fileName) {
    if (m_download.isRunning()) {
        DebugLog("FileDownloader: a new download ends the running one");
        // Aborting runs onFinished for the old download at once, which brings back the main
        // window. Left to start, that would happen after the waiting window was shown for the new
        // one.
        m_download.abort();
    }
    // No real percentage is -1, so the first 0% is sent even if the last download ended on the
    // same text.
    m_lastPercent = -1;
    m_lastText.clear();
    if (m_showProgress) {
        showWindows(kWaitingWindow);
        showProgress(0, ProgressMessage(0));
    }
    const QString folder = m_folder.isEmpty() ? QString::fromStdString(privateTemporaryFolder()) : m_folder;
    // A refused name or URL, or a file that cannot be opened, runs onFailure and onFinished before
    // this returns.
    m_download.start(QUrl(url), folder, fileName);
}

void FileDownloader::onProgress(qint64 received, qint64 total) {
    if (!m_showProgress)
        return;
    // The total is -1 while the size is unknown; the title then stands without a percentage.
    if (total <= 0) {
        showProgress(0, m_progressTitle);
        return;
    }
    const double percent = static_cast<double>(received) * 100.0 / static_cast<double>(total);
    // 426 of 1000 bytes is 42.6, shown as 42; at 429 bytes it is still 42 and nothing is sent. The
    // title check lets "0%" through when the bare title was shown with 0 before.
    const int whole = static_cast<int>(std::trunc(percent));
    // The text follows the whole percentage: while it stays, there is nothing to build or send.
    if (whole == m_lastPercent && m_lastText != m_progressTitle)
        return;
    showProgress(whole, ProgressMessage(percent));
}

void FileDownloader::onFailure(DownloadToFile::Failure failure, const QString& text) {
    if (!m_showProgress)
        return;
    // DownloadToFile reports only the first failure of a download, so at most one box appears for
    // each.
    switch (failure) {
    // A body cut short is a network error too: the connection can end before Qt notices it ended early.
    case DownloadToFile::Failure::Network:
    case DownloadToFile::Failure::Size:
        DebugLog("FileDownloader::errorSlot: A network error");
        account::postMessageBox(m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "File download error"), text);
        break;
    case DownloadToFile::Failure::Ssl:
        DebugLog("FileDownloader::sslErrorsSlot: A network error");
        account::postMessageBox(m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "File download error"), text);
        break;
    case DownloadToFile::Failure::Open:
        // The prefix is translated here because it is joined to the error text; the box title is
        // passed on untranslated.
        account::postMessageBox(
            m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "File downloader error"),
            account::translated(m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "Error opening save file: ")) +
                text);
        break;
    case DownloadToFile::Failure::Write:
        account::postMessageBox(
            m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "File downloader error"),
            account::translated(m_owner, QT_TRANSLATE_NOOP("GlobalCommander", "Error writing to file: ")) +
                text);
        break;
    // Refused and aborted downloads show no box; the owner learns of them from failed() after
    // downloadFinished.
    default:
        break;
    }
}

void FileDownloader::onFinished() {
    // The main window is asked for before the signal, so listeners run after the waiting window's
    // turn is over.
    if (m_showProgress)
        showWindows(kMainWindow);
    emit downloadFinished();
}

void FileDownloader::showWindows(int mask) {
    ShowWindowsCmd windows;
    windows.windows = mask;
    account::executeAtTop(m_owner, windows);
}

void FileDownloader::showProgress(int percent, const QString& text) {
    if (percent == m_lastPercent && text == m_lastText)
        return;
    // Stored before the command goes out, so a repeat arriving while it executes is already
    // dropped.
    m_lastPercent = percent;
    m_lastText = text;
    ShowProgressCmd progress;
    progress.percent = percent;
    progress.text = text;
    account::executeAtTop(m_owner, progress);
}
