// RTMPWriterCommander: the connection URL, the attempt sequence and one connection attempt.
#include "RTMP/RTMPWriterCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "RTMP/RtmpPacketObjectAudio.h"
#include "RTMP/RtmpPacketObjectVideo.h"
#include "RTMP/RtmpProtoHttp.h"
#include "RTMP/RtmpProtoTcp.h"
#include "RTMP/RtmpStream.h"
#include "settings/BroadcastFrameRate.h"
#include "settings/LevelName.h"
#include "settings/QuorvinSettings.h"

#include <QByteArray>
#include <QNetworkInterface>

#include <charconv>

// Builds the publish URL, cuts server addresses apart and runs the connection attempts of one RTMP
// writer. ConnectTry goes through up to three routes: plain RTMP on the first port, RTMP on the
// HTTP port, then RTMP tunnelled in HTTP. Each route calls Connect, which replaces the session,
// opens a transport and walks the RTMP handshake, connect, create-stream, publish and metadata
// steps in that order. A failed step leaves its session in place until the next attempt or
// Disconnect replaces it. The session pointer changes hands under m_sessionLock, and the header
// and key-frame flags are reset here for the code that sends media.
std::string RTMPWriterCommander::int_to_string(int value) {
    return std::to_string(value);
}

std::string RTMPWriterCommander::bool_to_string(bool value) {
    return value ? "true" : "false";
}

// Works on the UTF-8 bytes, so a space becomes %20 and a slash becomes %2F; encoded text can
// therefore not add a path segment to the URL.
std::string RTMPWriterCommander::PercentEncoded(const std::string& text) {
    return QByteArray::fromStdString(text).toPercentEncoding().toStdString();
}

// Options travel as path segments of the form /name=value rather than as a query string. MaskedUrl
// depends on the order used here: it takes the password to end where /isAutoLive begins, so a
// segment put between those two would be masked along with it.
std::string RTMPWriterCommander::ConnectUrl(const UrlParts& p) {
    std::string url = p.server + "/" + p.channel + "/username=" + p.user + "/password=" + p.password +
                      "/isAutoLive=" + bool_to_string(p.autoLive) + "/autoVOD=" + bool_to_string(p.vod) +
                      "/autoAutopilot=" + bool_to_string(p.autopilot) +
                      "/autoRecord=" + bool_to_string(p.autorecord) + "/iphone=" + bool_to_string(p.iphone);
    // A bit rate of 0 or less drops this segment, yet the title below still carries the number:
    // channel "news" at 800 gives /bitRate=800 and /title=news%20800Kbps, at 0 only
    // /title=news%200Kbps.
    if (p.bitRate > 0)
        url += "/bitRate=" + int_to_string(p.bitRate);
    url += "/title=" + PercentEncoded(p.channel + " " + int_to_string(p.bitRate) + "Kbps");
    // Setting 2 is written as a fixed 16 by 9. Setting 3 sends the widget's own numbers, except
    // for exactly 4 by 3, which sends no aspect segments, as do the other settings.
    if (p.aspectRatio == 2)
        url += "/aspectWidth=16/aspectHeight=9";
    else if (p.aspectRatio == 3 && !(p.widgetWidth == 4 && p.widgetHeight == 3))
        url +=
            "/aspectWidth=" + int_to_string(p.widgetWidth) + "/aspectHeight=" + int_to_string(p.widgetHeight);
    return url + "/macId=" + p.macId;
}

// For log output only. A URL without the password segment, or starting with it, comes back
// unchanged; if no /isAutoLive follows, everything after the marker is cut off rather than shown.
std::string RTMPWriterCommander::MaskedUrl(const std::string& url) {
    static const std::string kPassword = "/password=";
    const size_t at = url.find(kPassword);
    if (at == std::string::npos || at == 0)
        return url;
    const size_t from = at + kPassword.size();
    const size_t to = url.find("/isAutoLive", from);
    if (to == std::string::npos)
        return url.substr(0, from);
    // A fixed mask: the log tells neither the password nor its length.
    return url.substr(0, from) + "***" + url.substr(to);
}

namespace {

// The text after the third separator ("/" or "\"), and the text between the second and third.
void cutUrl(const std::string& url, std::string* address, std::string* app) {
    int separators = 0;
    for (char c : url) {
        // From the third separator on, characters are copied as they are, so later slashes stay
        // part of the app text.
        if (separators >= 3) {
            if (app)
                *app += c;
            continue;
        }
        if (c == '/' || c == '\\') {
            ++separators;
            continue;
        }
        if (separators == 2 && address)
            *address += c;
    }
}

} // namespace

std::string RTMPWriterCommander::GetServerAddr(const std::string& url) {
    std::string address;
    cutUrl(url, &address, nullptr);
    return address;
}

std::string RTMPWriterCommander::GetServerApp(const std::string& url) {
    std::string app;
    cutUrl(url, nullptr, &app);
    return app;
}

// Returns false only for a colon followed by something that is not a port from 1 to 65535. Without
// a colon the caller's port stays as it was, so callers preload it with their default. On failure
// host is already written but port is not.
bool RTMPWriterCommander::SplitHostPort(const std::string& address, std::string& host, unsigned& port) {
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos) {
        host = address;
        return true;
    }
    host = address.substr(0, colon);
    const char* first = address.data() + colon + 1;
    const char* last = address.data() + address.size();
    unsigned value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole tail must be digits: "host:80x" stops before the end, "host:" has nothing to read,
    // and 0 or 70000 falls outside the range.
    if (error != std::errc() || end != last || first == last || value == 0 || value > 65535)
        return false;
    port = value;
    return true;
}

// Takes the first interface that is up, running, not loopback and has a hardware address. When
// none fits, out is left alone and the caller supplies its own text.
bool RTMPWriterCommander::GetMacAddress_QT(std::string& out) {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        const QString address = interface.hardwareAddress();
        // Removing colons and zeros leaves nothing of an address such as 00:00:00:00:00:00, so
        // virtual interfaces of that kind are passed over.
        if (address.isEmpty() || QString(address).remove(':').remove('0').isEmpty())
            continue;
        out = QString(address).replace(':', '-').toStdString();
        return true;
    }
    return false;
}

// Passing nullptr leaves the writer without a session, which is why code that can run between
// connections tests m_pStream first.
void RTMPWriterCommander::replaceSession(std::unique_ptr<RtmpStream> session) {
    std::unique_ptr<RtmpStream> old;
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        old = std::move(m_pStream);
        m_pStream = std::move(session);
    }
    // The old session (and its transport) is closed here, on this thread, outside the lock.
}

// Gives each attempt fresh messages and a fresh session, so no half-open state carries over from
// the attempt before. The stream id is not known yet; Connect fills it in once the server has
// created the stream.
void RTMPWriterCommander::PrepareToConnect() {
    m_avcHeaderSent = false;
    m_pVideoMessage = std::make_unique<RtmpPacketObjectVideo>();
    m_pAudioMessage = std::make_unique<RtmpPacketObjectAudio>();
    replaceSession(m_env.makeSession ? m_env.makeSession() : std::make_unique<RtmpStream>());
    m_pVideoMessage->m_chunk_stream_id = 6;
    // In RTMP, message type 9 is video and 8 is audio.
    m_pVideoMessage->m_type = 9;
    m_pAudioMessage->m_chunk_stream_id = 5;
    m_pAudioMessage->m_type = 8;
    // These buffers are reused from frame to frame and lent to the messages; the send methods
    // enlarge them when a frame needs more.
    m_videoBody.assign(kBodyCapacity, 0);
    m_audioBody.assign(kBodyCapacity, 0);
}

// Makes one complete attempt and blocks until it succeeds or a step fails. transportKind 0 is
// plain TCP and 1 is HTTP tunnelling; another value returns false, though by then the old session
// has already been replaced.
bool RTMPWriterCommander::Connect(std::string url, std::string streamName, unsigned port, int transportKind) {
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* store = root ? root->settingsRoot() : nullptr;
    // With this setting on, the local server and its channel take the place of the caller's URL
    // and stream name on every route, while port and transport stay as the caller chose.
    if (store && store->GetGlobal()->GetItemValue<bool>("output_render_use", false)) {
        url = store->GetGlobal()->GetItemContent("rtmp_server_local_url");
        if (url.empty())
            url = store->GetGlobal()->RtmpServerLocal();
        streamName = store->GetGlobal()->GetItemContent("rtmp_quorvin_channel");
        // The range test guards the index into LEVELS_NAMES; a profile outside it publishes under
        // the plain channel name.
        if (settings::QuorvinSettings::IsMultiQualityLevel(store->GetCurrentSettingsLevel()) &&
            m_profileLevel >= 0 && m_profileLevel < settings::LEVELS_COUNT)
            streamName += settings::LEVELS_NAMES[m_profileLevel].suffix;
    }
    DebugLog("RTMPWriterCommander::Connect Server: %s", MaskedUrl(url));
    DebugLog("RTMPWriterCommander::Connect Stream Name: %s", streamName);
    PrepareToConnect();
    const std::string address = GetServerAddr(url);
    const std::string app = GetServerApp(url);
    std::string host;
    // A port inside the address is checked but not used: with "host:1936" and a port argument of
    // 80, the attempt goes to host on port 80. That lets the fallback routes reuse the same URL.
    unsigned ignored = port;
    if (!SplitHostPort(address, host, ignored)) {
        DebugLog("RTMPWriterCommander: the server address \"%s\" has no usable port", address);
        return false;
    }
    const unsigned hostPort = port;

    std::unique_ptr<RtmpProto> transport;
    if (transportKind == 0)
        transport = std::make_unique<RtmpProtoTcp>();
    else if (transportKind == 1)
        transport = std::make_unique<RtmpProtoHttp>();
    else
        return false;
    const int bufferSize = root ? root->globalIntSetting("rtmp_buffer_size", 524288) : 524288;
    const int timeout = root ? root->globalIntSetting("tcp_time_out", 20000) : 20000;
    if (transportKind == 1)
        transport->Initialize(host + ":" + std::to_string(hostPort), hostPort, timeout, bufferSize);
    else
        transport->Initialize(host, hostPort, timeout, bufferSize);
    transport->SetBandwidthMeasureInterval(m_bandwidthMeasureInterval);
    RtmpStream& s = *m_pStream;
    {
        // Looked at under the lock the stop request takes: a stop asked a moment ago is not missed.
        std::lock_guard<std::mutex> lock(m_sessionLock);
        if (m_aborted || m_stopRequested)
            transport->Abort();
        // Ownership of the transport passes to the session here, so the local pointer must not be
        // used afterwards.
        s.SetProto(transport.release());
    }
    s.Init(3, 4096);
    m_serverIp = 0;
    if (!s.Connect()) {
        DebugLog("RTMPWriterCommander: Connect fail");
        return false;
    }
    m_serverIp = s.GetServerIp();
    if (!s.Open()) {
        DebugLog("RTMPWriterCommander: Open fail");
        return false;
    }
    // Cleared first, so a failed handshake leaves 0 and not the ping of an earlier connection.
    m_pingTime = 0;
    if (!s.Handshake(false)) {
        DebugLog("RTMPWriterCommander: Handshake fail");
        return false;
    }
    m_pingTime = s.GetPingTime();
    // The scheme follows the transport in use, not the one in the URL, and the address keeps
    // whatever port was written in it.
    const std::string tcUrl = (transportKind == 0 ? "rtmp://" : "rtmpt://") + address + "/" + app;
    if (!s.RtmpConnect(app, "FMS/3,5,4,1003", "Ostrivane", tcUrl, false, -1, -1, -1, -1, "", "", m_cdnKind,
                       m_cdnUser, m_cdnPassword)) {
        DebugLog("RTMPWriterCommander: RtmpConnect fail");
        return false;
    }
    // This extra announcement is sent only when the start has chosen the CDN, and it goes out
    // before the stream is created.
    if (m_cdnKind == "AKAMAI" && !s.RtmpFcPublish(streamName)) {
        DebugLog("RTMPWriterCommander: RtmpFcPublish fail");
        return false;
    }
    if (!s.RtmpCreateStream(2.0)) {
        DebugLog("RTMPWriterCommander: RtmpCreateStream fail");
        return false;
    }
    if (!s.RtmpPublish(streamName)) {
        DebugLog("RTMPWriterCommander: RtmpPublish fail");
        // Tells a server that answered and said no from a route that did not work; connectAttempts
        // retries the same port for the first and moves on for the second.
        m_attemptRefused = s.PublishRefused();
        return false;
    }
    // Plain reads: a level file that lacks an item reads 0 and stays as it is.
    int sampleRate = 0, channels = 0, audioRate = 0, width = 0, height = 0, codecSetting = 0;
    double videoRate = 0, fps = 0, keyEvery = 0;
    std::string user;
    if (store) {
        auto general = store->GetGeneralLevel(m_profileLevel);
        const auto item = [&general](const char* key) { return int(general->GetItemValue(key).ToInt(0)); };
        sampleRate = item("audio_samples_per_seconds");
        channels = item("audio_num_channels");
        audioRate = item("audio_bitrate");
        width = item("widget_width");
        height = item("widget_height");
        codecSetting = item("rtmp_video_codec");
        keyEvery = item("keyFramesEvery");
        videoRate = double(store->GetH264Level(m_profileLevel)->GetItemValue("video_bitrate").ToInt(0));
        user = store->GetGlobal()->User_name();
        fps = broadcastFrameRate(*store);
    }
    // Only three codec settings map to 99, and only these keep their video bit rate in the
    // metadata. Setting 203, for example, announces codec 5 with a rate of 0, and an unlisted
    // setting announces codec 0 with a rate of 0.
    int videoCodec = 0;
    if (codecSetting == 201)
        videoCodec = 3;
    else if (codecSetting == 203)
        videoCodec = 5;
    else if (codecSetting == 202 || codecSetting == 206 || codecSetting == 208)
        videoCodec = 99;
    if (videoCodec != 99)
        videoRate = 0;
    // The key frame distance is turned from frames into seconds: 60 frames at 30 fps gives 2. An
    // unknown frame rate of 0 sends 0 and avoids the division.
    if (!s.RtmpSendMetaData(99, sampleRate, channels, audioRate, "Ostrivane Audio", videoCodec, 66, 0, width,
                            height, videoRate, fps, fps > 0 ? keyEvery / fps : 0, user, "Ostrivane 20.2.39",
                            m_broadcastNumber, "Ostrivane Video")) {
        DebugLog("RTMPWriterCommander: RtmpSendMetaData fail");
        return false;
    }
    m_pVideoMessage->m_stream_id = s.StreamId();
    m_pAudioMessage->m_stream_id = s.StreamId();
    DebugLog("RTMPWriterCommander::Connect successful");
    return true;
}

// The rate is time scale over frame duration, so 30000 and 1001 give about 29.97. A multi-quality
// level is first swapped for its highest profile, whose settings are then used. A duration of 0 or
// less gives 0, which Connect treats as unknown.
double RTMPWriterCommander::broadcastFrameRate(settings::QuorvinSettings& store) {
    int level = store.GetCurrentSettingsLevel();
    if (settings::QuorvinSettings::IsMultiQualityLevel(level))
        level = store.GetHighestProfileForMultiQualityLevel(level);
    long duration = 0;
    long timeScale = 0;
    GetSettingsBroadcastFrameRate(duration, timeScale, store.GetGlobal(), store.GetGeneralLevel(level),
                                  *RootServices::topOf(this));
    return duration > 0 ? double(timeScale) / double(duration) : 0.0;
}

// Wraps the attempts so that m_connecting is cleared on each of their many return paths.
bool RTMPWriterCommander::ConnectTry(bool atStart) {
    m_connecting = true;
    const bool connected = connectAttempts(atStart);
    m_connecting = false;
    return connected;
}

// Returns true once a route has published the stream. Both sequence headers and a key frame must
// go out again on a new connection, so their flags are reset before the first attempt.
bool RTMPWriterCommander::connectAttempts(bool atStart) {
    m_avcHeaderSent = false;
    m_aacHeaderSent = false;
    m_videoHeld = true;
    m_heldForDrop = false;
    m_heldFrames = 0;
    // The two port 80 routes run only on calls 0, 10, 20 and so on since the broadcast started;
    // the calls between try just the first route, which keeps repeated reconnections short.
    const bool skip = m_attemptCount % 10 != 0;
    if (skip)
        DebugLog("RTMPWriterCommander: RTMP HTTP reconnection skipped");
    ++m_attemptCount;

    const auto aborted = [this] {
        if (!m_aborted && !m_stopRequested)
            return false;
        DebugLog("RTMPWriterCommander: Connection Aborted");
        return true;
    };
    // Ends a failed sequence and returns false, so callers can write return report(). A failure at
    // start posts an error; a later one posts a lost connection and sets m_connectionLost, which
    // keeps reconnection possible. A stop in progress posts nothing.
    const auto report = [this, atStart] {
        if (m_stopRequested) {
            DebugLog("RTMPWriterCommander: no connection, the broadcast is stopping");
            return false;
        }
        if (atStart) {
            auto error = std::make_unique<BroadcastErrorNotifyCmd>();
            error->m_error_code = 1;
            post(std::move(error));
        } else {
            auto lost = std::make_unique<NotifyConnectionLostCmd>();
            lost->level = m_profileLevel;
            post(std::move(lost));
            m_connectionLost = true;
        }
        return false;
    };

    // The first attempt takes a port written in the URL in place of the standard one.
    std::string host;
    unsigned firstPort = m_env.rtmpPort;
    // The result may be ignored: on a malformed port firstPort keeps the standard value, and
    // Connect rejects the same address itself.
    SplitHostPort(GetServerAddr(m_serverUrl), host, firstPort);

    DebugLog("RTMPWriterCommander: RTMP Connecting...");
    // Goes round again only at start, after a refusal with tries left. Other failures leave the
    // loop for the port 80 routes.
    for (;;) {
        // Must be cleared on each pass, as Connect sets it only when the publish step itself is
        // refused.
        m_attemptRefused = false;
        if (!m_ignore1935 && Connect(m_serverUrl, m_streamName, firstPort, 0))
            return true;
        DebugLog(m_ignore1935 ? "RTMPWriterCommander: RTMP Connect Skip"
                              : "RTMPWriterCommander: RTMP Connect Fail");
        if (aborted())
            return report();
        if (!m_attemptRefused)
            break;
        // The server answered: the other ports would reach the same refusal.
        if (refusalGivesUp())
            return false;
        // While reconnecting there is no waiting here; the loss is reported and a later
        // reconnection makes the next try.
        if (!atStart)
            return report();
        sleepBeforePublishing(kRefusedRetryMs);
        // The sleep can end early because of a stop, so the state is looked at again before
        // another attempt.
        if (aborted())
            return report();
    }

    DebugLog("RTMPWriterCommander: RTMP Connecting through port 80...");
    // The leading bracket closes the one that progress opens before the level name.
    progress("] port 80");
    if (!m_ignore80 && !skip && Connect(m_serverUrl, m_streamName, m_env.httpPort, 0))
        return true;
    DebugLog(m_ignore80 || skip ? "RTMPWriterCommander: RTMP Connecting through port 80 Skip"
                                : "RTMPWriterCommander: RTMP Connecting through port 80 Fail");
    if (aborted())
        return report();

    progress("] http 80");
    DebugLog("RTMPWriterCommander: RTMP Connecting through HTTP port 80...");
    const std::string rtmptUrl = "rtmpt://" + GetServerAddr(m_serverUrl) + "/" + GetServerApp(m_serverUrl);
    if (!m_ignoreHttp && !skip && Connect(rtmptUrl, m_streamName, m_env.httpPort, 1))
        return true;
    DebugLog(m_ignoreHttp || skip ? "RTMPWriterCommander: RTMP Connecting through HTTP port 80 Skip"
                                  : "RTMPWriterCommander: RTMP Connecting through HTTP port 80 Fail");
    return report();
}

// Says goodbye in order, with buffered media first and the closing commands after it, then drops
// the session. The farewell needs a transport, which a session from a failed attempt may lack.
void RTMPWriterCommander::Disconnect() {
    if (m_pStream && m_pStream->GetProto()) {
        m_pStream->FlushSendBuffer();
        m_pStream->RtmpCloseStream();
        m_pStream->RtmpDeleteStream();
    }
    replaceSession(nullptr);
    // The messages go before the buffers, since they borrow their bodies from them.
    m_pVideoMessage.reset();
    m_pAudioMessage.reset();
    m_videoBody = {};
    m_audioBody = {};
    m_avcHeaderSent = false;
    m_aacHeaderSent = false;
    // sendVideo copies the avcC under the same lock. Once it is cleared, H.264 frames are held
    // back until a new one has been set.
    std::lock_guard<std::mutex> lock(m_avccLock);
    m_pAvcc.clear();
}
