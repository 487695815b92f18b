// RTMPWriterCommander: start, stop and the media messages (FLV tag bodies) in between.
#include "RTMP/RTMPWriterCommander.h"

#include "Control/AudioFrame.h"
#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "RTMP/RtmpPacketObjectAudio.h"
#include "RTMP/RtmpPacketObjectVideo.h"
#include "RTMP/RtmpProto.h"
#include "RTMP/RtmpStream.h"
#include "settings/LevelName.h"
#include "settings/QuorvinSettings.h"
#include "settings/TranslateConst.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <typeinfo>

// Runs a broadcast from start to stop and turns encoded frames into FLV tag bodies sent as RTMP
// messages. A start resets the state, waits out the delay since the last stop, builds the URL from
// the settings and connects; a stop disconnects and notes the time for that delay. In between,
// ReceivePacket flushes the send buffer at intervals, sends video from pin 0 and audio from pin 1
// while connected, and passes packets on either way. A failed send marks the connection lost, and
// a later packet reconnects once that has been requested.
RTMPWriterCommander::RTMPWriterCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name, false) {
    m_commander_id = kCommanderId;
}

// The log is still open only if no stop came before, because OnStopCommandPacket clears the
// pointer after closing it.
RTMPWriterCommander::~RTMPWriterCommander() {
    replaceSession(nullptr);
    if (m_pRtmpLog)
        std::fclose(m_pRtmpLog);
}

void RTMPWriterCommander::setEnvironment(Environment environment) {
    m_env = std::move(environment);
}

// Time in milliseconds; a clock in the environment replaces the system one for the publish delay
// and the flush interval alike.
double RTMPWriterCommander::clock() const {
    return m_env.clock ? m_env.clock() : GetSystemTimeMillisec();
}

// Hands the command to the Qt thread. Without a root the command is simply destroyed, so callers
// need no check of their own.
void RTMPWriterCommander::post(std::unique_ptr<Command> command) {
    if (RootServices* root = RootServices::of(this))
        root->execCommandInQtThread(std::move(command));
}

std::string RTMPWriterCommander::levelText() {
    // An index outside the name table is shown as a number instead of being used to read the
    // table.
    if (m_profileLevel < 0 || m_profileLevel >= settings::LEVELS_COUNT)
        return std::to_string(m_profileLevel);
    return settings::TranslateConst::translation(settings::LEVELS_NAMES[m_profileLevel].name).toStdString();
}

// The text ends with an opening bracket and the level name, so the tail has to bring the closing
// one: "] port 80" for level "High" reads "[High] port 80".
void RTMPWriterCommander::progress(const std::string& tail) {
    RootServices* root = RootServices::of(this);
    if (!root)
        return;
    auto text = std::make_unique<ShowStartingProgressCmd>();
    text->text = root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Connection to")) + " " +
                 QString::fromStdString(m_serverDisplayName) + " " +
                 root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "server")) + " [" +
                 QString::fromStdString(levelText() + tail);
    post(std::move(text));
}

// Read once per start, so changes to these settings wait for the next one. The buffer size is only
// logged here; Connect reads it again for each attempt. Without a root the fields keep their
// earlier values.
void RTMPWriterCommander::readStartSettings() {
    RootServices* root = RootServices::of(this);
    if (!root)
        return;
    m_ignore1935 = root->globalBoolSetting("rtmp_ignore_1935", false);
    m_ignore80 = root->globalBoolSetting("rtmp_ignore_80", false);
    m_ignoreHttp = root->globalBoolSetting("rtmp_ignore_http", false);
    if (m_ignore1935)
        DebugLog("RTMPWriterCommander: Ignore Rtmp 1935");
    if (m_ignore80)
        DebugLog("RTMPWriterCommander: Ignore Rtmp 80");
    if (m_ignoreHttp)
        DebugLog("RTMPWriterCommander: Ignore Rtmp Http");
    DebugLog("RTMPWriterCommander: Apply Rtmp buffer %d", root->globalIntSetting("rtmp_buffer_size", 524288));
    m_bandwidthMeasureInterval = root->globalIntSetting("rtmp_bandwidth_measure_interval", 2000);
    m_flushInterval = root->globalIntSetting("rtmp_flush_interval", 500);
    DebugLog("RTMPWriterCommander: Bandwidth Measure Interval %.0fms", m_bandwidthMeasureInterval);
    DebugLog("RTMPWriterCommander: Rtmp flush interval %.0fms", m_flushInterval);
}

// Blocks through the delay and the connection attempts. A failed connection does not stop the
// start: ConnectTry has already reported it, m_connected stays false, and the base class is
// started all the same.
void RTMPWriterCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("RTMPWriterCommander::onStartBroadcastCmd");
    m_aborted = false;
    m_videoHeld = true;
    m_heldForDrop = false;
    m_heldFrames = 0;
    m_avcHeaderSent = false;
    m_aacHeaderSent = false;
    m_connectionLost = false;
    m_reconnectRequested = false;
    // Back to 0 so that the first attempt of a broadcast is allowed the port 80 routes as well.
    m_attemptCount = 0;
    m_refusedInARow = 0;
    m_streamRefused = false;
    m_timeBase = 0;
    {
        std::lock_guard<std::mutex> lock(m_bandwidthLock);
        m_bandwidth = 0;
    }
    m_lastFlushTime = 0;
    RootServices* root = RootServices::of(this);

    const double now = clock();
    // Keeps a minimum gap between a stop and the next publish. With a delay of 5000, a stop at
    // 100000 and a start at 102000, the limit is 97000 and the wait is 3000 ms. A stop time of 0
    // means there is nothing to wait for.
    if (m_lastStopTime > now - m_env.publishDelayMs) {
        const int waitMs = int(m_lastStopTime - (now - m_env.publishDelayMs));
        if (root) {
            auto text = std::make_unique<ShowStartingProgressCmd>();
            text->text =
                root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Waiting to publish stream %1 sec"))
                    .arg(waitMs / 1000.0, 0, 'f', 2);
            post(std::move(text));
        }
        sleepBeforePublishing(waitMs);
    }
    m_lastStopTime = 0;
    m_serverDisplayName = m_useCdn ? "Akamai" : "Marendowle";
    progress("]");

    settings::QuorvinSettings* store = root ? root->settingsRoot() : nullptr;
    UrlParts parts;
    if (store) {
        auto global = store->GetGlobal();
        const bool test = global->GetItemValue("publish_to_test_server").ToBool(false);
        parts.server = global->GetItemContent(test ? "rtmp_server_debug_url" : "rtmp_server_url");
        // An empty setting falls back to the address the settings object supplies for the same
        // choice of server.
        if (parts.server.empty())
            parts.server = test ? global->RtmpServerDebug() : global->RtmpServer();
        // A channel that is already set wins over the setting; one taken from the setting stays in
        // m_channel for later starts.
        if (m_channel.empty())
            m_channel = global->GetItemContent("rtmp_quorvin_channel");
    }
    readStartSettings();
    if (store) {
        auto global = store->GetGlobal();
        auto general = store->GetGeneralLevel();
        parts.channel = m_channel;
        parts.user = global->User_name();
        parts.password = global->Password();
        const int level = store->GetCurrentSettingsLevel();
        parts.autoLive = global->GetItemValue("autolive").ToBool(false);
        // With several qualities only some of the writers may ask for auto live: at level 5 each
        // profile except 0, at the other multi-quality levels only profiles 2 and 9.
        if (settings::QuorvinSettings::IsMultiQualityLevel(level))
            parts.autoLive = parts.autoLive && (level == 5 ? m_profileLevel != 0
                                                           : (m_profileLevel == 2 || m_profileLevel == 9));
        parts.vod = global->GetItemValue("vod").ToBool(false);
        parts.autopilot = global->GetItemValue("autopilot").ToBool(false);
        parts.autorecord = global->GetItemValue("autorecord").ToBool(false);
        parts.iphone = general->GetItemValue("iphone_stream").ToBool(false);
        // The announced rate is video plus audio for this writer's own profile, so 700 and 64 give
        // 764; the aspect values below come from the general level fetched without a profile.
        parts.bitRate = int(store->GetH264Level(m_profileLevel)->GetItemValue("video_bitrate").ToInt(0) +
                            store->GetGeneralLevel(m_profileLevel)->GetItemValue("audio_bitrate").ToInt(0));
        parts.aspectRatio = int(general->GetItemValue("aspect_ratio").ToInt(0));
        parts.widgetWidth = int(general->GetItemValue("widget_width").ToInt(0));
        parts.widgetHeight = int(general->GetItemValue("widget_height").ToInt(0));
    }
    if (!GetMacAddress_QT(parts.macId))
        parts.macId = "00-00-00-00-00-00";
    m_streamName = PercentEncoded(m_streamName);
    m_serverUrl = ConnectUrl(parts);
    // Cleared on each start, so that credentials from an earlier CDN broadcast are not sent to
    // another server.
    m_cdnKind.clear();
    m_cdnUser.clear();
    m_cdnPassword.clear();
    // The CDN settings replace both the URL and the stream name built above. The kind set here
    // also makes Connect send the extra FCPublish step.
    if (m_useCdn && store) {
        auto global = store->GetGlobal();
        m_serverUrl = global->GetItemContent("prodE");
        m_streamName = global->GetItemContent("prodS");
        m_cdnUser = global->GetItemContent("prodU");
        m_cdnPassword = global->CdnPassword();
        m_cdnKind = "AKAMAI";
    }
    // A negative value in the environment means that the interval from the settings is kept.
    if (m_env.flushIntervalMs >= 0)
        m_flushInterval = m_env.flushIntervalMs;
    m_connected = ConnectTry(true);

    // The file is opened after the connection attempt and in write mode, so each start replaces
    // the previous log of that name. The suffix keeps the profiles of a multi-quality broadcast
    // from sharing one file name.
    if (root && root->globalBoolSetting("rtmp_log", false)) {
        std::string suffix;
        if (store && settings::QuorvinSettings::IsMultiQualityLevel(store->GetCurrentSettingsLevel()) &&
            m_profileLevel >= 0 && m_profileLevel < settings::LEVELS_COUNT)
            suffix = settings::LEVELS_NAMES[m_profileLevel].suffix;
        const std::string path = root->logsPath() + "rtmp" + suffix + ".csv";
        m_pRtmpLog = std::fopen(path.c_str(), "wt");
        if (m_pRtmpLog)
            std::fputs("Type;Size;Time;Delta\n", m_pRtmpLog);
        else
            DebugLog("RTMPWriterCommander: cannot open the packet log %s", path);
    }
    CommandTarget::OnStartCommandPacket(startPacket);
}

// Used for the publish delay and between refused attempts. A sleep function in the environment
// takes over the whole wait.
void RTMPWriterCommander::sleepBeforePublishing(int ms) {
    if (m_env.sleep) {
        m_env.sleep(ms);
        return;
    }
    // In slices, so that a stop asked meanwhile ends the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stopRequested && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(100), until - std::chrono::steady_clock::now()));
}

// Disconnects while the session still exists, then resets what belongs to the connection, and
// calls the base class last.
void RTMPWriterCommander::OnStopCommandPacket() {
    DebugLog("RTMPWriterCommander::OnStopCommandPacket() enter");
    if (RootServices* root = RootServices::of(this)) {
        auto text = std::make_unique<ShowStoppingProgressCmd>();
        text->text = root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Disconnection [")) +
                     QString::fromStdString(levelText()) + "]";
        post(std::move(text));
    }
    DebugLog("RTMPWriterCommander::StopBroadcast");
    Disconnect();
    // Taken after the disconnection, so the delay before the next publish counts from the moment
    // the session was closed.
    m_lastStopTime = clock();
    {
        std::lock_guard<std::mutex> lock(m_bandwidthLock);
        m_bandwidth = 0;
    }
    m_lastFlushTime = 0;
    if (m_pRtmpLog) {
        std::fclose(m_pRtmpLog);
        m_pRtmpLog = nullptr;
    }
    m_connected = false;
    DebugLog("RTMPWriterCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

// Takes over the packet: it is deleted if the writer is not started and otherwise handed to
// SendPacket, after which it must not be touched. Lost connections and oversized frames do not
// keep it from travelling on.
void RTMPWriterCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!isStarted()) {
        static RateLimitedLog s_invalid;
        s_invalid.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)",
                      typeid(this).name()); // the pointer type's name, "P19RTMPWriterCommander"
        delete packet;
        return;
    }
    // Both flags are needed: the loss alone only stops the sending, and reconnecting waits for the
    // request. It happens before this packet is handled, on the thread that delivered it.
    if (m_connectionLost && m_reconnectRequested)
        reconnectInPlace(packet);
    const bool video = packet->kind == Packet::VideoFrameKind;
    if (packet->dropped) {
        if (video) {
            // Later inter frames build on the dropped one, so video is held until a key frame. The
            // drop is noted only if video was flowing; a hold that began with a new connection is
            // not logged as a frame drop.
            m_heldForDrop = m_heldForDrop || !m_videoHeld;
            m_videoHeld = true;
        }
        SendPacket(packet, inputPin);
        return;
    }
    const double now = clock();
    // Start and stop set the last flush time to 0, so the first packet with a session normally
    // flushes at once. The session is tested by itself because it can be there while m_connected
    // is false.
    if (m_pStream && now - m_lastFlushTime > m_flushInterval) {
        m_pStream->FlushSendBuffer();
        double average = 0;
        {
            // m_bandwidth is updated in place, under the same lock that start and stop use to
            // reset it.
            std::lock_guard<std::mutex> lock(m_bandwidthLock);
            m_pStream->BindWidthAnalize(int(now), average, m_bandwidth);
        }
        m_lastFlushTime = now;
        // A connection that carries the stream ends a run of refusals.
        if (m_refusedInARow > 0 && m_connected && m_pStream->BytesTakenAfterPublish() > 0)
            m_refusedInARow = 0;
    }
    if (m_connected) {
        // Stream time is packet time less the base: 65000 with a base of 60000 is sent as 5000. A
        // start sets the base to 0.
        const int64_t time = int64_t(packet->time) - m_timeBase;
        if (video && inputPin == 0)
            sendVideo(static_cast<VideoFrame*>(packet), time);
        else if (packet->kind == Packet::AudioFrameKind && inputPin == 1)
            sendAudio(static_cast<AudioFrame*>(packet), time);
    }
    SendPacket(packet, inputPin);
}

// Builds the FLV message that tells the decoder how to read the H.264 stream. An empty avcC
// returns false and leaves body untouched.
bool RTMPWriterCommander::AvcSequenceHeader(const std::vector<uint8_t>& avcc, std::vector<uint8_t>& body) {
    if (avcc.empty())
        return false;
    // 0x17 is key frame (1) with codec AVC (7), the next byte 0 marks a sequence header, and the
    // last three are a composition time of 0.
    body.assign({0x17, 0x00, 0x00, 0x00, 0x00});
    body.insert(body.end(), avcc.begin(), avcc.end());
    return true;
}

namespace {

// The position in this table is the frequency index of the AAC standard, 44100 being 4, so the
// order of the entries must not change.
int frequencyIndex(int rate) {
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
    for (int i = 0; i < int(std::size(kRates)); ++i)
        if (kRates[i] == rate)
            return i;
    return 15;
}

} // namespace

// Packs the two-byte AAC configuration: five bits of object type (2, AAC LC), four of frequency
// index and four of channel count. For 48000 Hz stereo that is 0x1000 + 0x180 + 0x10 = 0x1190,
// sent as 11 90 after AF 00.
void RTMPWriterCommander::AacSequenceHeader(int sampleRate, int channels, std::vector<uint8_t>& body) {
    const unsigned config =
        (2u << 11) | (unsigned(frequencyIndex(sampleRate)) << 7) | (unsigned(channels & 15) << 3);
    body.assign({0xAF, 0x00, uint8_t(config >> 8), uint8_t(config & 0xFF)});
}

// Builds the FLV audio tag byte: bit 0 is stereo, bit 1 is 16-bit samples, bits 2 and 3 the rate,
// and the high four bits the format. MP3 at 44100 Hz in stereo gives 1 + 2 + 12 + 32 = 0x2F. AAC
// does not come through here, as sendAudio writes its fixed 0xAF.
uint8_t RTMPWriterCommander::AudioFlagByte(int format, int sampleRate, int channels) {
    uint8_t flag = (channels == 2 ? 1 : 0) | 2;
    if (sampleRate == 11025)
        flag |= 1 << 2;
    else if (sampleRate == 22050)
        flag |= 2 << 2;
    else if (sampleRate == 44100 || sampleRate == 48000)
        flag |= 3 << 2;
    switch (AudioPayloadFormat(format)) {
    case AudioPayloadFormat::SwfAdpcm:
        flag |= 1 << 4;
        break;
    case AudioPayloadFormat::Mp3:
        flag |= 2 << 4;
        break;
    case AudioPayloadFormat::Nellymoser:
        flag |= 6 << 4;
        break;
    default:
        break;
    }
    return flag;
}

// Does nothing unless the log is open. Size and time are padded to six digits, so 1500 is written
// as 001500, and the time is cut to 32 bits to fit the format.
void RTMPWriterCommander::logCsv(const char* tag, int length, int64_t time, int timestamp) {
    if (m_pRtmpLog)
        std::fprintf(m_pRtmpLog, "%s;%.6d;%.6d;%d\n", tag, length, int(uint32_t(time)), timestamp);
}

// Runs after a failed send. m_connected goes false first, so no further frame is tried, and this
// holds even when a stop is under way and nothing is to be reported.
void RTMPWriterCommander::connectionLost() {
    m_connected = false;
    m_connectionLost = true;
    if (m_stopRequested) {
        DebugLog("RTMPWriterCommander: the connection ended while stopping");
        return;
    }
    // A server that hangs up before taking any stream data counts as a refusal. If that was the
    // last try, refusalGivesUp has already posted its own error, and the notice that the
    // connection was lost is left out.
    if (m_pStream && m_pStream->GetProto() && m_pStream->GetProto()->ClosedByServer() &&
        m_pStream->BytesTakenAfterPublish() == 0) {
        DebugLog("RTMPWriterCommander: the server closed the connection [%s] right after the publish, "
                 "before it took any of the stream",
                 levelText());
        if (refusalGivesUp())
            return;
    }
    DebugLog("RTMPWriterCommander: Connection lost [%s], waiting to reconnect in place", levelText());
    auto lost = std::make_unique<NotifyConnectionLostCmd>();
    lost->level = m_profileLevel;
    post(std::move(lost));
}

// Counts refusals in a row, both from the publish step and from an early hang-up. Were
// kRefusedTries 3, the first two calls would return false and the third would set m_streamRefused,
// post the error and return true. A start clears the count, and so does a connection that has
// carried stream data.
bool RTMPWriterCommander::refusalGivesUp() {
    ++m_refusedInARow;
    DebugLog("RTMPWriterCommander: the server refused the stream [%s] (%d of %d tries in a row)", levelText(),
             m_refusedInARow, kRefusedTries);
    if (m_refusedInARow < kRefusedTries)
        return false;
    DebugLog("RTMPWriterCommander: the server refuses the stream [%s] at every try: no more tries",
             levelText());
    m_streamRefused = true;
    auto error = std::make_unique<BroadcastErrorNotifyCmd>();
    error->m_error_code = ERROR_STREAM_REFUSED;
    post(std::move(error));
    return true;
}

// Sends one message and logs it, whether or not the send worked. Callers pass exactly one of the
// two pointers and must have set the body first, since the length is taken from it.
bool RTMPWriterCommander::sendBody(RtmpPacketObjectVideo* video, RtmpPacketObjectAudio* audio, int64_t time,
                                   const char* csvTag) {
    RtmpPacketObjectRaw& message = video ? static_cast<RtmpPacketObjectRaw&>(*video) : *audio;
    message.m_absolute_time = time;
    message.m_stream_id = m_pStream->StreamId();
    message.m_length = message.BodySize();
    const bool sent = m_pStream->RtmpSendObject(&message);
    logCsv(csvTag, message.m_length, time, message.m_timestamp);
    return sent;
}

// Finds the encoded bytes, sends the avcC once per connection, drops what a decoder could not use
// yet, and then sends the frame behind its FLV header. ON2 frames need no avcC and have a two-byte
// header instead of five.
void RTMPWriterCommander::sendVideo(VideoFrame* frame, int64_t time) {
    const uint8_t* payload = nullptr;
    int length = 0;
    bool key = frame->qtKeyFrame;
    int headerSize = 5;
    int skip = 0;
    switch (frame->format) {
    case VideoFrame::H264VSOFTS:
        payload = reinterpret_cast<const uint8_t*>(frame->data);
        length = int(frame->length);
        break;
    case VideoFrame::H264QT:
        payload = frame->qtData;
        length = frame->qtSize;
        break;
    case VideoFrame::H264IPP:
        // Words 0 to 3 are the first and last positions of two blocks ahead of the picture, and
        // differing starts mark a key frame. Words 0, 9, 10 and 13 give 10 + 4 = 14 bytes to skip.
        // Other frames skip nothing.
        key = frame->ippWords[2] != frame->ippWords[0];
        if (key)
            skip = int(frame->ippWords[1] - frame->ippWords[0] + 1) +
                   int(frame->ippWords[3] - frame->ippWords[2] + 1);
        payload = frame->ippData ? frame->ippData + skip : nullptr;
        length = frame->ippSize - skip;
        break;
    case VideoFrame::ON2:
        payload = reinterpret_cast<const uint8_t*>(frame->data);
        length = int(frame->length);
        headerSize = 2;
        break;
    default:
        break;
    }
    // An H264IPP frame needs at least four bytes here, because its first four are overwritten with
    // a length further down.
    if (!payload || length <= 0 || (frame->format == VideoFrame::H264IPP && length < 4))
        return;

    std::vector<uint8_t> avcc;
    if (!m_avcHeaderSent) {
        // A copy is taken so that the lock is not held while the header is being sent.
        std::lock_guard<std::mutex> lock(m_avccLock);
        avcc = m_pAvcc;
    }
    if (!m_avcHeaderSent && !avcc.empty()) {
        DebugLog("RTMP: send Avcc (%d) bytes", int(avcc.size()));
        RtmpPacketObjectVideo header;
        header.m_chunk_stream_id = 6;
        header.m_type = 9;
        std::vector<uint8_t> body;
        AvcSequenceHeader(avcc, body);
        header.SetBorrowedBody(body.data(), int(body.size()));
        sendBody(&header, nullptr, time, "VavcC");
        m_avcHeaderSent = true;
    }
    // Nothing is sent before the decoder knows the avcC, and after a connection or a drop video
    // waits for a key frame: a decoder cannot start on an inter frame.
    if (frame->format != VideoFrame::ON2 && !m_avcHeaderSent)
        return;
    // Counted for the log line that follows when the key frame arrives; only a hold caused by a
    // drop is logged.
    if (m_videoHeld && !key) {
        ++m_heldFrames;
        return;
    }
    if (m_videoHeld && m_heldForDrop && m_heldFrames > 0)
        DebugLog("RTMPWriterCommander: Frame Drop Error: %d frames held back until the key frame",
                 m_heldFrames);
    m_videoHeld = false;
    m_heldForDrop = false;
    m_heldFrames = 0;

    const int bodyLength = length + headerSize;
    if (bodyLength > kMaxMessageLength) {
        DebugLog("RTMPWriterCommander: a video frame of %d bytes is over the RTMP message limit", bodyLength);
        // The skipped frame leaves a gap that later inter frames would refer to, so video waits
        // for the next key frame again.
        m_videoHeld = true;
        return;
    }
    // The buffer only grows during a connection. Its address is taken after the resize, which may
    // move it.
    if (bodyLength > int(m_videoBody.size()))
        m_videoBody.resize(size_t(bodyLength));
    uint8_t* body = m_videoBody.data();
    if (headerSize == 5) {
        // The high digit is the frame type, 1 for key and 2 for inter; the low digit is the FLV
        // codec, 7 for AVC here and 4 for VP6 below. The 0x01 that follows marks picture data,
        // where the sequence header has 0.
        body[0] = key ? 0x17 : 0x27;
        body[1] = 0x01;
        body[2] = body[3] = body[4] = 0;
    } else {
        body[0] = key ? 0x14 : 0x24;
        body[1] = 0;
    }
    std::memcpy(body + headerSize, payload, size_t(length));
    if (frame->format == VideoFrame::H264IPP) {
        // The first four payload bytes are replaced by the size of what follows, high byte first,
        // as AVC in FLV expects. A payload of 1004 bytes gives 1000, written as 00 00 03 E8.
        const uint32_t nal = uint32_t(length - 4);
        body[5] = uint8_t(nal >> 24);
        body[6] = uint8_t(nal >> 16);
        body[7] = uint8_t(nal >> 8);
        body[8] = uint8_t(nal);
    }
    m_pVideoMessage->SetBorrowedBody(body, bodyLength);
    if (!sendBody(m_pVideoMessage.get(), nullptr, time, "Video"))
        connectionLost();
    if (frame->format == VideoFrame::H264QT) {
        delete[] frame->qtData;
        frame->qtData = nullptr;
        frame->qtSize = 0;
    }
}

// Unlike video, audio waits for nothing: after the AAC header each frame is sent as it comes.
void RTMPWriterCommander::sendAudio(AudioFrame* frame, int64_t time) {
    const int length = int(frame->length);
    if (!frame->data || length <= 0)
        return;
    const bool aac = frame->format == AudioPayloadFormat::Aac;
    // The header is built from the first AAC frame of a connection. connectAttempts clears the
    // flag, so a reconnection sends it again.
    if (aac && !m_aacHeaderSent) {
        RtmpPacketObjectAudio header;
        header.m_chunk_stream_id = 5;
        header.m_type = 8;
        std::vector<uint8_t> body;
        AacSequenceHeader(frame->sampleRate, frame->channels, body);
        header.SetBorrowedBody(body.data(), int(body.size()));
        sendBody(nullptr, &header, time, "Amp4a");
        m_aacHeaderSent = true;
    }
    // AAC has a second byte that tells the configuration (0) from raw frames (1); other formats
    // carry only the flag byte.
    const int headerSize = aac ? 2 : 1;
    const int bodyLength = length + headerSize;
    // An oversized audio frame is left out by itself; no hold follows as it does for video.
    if (bodyLength > kMaxMessageLength) {
        DebugLog("RTMPWriterCommander: an audio frame of %d bytes is over the RTMP message limit",
                 bodyLength);
        return;
    }
    if (bodyLength > int(m_audioBody.size()))
        m_audioBody.resize(size_t(bodyLength));
    uint8_t* body = m_audioBody.data();
    if (aac) {
        body[0] = 0xAF;
        body[1] = 0x01;
    } else {
        body[0] = AudioFlagByte(int(frame->format), frame->sampleRate, frame->channels);
    }
    std::memcpy(body + headerSize, frame->data, size_t(length));
    // The message borrows the buffer, so the body must stay unchanged until sendBody has returned.
    m_pAudioMessage->SetBorrowedBody(body, bodyLength);
    if (!sendBody(nullptr, m_pAudioMessage.get(), time, "Audio"))
        connectionLost();
}
