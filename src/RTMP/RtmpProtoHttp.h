#pragma once

#include "RTMP/RtmpProto.h"

#include <QString>

#include <memory>
#include <string>

class QNetworkAccessManager;

// RTMP tunnelled through HTTP POST requests (RTMPT): "open" yields a session id, every
// transmission is a "send" request and every wait for input an "idle" request; reply bodies
// (after their leading byte 1) are appended to the input buffer, behind what is still unread, and
// the session reads them between its sends as it does over TCP.
//
// Each request blocks the calling thread in a local event loop that processes everything except
// user input. A request that gets no complete reply within the transport's time-out, or that
// Abort() ends from another thread, is cancelled: the transport then counts as failed. The network
// manager belongs to the thread that created the transport and is used only there.
class RtmpProtoHttp : public RtmpProto {
public:
    enum REQUEST_TYPE { REQUEST_OPEN = 1, REQUEST_SEND = 2, REQUEST_IDLE = 3 };

    RtmpProtoHttp();
    bool SendBufferedData() override;
    ~RtmpProtoHttp() override;

    [[nodiscard]] bool Connect(unsigned int& address) override;
    bool Recieve() override;
    // Every send's reply may carry the server's messages: they are read before the next send.
    bool CheckForRead() override;
    void Clean() {
        RtmpProto::Clean(BothBuffers);
        m_reply_pending = false;
    }
    using RtmpProto::Clean;

    bool HttpPostRequest(REQUEST_TYPE type);
    bool ConnectionOpen();
    void SetUserNamePassword(const std::string& user, const std::string& password);
    const QString& SessionId() const { return m_session_id; }

private:
    QString requestPath(REQUEST_TYPE type) const;

    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::string m_user;
    std::string m_password;
    int m_request_number = 1;
    QString m_session_id;
    bool m_reply_pending = false;
};
