/*
 * Puts an audio grabber under a recording root and hands it a clock, an input list, a recorder
 * factory and a deferral hook, so the test decides what it sees and when. Packets sent through the
 * rig reach the grabber, leave by kOutputPin and end in RecordingOutput, whose list is locked
 * because delivery may come from other threads. Commands posted to the root run when deliverPosted
 * is called and deferred work when runDeferred is, so a test must call them to see the effects.
 */
#pragma once

#include "../sources/SourceFixtures.h"
#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "audio/AudioGrabberCommander.h"
#include "audio/AudioRecorderBase.h"
#include "audio/GetAudioDeviceInfCmd.h"
#include "audio/StoredAudioSourceList.h"
#include "settings/Base64.h"
#include "settings/QuorvinSettings.h"
#include "support/root/RecordingRoot.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// What leaves the grabber's output: every packet, kept in order.
class RecordingOutput : public CommandTarget {
public:
    explicit RecordingOutput(CommandTarget* root) : CommandTarget(root, "RecordingOutput") {}

    void ReceivePacket(Packet* packet, int) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_packets.emplace_back(packet);
    }
    void ReceiveCommandPacket(Packet* packet, int) override { ReceivePacket(packet, 0); }

    std::vector<std::unique_ptr<Packet>> take() {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The result is move-constructed before the lock is released and leaves the member empty,
        // so a second call returns just what arrived in between.
        return std::move(m_packets);
    }
    // Takes the audio frames only; the other packets go.
    std::vector<std::unique_ptr<AudioFrame>> takeFrames() {
        std::vector<std::unique_ptr<AudioFrame>> result;
        for (auto& packet : take()) {
            // The tag is checked before release(): a packet of another kind stays owned by the
            // temporary list and is freed with it when the loop ends.
            if (packet->kind == Packet::AudioFrameKind)
                result.emplace_back(static_cast<AudioFrame*>(packet.release()));
        }
        return result;
    }
    // The audio frames of `packets`.
    static std::vector<AudioFrame*> frames(const std::vector<std::unique_ptr<Packet>>& packets) {
        // These pointers are borrowed and dangle once `packets` is cleared or destroyed.
        std::vector<AudioFrame*> result;
        for (const auto& packet : packets) {
            if (packet->kind == Packet::AudioFrameKind)
                result.push_back(static_cast<AudioFrame*>(packet.get()));
        }
        return result;
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Packet>> m_packets;
};

// The camera stage as the grabber asks it: the selected device and whether it has audio.
class SelectedDevice : public CommandTarget {
public:
    explicit SelectedDevice(CommandTarget* root) : CommandTarget(root, "CameraCommander") {}

    void execCommand(Command* command) override {
        if (auto* info = dynamic_cast<GetSettingDeviceInfoCmd*>(command))
            info->info = device;
        if (auto* present = dynamic_cast<SettingDeviceAudioPresentCmd*>(command)) {
            present->info = device;
            present->audioPresent = hasAudio;
        }
        // The answer is written into the command itself, and the base class still gets the command
        // afterwards.
        CommandTarget::execCommand(command);
    }

    CaptureDeviceInfo device;
    bool hasAudio = false;
};

// A recording root with the grabber below it, a scripted clock, scripted system inputs, deferred work
// kept for the test to run, and the scripted device back end under the sources.
struct GrabberRig {
    // Static, so two live rigs would move each other's time; atomic, because one thread may tick
    // while another reads it.
    static inline std::atomic<double> clock{1000.0};

    GrabberRig() {
        clock = 1000.0;
        root.setGlobal("source_time_out", "5000");
        root.addCommandTarget(&selected);
        grabber = new AudioGrabberCommander(&root, "AudioGrabberCommander");
        AudioGrabberCommander::Environment environment;
        environment.now = [] { return clock.load(); };
        environment.systemInputs = [this](std::vector<AudioDeviceEntry>& list) {
            ++listings;
            list.insert(list.end(), inputs.begin(), inputs.end());
        };
        environment.defaultInputName = [] { return std::string(); };
        // Nothing waits for the delay: it is recorded and the work is parked until runDeferred.
        // That call empties `deferred` but not `deferredMs`, so after it the two lists no longer
        // match by index.
        environment.runLater = [this](int ms, std::function<void()> work) {
            deferredMs.push_back(ms);
            deferred.push_back(std::move(work));
        };
        // The rig's makeRecorder is looked up on each call, so a test may set it after the rig is
        // built.
        environment.makeRecorder =
            [this](const AudioDeviceEntry& device) -> std::unique_ptr<AudioRecorderBase> {
            return makeRecorder ? makeRecorder(device) : nullptr;
        };
        grabber->setEnvironment(std::move(environment));
        root.addCommandTarget(grabber);
        grabber->ConnectTo(output, AudioGrabberCommander::kOutputPin, 0);
    }
    // The rig owns the grabber through a raw pointer. It is detached and deleted in the body,
    // while the root, output and selected device it is connected to still exist.
    ~GrabberRig() {
        root.removeCommandTarget(grabber);
        delete grabber;
        root.removeCommandTarget(&selected);
    }

    // For example, input("a") gives {"a", 101, "a|a", "a"}, while input("b", 103) gives the fixed
    // speaker name and the path "@DEFAULT_MONITOR@|b".
    static AudioDeviceEntry input(const std::string& name, int type = 101) {
        if (type == 103)
            return {"Speaker's audio", 103, "@DEFAULT_MONITOR@|" + name, name};
        return {name, type, name + "|" + name, name};
    }

    static CaptureDeviceInfo device(const std::string& name, const std::string& path) {
        CaptureDeviceInfo info;
        info.name = name;
        info.devicePath = path;
        return info;
    }

    settings::SettingsHandler<settings::GlobalSettings> global() { return root.settings().GetGlobal(); }

    // Runs `work` as the clock thread would while this thread serves the GUI thread's queue.
    void onClockThread(const std::function<void()>& work) {
        // A plain join would hang if `work` waited for a posted command, so this thread keeps
        // delivering until the flag is set. The last delivery after the join picks up what was
        // posted just before the flag.
        std::atomic<bool> done{false};
        std::thread clockThread([&] {
            work();
            done = true;
        });
        while (!done.load()) {
            root.deliverPosted();
            std::this_thread::yield();
        }
        clockThread.join();
        root.deliverPosted();
    }

    void sendCode(int code) {
        auto* packet = new CommandPacket(code);
        packet->time = clock.load();
        grabber->ReceiveCommandPacketTarget(packet, 0);
    }
    void start() {
        onClockThread([this] { sendCode(CommandPacket::Start); });
    }
    void stop() {
        onClockThread([this] { sendCode(CommandPacket::Stop); });
    }
    void tick(double at) {
        // The clock moves first because sendCode stamps the packet from it. Unlike start and stop,
        // a tick runs on the calling thread.
        clock = at;
        sendCode(CommandPacket::FrameTick);
    }

    // A PCM frame of 16-bit samples, every value `value`.
    static AudioFrame* frame(double time, int samples, int rate = 48000, int channels = 2,
                             AudioSourceKind kind = AudioSourceKind::CaptureInput, int16_t value = 100) {
        auto* frame = new AudioFrame();
        // `samples` counts per channel: 48 stereo samples take 48 * 2 * 2 = 192 bytes and last 1
        // ms at 48000 Hz.
        frame->allocate(unsigned(samples * channels * 2), nullptr);
        auto* data = reinterpret_cast<int16_t*>(frame->data);
        for (int i = 0; i < samples * channels; ++i)
            data[i] = value;
        frame->time = time;
        frame->sampleCount = samples;
        frame->sampleRate = rate;
        frame->channels = channels;
        frame->sampleFormat = SampleFormat::Int16Le;
        frame->sourceType = kind;
        return frame;
    }

    void storeSources(const std::vector<StoredAudioSource>& sources) {
        global()->SetItemContent("audio_devices", StoredAudioSourceList::toSetting(sources));
    }
    std::vector<StoredAudioSource> storedSources() {
        return StoredAudioSourceList::fromSetting(global()->GetItemContent("audio_devices")).sources;
    }
    void runDeferred() {
        // The list is taken out before it runs, since an item may call runLater and grow
        // `deferred` during the loop; such new work waits for the next call.
        auto work = std::move(deferred);
        deferred.clear();
        for (auto& item : work)
            item();
    }

    // Declared ahead of the members built with &root, so it is constructed before them and
    // destroyed after them.
    RecordingRoot root;
    FakeDeviceBackend backend;
    SelectedDevice selected{&root};
    RecordingOutput output{&root};
    AudioGrabberCommander* grabber = nullptr;
    std::vector<AudioDeviceEntry> inputs;
    // Makes a device's source in place of the grabber's own choice, when it returns one.
    std::function<std::unique_ptr<AudioRecorderBase>(const AudioDeviceEntry&)> makeRecorder;
    int listings = 0;
    std::vector<int> deferredMs;
    std::vector<std::function<void()>> deferred;
};
