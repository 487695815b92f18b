#pragma once

#include "platform/codec/H264Decoder.h"

#include <cstdint>
#include <memory>
#include <vector>

class H264vSoftsDecoderCommander;
class VideoCallbackReceive;
class VideoFrame;

// Decodes the H.264 NAL units a streaming capture box delivers, one bare unit a call, into planar
// 4:2:0 pictures for the box's receiver. Pictures are copied tightly into one buffer sized from the
// decoded picture; 8-bit 4:2:2 and 4:4:4 pictures are brought to 4:2:0. Deeper samples, unknown
// chroma layouts, pictures beyond 8192 x 8192 and a time scale of 0 give a rate-limited log line
// and no picture. A call without data ends the stream: the pictures still held come out.
//
// One thread at a time (the box decodes under its video lock); the decoder has threads of its own.
class H264vSoftsDecoder {
public:
    static constexpr int kMaxSide = 8192;

    H264vSoftsDecoder();
    virtual ~H264vSoftsDecoder();

    virtual bool Initialize();
    virtual void Destroy();
    bool isOpened() const { return m_opened; }

    // Ticks per second of the times given to DecodeFrame; the owner sets it after Initialize.
    void setTimeScale(int32_t timeScale) { m_timeScale = timeScale; }
    int32_t timeScale() const { return m_timeScale; }

    // One NAL unit without start code, shown at `time` ticks; no data drains the decoder.
    void DecodeFrame(const uint8_t* data, int length, int64_t time, VideoCallbackReceive* receiver);

    // One encoded frame ("H264VSOFTS" or "H264IPP": NAL units behind 4-byte lengths); the pictures
    // go out on the commander's output 1 as new "YUV12" frames. 1 when it ran, 0 when it did
    // nothing. Parameter sets given with SetParameterSets go in front of the next frame, for streams
    // that announce them out of band.
    int DecodeFrame(VideoFrame* frame, H264vSoftsDecoderCommander* commander);
    void SetParameterSets(const uint8_t* sps, int spsSize, const uint8_t* pps, int ppsSize);
    // The pictures the decoder still holds go out through the commander; a new stream may follow.
    void Flush(H264vSoftsDecoderCommander* commander);

private:
    void sendPicture(const H264Decoder::Picture& picture, H264vSoftsDecoderCommander* commander);

    std::unique_ptr<H264Decoder> m_decoder;
    bool m_opened = false;
    int32_t m_nextOutputFrame = -1;
    std::vector<uint8_t> m_picture; // only grows
    std::vector<uint8_t> m_unit;    // start code + the NAL unit, or a frame as Annex B
    std::vector<uint8_t> m_parameterSets; // Annex B, due before the next frame
    std::unique_ptr<VideoFrame> m_header; // the last frame's header, for the pictures' headers
    int32_t m_timeScale = 0;
};
