#pragma once

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "audio/MixerCommander.h"
#include "support/root/RecordingRoot.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// Keeps what leaves the mixer, with the pin it left on.
class MixerCollector : public CommandTarget {
public:
    MixerCollector() : CommandTarget(nullptr, "Collector") {}
    void ReceivePacket(Packet* packet, int inputPin) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        pins.push_back(inputPin);
        received.emplace_back(packet);
    }
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }

    // The mixed frames in the order they left.
    std::vector<const AudioFrame*> mixed() {
        std::lock_guard<std::mutex> hold(m_mutex);
        std::vector<const AudioFrame*> frames;
        for (const auto& packet : received) {
            if (auto* audio = dynamic_cast<const AudioFrame*>(packet.get());
                audio && audio->sourceId == AudioFrame::kMixerSourceId)
                frames.push_back(audio);
        }
        return frames;
    }
    // Every mixed value in order.
    std::vector<int16_t> samples() {
        std::vector<int16_t> all;
        for (const AudioFrame* frame : mixed()) {
            const auto* values = reinterpret_cast<const int16_t*>(frame->data);
            all.insert(all.end(), values, values + frame->length / 2);
        }
        return all;
    }

    // Hands every packet kept so far to `check` and forgets them.
    template <typename Check> void drain(Check check) {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (const auto& packet : received)
            check(*packet);
        received.clear();
        pins.clear();
    }

    std::mutex m_mutex;
    std::vector<int> pins;
    std::vector<std::unique_ptr<Packet>> received;
};

// A mixer under a recording root, fed on pins 0 and 1 by a bare source and read by a collector, on
// a clock the test sets. Dither is off unless a test turns it on before the start.
struct MixerRig {
    RecordingRoot root;
    MixerCommander mixer{&root, "MixerCommander"};
    CommandTarget source{nullptr, "source"};
    MixerCollector out;
    std::atomic<double> now{0.0};

    MixerRig() {
        root.addCommandTarget(&mixer);
        root.setGlobal("AudioAddNoise", "false");
        source.ConnectTo(mixer, 0, 0);
        source.ConnectTo(mixer, 1, 1);
        mixer.ConnectTo(out, 0, 0);
        mixer.ConnectTo(out, 1, 1);
        mixer.setTimeSource([this] { return now.load(); });
    }
    ~MixerRig() { root.removeCommandTarget(&mixer); }

    void enable(int id) {
        EnableAudioDeviceMixerCmd command;
        command.sourceId = id;
        mixer.execCommand(&command);
    }
    void disable(int id) {
        DisableAudioDeviceMixerCmd command;
        command.sourceId = id;
        mixer.execCommand(&command);
    }
    void start() { source.SendPacket(new CommandPacket(CommandPacket::Start), 1); }
    void stop() { source.SendPacket(new CommandPacket(CommandPacket::Stop), 1); }

    // One 16-bit frame of `frames` sample frames, every value `value`.
    static AudioFrame* frame(int sourceId, double timeMs, int frames, int16_t value, int rate = 44100,
                             int channels = 2) {
        auto* audio = new AudioFrame;
        audio->allocate(unsigned(frames * channels * 2), nullptr);
        auto* samples = reinterpret_cast<int16_t*>(audio->data);
        for (int k = 0; k < frames * channels; ++k)
            samples[k] = value;
        audio->time = timeMs;
        audio->sourceId = sourceId;
        audio->sampleRate = rate;
        audio->channels = channels;
        audio->sampleCount = frames;
        audio->sampleFormat = SampleFormat::Int16Le;
        audio->format = AudioPayloadFormat::Pcm;
        audio->sourceType = AudioSourceKind::CaptureInput;
        return audio;
    }
    void feed(int sourceId, double timeMs, int frames, int16_t value = 100, int rate = 44100, int channels = 2) {
        source.SendPacket(frame(sourceId, timeMs, frames, value, rate, channels), 1);
    }

    // Value counts of the mixed frames so far.
    std::vector<int64_t> emissions() {
        std::vector<int64_t> counts;
        for (const AudioFrame* frame : out.mixed())
            counts.push_back(frame->length / 2);
        return counts;
    }
};
