#pragma once

#include "Control/AudioFrame.h"
#include "Control/VideoFrame.h"
#include "RTMP/RTMPWriterCommander.h"
#include "support/media/MediaClip.h"

#include <cstring>
#include <functional>

// One access unit of the clip as the encoder hands it on: video and audio frames in their own
// buffers, stamped `shiftMs` later than in the clip.
inline VideoFrame* clipVideoFrame(const testmedia::VideoAccessUnit& unit, double shiftMs = 0) {
    auto* frame = new VideoFrame();
    frame->allocate(unsigned(unit.data.size()), nullptr);
    std::memcpy(frame->data, unit.data.data(), unit.data.size());
    frame->format = VideoFrame::H264VSOFTS;
    frame->qtKeyFrame = unit.key;
    frame->time = unit.dtsMs + shiftMs;
    return frame;
}

inline AudioFrame* clipAudioFrame(const testmedia::MediaClip& clip, const testmedia::AudioAccessUnit& unit,
                                  double shiftMs = 0) {
    auto* frame = new AudioFrame();
    frame->allocate(unsigned(unit.data.size()), nullptr);
    std::memcpy(frame->data, unit.data.data(), unit.data.size());
    frame->format = AudioPayloadFormat::Aac;
    frame->sampleRate = clip.sampleRate;
    frame->channels = clip.channels;
    frame->sampleCount = unit.sampleCount;
    frame->samplePosition = unit.samplePosition + int64_t(shiftMs * clip.sampleRate / 1000.0);
    frame->time = unit.timeMs + shiftMs;
    return frame;
}

// Feeds the clip's access units to a writer in time order, video on input 0 and audio on input 1.
// `before` sees each frame before the writer does (it may mark it dropped, or act on the writer).
inline void feedClip(RTMPWriterCommander& writer, const testmedia::MediaClip& clip,
                     const std::function<void(Packet&, size_t index)>& before = {}) {
    size_t v = 0, a = 0;
    while (v < clip.video.size() || a < clip.audio.size()) {
        const bool video =
            a >= clip.audio.size() || (v < clip.video.size() && clip.video[v].dtsMs <= clip.audio[a].timeMs);
        Packet* packet = nullptr;
        int pin = 0;
        if (video) {
            packet = clipVideoFrame(clip.video[v++]);
        } else {
            packet = clipAudioFrame(clip, clip.audio[a++]);
            pin = 1;
        }
        if (before)
            before(*packet, v + a - 1);
        writer.ReceivePacket(packet, pin);
    }
}
