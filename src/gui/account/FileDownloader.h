#pragma once

#include "gui/account/DownloadToFile.h"

#include <QObject>
#include <QString>

class CommandTarget;

// Downloads one file into the user's private temporary folder, optionally with the waiting
// window's progress ("Title 42%") and error boxes, and emits downloadFinished() once at the end of
// every download, whatever the outcome; failed() and filePath() tell it. A Download while one runs
// aborts that one first. The commands go to the top of the owner's tree.
//
// GUI thread only.
class FileDownloader : public QObject {
    Q_OBJECT
public:
    explicit FileDownloader(CommandTarget* owner, QObject* parent = nullptr);
    ~FileDownloader() override;

    void SetUIoptions(bool showProgress, const QString& progressTitle);
    void Download(const QString& url, const QString& fileName);
    // The title, a blank, the whole percentage and "%".
    QString ProgressMessage(double percent) const;

    bool failed() const { return m_download.failed(); }
    QString filePath() const { return m_download.filePath(); }
    QString errorText() const { return m_download.errorText(); }
    // Where the files go; the private temporary folder unless a test sets another.
    void setFolder(const QString& folder) { m_folder = folder; }

signals:
    void downloadFinished();

private:
    void onProgress(qint64 received, qint64 total);
    void onFailure(DownloadToFile::Failure failure, const QString& text);
    void onFinished();
    void showWindows(int mask);
    void showProgress(int percent, const QString& text);

    CommandTarget* m_owner;
    DownloadToFile m_download;
    bool m_showProgress = false;
    QString m_progressTitle;
    QString m_folder;
    // The last progress shown, so that only a change goes out.
    int m_lastPercent = -1;
    QString m_lastText;
};
