#pragma once

#include "EncoderTestRoot.h"
#include "support/QueuesTaken.h"
#include "StreamSink.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/H264EncoderCommander.h"

#include <cstring>
#include <vector>

// The video settings of a query or an apply.
template <typename Settings>
Settings videoSettings(int width, int height, int fps, int kbps, int keyFramesEvery) {
    Settings command;
    command.width = width;
    command.height = height;
    command.fps = fps;
    command.videoBitrate = kbps;
    command.keyFramesEvery = keyFramesEvery;
    return command;
}

// The IPP encoder stage in a test root with a fixed number of instances: a producer feeds input 0,
// output 0 reaches the sink. The encoders take their settings from one ApplyVideoSettingsCmd.
struct IppRig {
    IppRig(int instances, int width, int height, int fps, int kbps = 400)
        : ipp(&root, "H264EncoderCommander", instances), width(width), height(height) {
        root.addCommandTarget(&ipp);
        producer.ConnectTo(ipp, 0, 0);
        ipp.ConnectTo(sink, 0, 0);
        ipp.initialize();
        // 100 s between key frames: the runs make them.
        auto apply = videoSettings<ApplyVideoSettingsCmd>(width, height, fps, kbps, 100);
        ipp.execCommand(&apply);
    }
    ~IppRig() { root.removeCommandTarget(&ipp); }

    void start() { producer.SendPacket(new CommandPacket(CommandPacket::Start), 0); }
    // Once the instances' wrappers have taken what was sent, which the stop would overtake.
    void stop() {
        queuesTaken(ipp);
        producer.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    }
    // A grey picture with a moving bar, or the given bytes.
    void send(int id, const std::vector<uint8_t>* bytes = nullptr) {
        auto* frame = new VideoFrame;
        frame->format = VideoFrame::YUV12;
        frame->setSize(width, height);
        frame->bytesPerLine = width;
        const size_t size = size_t(width) * height * 3 / 2;
        frame->allocate(unsigned(size), nullptr);
        if (bytes) {
            std::memcpy(frame->data, bytes->data(), size);
        } else {
            std::memset(frame->data, 128, size);
            for (int y = 0; y < height; ++y)
                frame->data[size_t(y) * width + size_t((id * 3) % width)] = char(235);
        }
        frame->id = id;
        frame->time = id * 1000.0 / 30.0;
        producer.SendPacket(frame, 0);
    }

    EncoderTestRoot root;
    H264EncoderCommander ipp;
    CommandTarget producer{nullptr, "producer"};
    StreamSink sink;
    int width;
    int height;
};
