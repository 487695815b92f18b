/*
 * Replays a list of FLV tags into an RTMP session over a transport the caller supplies. start()
 * has to succeed before send(), since it opens the connection and creates the stream whose id
 * send() puts on each message. A false result means a step failed, and send() leaves the remaining
 * tags unsent.
 */
#include "Publisher.h"

#include "RTMP/RtmpPacketObjectAudio.h"
#include "RTMP/RtmpPacketObjectVideo.h"
#include "RTMP/RtmpProto.h"
#include "RTMP/RtmpStream.h"

#include <chrono>
#include <thread>

Publisher::Publisher(RtmpProto* transport) : m_session(std::make_unique<RtmpStream>()) {
    m_session->SetProto(transport);
    m_session->Init(3, 4096);
}

// Defaulted here because the header only forward-declares RtmpStream, and unique_ptr needs the
// complete type to delete it.
Publisher::~Publisher() = default;

bool Publisher::start(const std::string& app, const std::string& tcUrl, const std::string& streamName) {
    RtmpStream& s = *m_session;
    // The && chain fixes the order and stops at the first step that fails.
    return s.Connect() && s.Open() && s.Handshake(false) &&
           s.RtmpConnect(app, "FMLE/3.0 (compatible; FMSc/1.0)", "", tcUrl, false, -1, -1, -1, -1, "", "", "",
                         "", "") &&
           s.RtmpCreateStream(2) && s.RtmpPublish(streamName) &&
           s.RtmpSendMetaData(99, 44100, 2, 64, "Ostrivane Audio", 99, 66, 0, 320, 240, 300, 25, 2, "tester",
                              "Ostrivane 20.2.39", 0x1A2B, "Ostrivane Video");
}

bool Publisher::send(const std::vector<FlvTag>& tags, Pacing pacing) {
    const auto start = std::chrono::steady_clock::now();
    RtmpPacketObjectVideo video;
    RtmpPacketObjectAudio audio;
    video.m_chunk_stream_id = 6;
    video.m_type = 9;
    audio.m_chunk_stream_id = 5;
    audio.m_type = 8;
    for (const FlvTag& tag : tags) {
        // Tag times count from the start of this call: 2000 goes out two seconds in, and a late
        // tag does not wait.
        if (pacing == Pacing::RealTime)
            std::this_thread::sleep_until(start + std::chrono::milliseconds(tag.timestamp));
        RtmpPacketObjectRaw& message = tag.type == 9 ? static_cast<RtmpPacketObjectRaw&>(video) : audio;
        message.m_absolute_time = tag.timestamp;
        message.m_stream_id = m_session->StreamId();
        message.SetBorrowedBody(tag.body.data(), int(tag.body.size()));
        if (!m_session->RtmpSendObject(&message))
            return false;
        if (!m_session->FlushSendBuffer())
            return false;
    }
    return true;
}

bool Publisher::stop() {
    // Both calls run before the results are combined, so the delete is attempted even when the
    // close fails.
    const bool closed = m_session->RtmpCloseStream();
    const bool deleted = m_session->RtmpDeleteStream();
    return closed && deleted;
}
