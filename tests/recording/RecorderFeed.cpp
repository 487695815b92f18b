/*
 * Turns a clip into the packets a recorder receives, merging video and audio by their times plus
 * the delays set on the feed. Each frame is copied into a new packet and handed over on the
 * calling thread. What the recorder passes on ends in PassedPackets, which counts and deletes it,
 * so sent and passed numbers can be compared.
 */
#include "recording/RecorderFeed.h"

#include "Control/AudioFrame.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"

#include <cstring>

// Takes ownership: packets on other pins are deleted too, just not counted.
void PassedPackets::ReceivePacket(Packet* packet, int inputPin) {
    if (inputPin == 0)
        ++m_video;
    else if (inputPin == 1)
        ++m_audio;
    delete packet;
}

void PassedPackets::ReceiveCommandPacket(Packet* packet, int) {
    delete packet;
}

RecorderFeed::RecorderFeed(CommandTarget& recorder, PassedPackets& passed) : m_recorder(recorder) {
    recorder.ConnectTo(passed, 0, 0);
    recorder.ConnectTo(passed, 1, 1);
}

void RecorderFeed::start() {
    m_recorder.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 0);
}

void RecorderFeed::stop() {
    m_recorder.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Stop), 0);
}

void RecorderFeed::feed(const testmedia::MediaClip& clip, double fromMs, double toMs, double shiftMs) {
    size_t v = 0;
    size_t a = 0;
    while (v < clip.video.size() || a < clip.audio.size()) {
        // Delays change only the sending order, never the time written into the frame. With
        // audioLeadMs at 100, the picture of time 0 waits until the audio before 100 ms is out.
        const auto videoAt = [&] {
            const double dts = clip.video[v].dtsMs;
            return dts + audioLeadMs + (videoLateMs ? videoLateMs(dts) : 0.0);
        };
        const auto audioAt = [&] {
            const double time = clip.audio[a].timeMs;
            return time + (audioLateMs ? audioLateMs(time) : 0.0);
        };
        // The size checks come first because the lambdas index the clip. On equal times video goes
        // first.
        const bool takeVideo = a >= clip.audio.size() || (v < clip.video.size() && videoAt() <= audioAt());
        if (takeVideo) {
            const testmedia::VideoAccessUnit& unit = clip.video[v];
            // The range is tested on the clip's own time, before shiftMs. Its end is excluded, so
            // feeding 0 to 1000 and then 1000 to 2000 sends no frame twice.
            if (sendVideo && unit.dtsMs >= fromMs && unit.dtsMs < toMs) {
                if (beforeVideo)
                    beforeVideo(v);
                auto* frame = new VideoFrame;
                frame->allocate(unsigned(unit.data.size()), nullptr);
                std::memcpy(frame->data, unit.data.data(), unit.data.size());
                frame->format = VideoFrame::H264VSOFTS;
                frame->qtKeyFrame = unit.key;
                frame->time = unit.dtsMs + shiftMs;
                frame->setSize(clip.width, clip.height);
                // The recorder owns the frame from here on, so it isn't touched again.
                m_recorder.ReceivePacket(frame, 0);
                if (afterVideo)
                    afterVideo(v);
                ++m_sentVideo;
            }
            ++v;
            continue;
        }
        const testmedia::AudioAccessUnit& unit = clip.audio[a];
        if (sendAudio && unit.timeMs >= fromMs && unit.timeMs < toMs) {
            auto* frame = new AudioFrame;
            frame->allocate(unsigned(unit.data.size()), nullptr);
            std::memcpy(frame->data, unit.data.data(), unit.data.size());
            frame->format = AudioFrame::Format::Aac;
            frame->sampleRate = clip.sampleRate;
            frame->channels = clip.channels;
            frame->sampleCount = 1;
            // The position has to move with the time: 500 ms at 44100 Hz adds 22050 samples, any
            // fraction being cut off.
            frame->samplePosition = unit.samplePosition + int64_t(shiftMs * clip.sampleRate / 1000);
            frame->time = unit.timeMs + shiftMs;
            m_recorder.ReceivePacket(frame, 1);
            ++m_sentAudio;
        }
        // Skipped frames advance the index as well, or the loop would not end.
        ++a;
    }
}
