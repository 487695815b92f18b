#pragma once

#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// The request that keeps or deletes the service's copy of a finished broadcast: a GET on
// "/recordingService" of the recording host, with the channel, the user name, the password in the
// program's Base64 form, the action and, for "add", the title in its query, every value fully
// percent-encoded.
//
// The host setting is a base URL in which "{channel}" stands for the channel's part of the host
// name ("https://{channel}.rec.example.net"). The channel enters a host only as a DNS label
// (ASCII letters, digits and "-", 1 to 63 of them). Because the query carries the password, the
// host must be https, or http on a loopback host, as for the main window's pages.
//
// send() logs the answer's status (a warning when it is not 2xx, when the service stays silent
// past the time-out or cannot be reached), with the query masked, and deletes the reply. GUI
// thread; the reply is handled by the network manager's event loop.
class RecordingServiceRequest {
public:
    struct Fields {
        QString channel;
        QString userName;
        QString encodedPassword;
        QString action; // "add" or "remove"
        QString title;  // only with "add"
    };

    // The request address; empty, with the reason in `refusal`, when the host setting is unusable or
    // the channel cannot enter it.
    static QUrl address(const QString& hostSetting, const Fields& fields, QString* refusal);
    static bool isDnsLabel(const QString& text);

    static void send(QNetworkAccessManager& manager, const QUrl& url, int timeoutMs);
};
