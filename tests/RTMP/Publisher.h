#pragma once

#include "FlvFixture.h"

#include <memory>
#include <string>

class RtmpStream;
class RtmpProto;

// Drives an RtmpStream the way the RTMP writer does: connect, createStream, publish, metadata,
// then every tag of the fixture as an audio (chunk stream 5) or video (chunk stream 6) message.
class Publisher {
public:
    explicit Publisher(RtmpProto* transport);
    ~Publisher();

    RtmpStream& session() { return *m_session; }
    bool start(const std::string& app, const std::string& tcUrl, const std::string& streamName);
    enum class Pacing { AsFastAsPossible, RealTime };
    bool send(const std::vector<FlvTag>& tags, Pacing pacing = Pacing::AsFastAsPossible);
    bool stop();

private:
    std::unique_ptr<RtmpStream> m_session;
};
