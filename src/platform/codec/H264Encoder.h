#pragma once

#include "platform/codec/EncoderSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The H.264 encoder of the program: libx264 through libavcodec, without B-frames and tuned for zero
// latency, so each picture that goes in comes out as one access unit before SetFrame returns.
// Scene-cut key frames are off; key frames come at gop.keyframes and on request (an IDR picture).
//
// A multistream encoder (svc.multistream_mode with svc.num_layers layers) is one libx264 encoder
// per stream: stream 0 has the settings' own rates and size, stream k ≥ 1 those of layer k - 1 and is
// fed a scaled copy of each picture. The threads are shared among the streams.
//
// The output is a queue of NAL units in codec order, each without start code, the last NAL unit of
// an access unit marked. A NAL unit's bytes stay valid until the next GetNal, SetFrame or SetFlush.
//
// One thread uses an encoder at a time.
class H264Encoder {
public:
    struct Nal {
        const uint8_t* data = nullptr;
        int size = 0;
        int64_t time = 0; // 100-ns units, the picture's time
        bool key = false;
        bool endOfAccessUnit = false;
        int stream = 0;
    };

    enum Error : int {
        Ok = 0,
        NoEncoder = -1001,     // libx264 is not part of libavcodec
        BadSettings = -1002,   // sizes, rates or streams the encoder cannot take
        BadPicture = -1003,    // a picture shorter than the input size asks for
        EncoderFailed = -1004, // libavcodec refused the picture or the flush
    };

    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // Opens one libx264 encoder per stream; null with the reason in `error` when any refuses.
    static std::unique_ptr<H264Encoder> Open(const EncoderSettings& settings, int& error);
    // A planar 4:2:0 picture of input.width x input.height, read in place (the scaled copies of the
    // other streams aside). 0, or an Error / libavcodec code.
    int SetFrame(const uint8_t* picture, size_t length, int64_t time, bool keyRequest);
    // No more pictures: what the encoders hold is queued.
    int SetFlush();
    // The next NAL unit; false when none is queued.
    bool GetNal(Nal& nal);

    int streamCount() const { return int(m_streams.size()); }
    static int Version();
    static std::string ErrorText(int error);

private:
    struct Stream;
    struct Unit {
        size_t packet; // index into m_packets
        size_t offset;
        int size;
        int64_t time;
        bool key;
        bool endOfAccessUnit;
        int stream;
    };

    H264Encoder();
    int drain(int streamIndex);
    void queuePacket(int streamIndex, void* packet);
    void releasePackets();

    std::vector<std::unique_ptr<Stream>> m_streams;
    int m_inputWidth = 0;
    int m_inputHeight = 0;
    std::vector<void*> m_packets; // AVPacket*, held while their NAL units are queued
    std::vector<Unit> m_units;
    size_t m_nextUnit = 0;
};
