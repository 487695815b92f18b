#pragma once

#include "Control/ChannelInfo.h"
#include "gui/account/service/SoapEnvelopes.h"
#include "settings/ServiceEndpoints.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

#include <chrono>
#include <string>
#include <vector>

class QNetworkReply;

// The program's client of the service's sign-in web service: signs a user in, trying the two
// configured hosts in turn (one host configured twice is asked once), and lists the account's
// channels from the host that accepted.
//
// Lives on the GUI thread for the whole run (the login commander owns it). Each call sends one
// SOAP POST and waits for it in a nested event loop, so the windows keep painting and timers keep
// firing meanwhile; a second call made from such an event while one runs is refused without
// sending, and abort() ends the running one at once. Every request has its own time-out (10 s).
// An answer with a status outside 2xx or one that does not read is a failure of the service, never
// a refusal of the credentials.
//
// Only https endpoints are used, or http to a loopback host (tests, local runs); any other host
// counts as failed without a connection. Redirects are not followed, so the password never goes
// to a host that is not configured. Answers are bounded to 1 MiB. The password and the envelopes
// never reach a log line; "login.log" and "channels.log" in the logs folder hold the last answers,
// owner-only (no folder set: they are not written).
class LoginController {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
    static constexpr qint64 kMaxAnswerBytes = 1 << 20;
    static constexpr const char* kEndpointPath = "/axis2/services/authservice.authserviceHttpSoap11Endpoint";

    // The host list is the two sign-in hosts of `endpoints`, in order; empty ones are left out, and
    // so is a second one that names the first host again (both fall back to the service host).
    explicit LoginController(const settings::ServiceEndpoints& endpoints);
    ~LoginController();
    LoginController(const LoginController&) = delete;
    LoginController& operator=(const LoginController&) = delete;

    // Always 0; the caller treats anything else as a failed connection.
    int Connect() { return 0; }
    void Disconnect() {}

    // True when a host accepts the credentials; the current host is then that host, else the first.
    bool Login(const std::string& user, const std::string& password);
    // How the last Login ended. A host "fails" when it answers with a status outside 2xx (a
    // redirect included), an answer cut short or too long, or one that cannot be read (see
    // ReadLoginAnswer); the next host is then asked, as after a refusal.
    enum class Outcome {
        Accepted,
        Refused,       // a host read the credentials and refused them
        ServiceFailed, // no host refused them, and at least one answered but failed
        Unreachable,   // no host answered at all: refused connections, time-outs, TLS failures
    };
    Outcome lastLoginOutcome() const { return m_lastOutcome; }
    // Whether any host answered the last Login: false when every one was refused, timed out or
    // failed its TLS handshake before answering, so the credentials were never checked.
    bool lastLoginReachedAHost() const { return m_lastLoginReached; }
    // The channels the current host lists; `error` is true when no usable answer came (none, or a
    // failure as above). A list that came but could not be read whole sets lastChannelListDamaged()
    // and gives the channels read before the fault.
    std::vector<ChannelInfo> GetChannelsList(const std::string& user, const std::string& password,
                                             bool& error);
    bool lastChannelListDamaged() const { return m_lastListDamaged; }
    // Stores the channel page layout on the current host; the outcome is not looked at.
    void ConfigureChannel(const std::string& user, const std::string& password, const std::string& channel,
                          int size);

    // Ends the running request as a transport error "aborted"; a Login in progress tries no
    // further host. Nothing happens when no request runs.
    void abort();
    bool isBusy() const { return m_busy; }

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // The folder of "login.log" and "channels.log", ending with "/"; empty: neither is written.
    void setLogsFolder(const std::string& folder) { m_logsFolder = folder; }

    const std::vector<std::string>& hosts() const { return m_hosts; }
    size_t currentHost() const { return m_current; }

private:
    struct Answer {
        bool answered = false; // an HTTP status came back
        std::string body;
        QString error;   // no answer: why
        QString failure; // an answer, but the service failed: why
    };

    // Guards a call: false, logged, when another one runs or no host is configured.
    bool beginCall(const char* operation);
    Answer post(const std::string& host, const std::string& envelope);
    void writeLog(const char* fileName, const std::string& body) const;

    QNetworkAccessManager m_manager;
    SoapNamespaces m_namespaces;
    std::vector<std::string> m_hosts;
    size_t m_current = 0;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
    std::string m_logsFolder;

    bool m_busy = false;
    bool m_lastLoginReached = false;
    Outcome m_lastOutcome = Outcome::Unreachable;
    bool m_lastListDamaged = false;
    QPointer<QNetworkReply> m_reply;
    QString m_abortReason;
};
