#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"

#include <cstdio>
#include <functional>
#include <memory>

class h264ippEncoder;
class VideoFrame;

// One encoder instance of the IPP H.264 path, behind a thread wrapper of its own: it encodes the
// runs of frames the distributor hands it ("H264IPP" frames out on the pin they came in on), the
// first of each run a key frame. Without an encoder (between a settings query and the next apply,
// or after a failed creation) every frame is answered with a one-byte placeholder.
//
// The encoder lock covers the encoder's whole use: a frame's encoding and the replacement of the
// encoder by the settings commands, which may come from any thread.
class H264EncoderCommanderInternal : public CommandTarget {
public:
    static constexpr int kCommanderId = 42;

    H264EncoderCommanderInternal(CommandTarget* parent, const char* name);
    ~H264EncoderCommanderInternal() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    // Replaces the encoder by one for these settings (bitrate in kbit/s, key-frame interval in
    // frames); false when the library refuses them.
    bool CreateEncoder(int width, int height, int frameRate, bool vbr, int bitrate, int qualityOrCpu,
                       int keyFrameInterval, bool highProfile, bool fastRc);

    // The library's frame-rate codes and back.
    static int FrameRateCode(int framesPerSecond);
    static int FramesPerSecondOf(int code);

    bool hasEncoder();
    // For tests: runs with each frame before its encoding, on the encoding thread.
    void setBeforeEncode(std::function<void(const VideoFrame&)> hook);

private:
    void onTryToApplyVideoSettingsCmd(Command* command);
    void onApplyVideoSettingsCmd(Command* command);
    // The encoded frame, or null when encoding gave nothing. Encoder lock held.
    VideoFrame* encode(VideoFrame& input, bool& keyFrame, int& parameterSetSize);
    void closeLog();

    Mutex m_encoderLock;
    std::unique_ptr<h264ippEncoder> m_encoder;
    bool m_headerSent = false;
    FILE* m_perfLog = nullptr;
    std::function<void(const VideoFrame&)> m_beforeEncode;
};
