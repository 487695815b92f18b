#pragma once

#include "platform/cards/MediaDeviceApi.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A device of the simulated media library as a test describes it: its inputs, each with its audio
// inputs and video modes, the audio format, and which calls throw.
struct SimulatedMediaDeviceSpec {
    struct Mode {
        std::string name;
        mmedia::SVideoInfo video;
    };
    struct Input {
        std::string name;
        std::vector<std::string> audioInputs;
        std::vector<Mode> modes;
    };
    std::string name;
    std::string id;
    std::vector<Input> inputs;
    mmedia::SAudioInfo audio;
    bool throwOnBegin = false;
};

// One simulated device. Its pictures and sound come when the test asks (deliverVideo and
// deliverAudio, on the calling thread, which plays the library's): to the observer of the last
// BeginCapture, also after EndCapture, as a library may still deliver then. The library owns the
// devices; the reference count is only counted. Every call is logged.
class SimulatedMediaDevice : public mmedia::ICaptureDevice {
public:
    explicit SimulatedMediaDevice(SimulatedMediaDeviceSpec spec);

    void AddDeviceRef() override { ++m_references; }
    void DropDeviceRef() override { --m_references; }
    void QueryName(std::string& name) override { name = m_spec.name; }
    void QueryId(std::string& id) override { id = m_spec.id; }
    void ListVideoInputs(std::vector<std::string>& names) override;
    int CurrentVideoInput() override;
    void SelectVideoInput(int index) override;
    void ListVideoModes(std::vector<std::string>& names) override;
    int CurrentVideoMode() override;
    void SelectVideoMode(int index) override;
    void ListAudioInputs(std::vector<std::string>& names) override;
    int CurrentAudioInput() override;
    void SelectAudioInput(int index) override;
    void QueryStreamInfo(mmedia::SVideoInfo& video, mmedia::SAudioInfo& audio) override;
    void BeginCapture(mmedia::ICaptureObserver* observer) override;
    void EndCapture() override;

    // A picture of the selected mode filled with `value`, rows of the mode's natural length plus
    // `rowAdjust` bytes (fewer when negative); `nullData` hands a null pointer instead.
    void deliverVideo(int64_t time, uint8_t value, int rowAdjust = 0, bool nullData = false);
    // `frames` sample frames of the audio format, every byte `value`.
    void deliverAudio(int64_t time, uint32_t frames, uint8_t value = 0);

    // From now on SelectVideoInput and SelectAudioInput throw for these indexes (-1: none).
    void setThrowing(int videoInput, int audioInput);

    int references() const { return m_references.load(); }
    bool capturing() const;
    std::vector<std::string> calls() const;
    void clearCalls();
    // Bytes of one picture row at this width for the pixel format code.
    static uint32_t rowBytes(uint32_t code, uint32_t width);

private:
    void log(std::string call);
    const SimulatedMediaDeviceSpec::Mode* selectedMode() const;

    const SimulatedMediaDeviceSpec m_spec;
    std::atomic<int> m_references{0};
    mutable std::mutex m_lock;
    int m_input = 0;
    int m_mode = 0;
    std::vector<int> m_audioInputs; // the selected audio input of each video input; -1: none
    bool m_capturing = false;
    int m_throwingVideoInput = -1;
    int m_throwingAudioInput = -1;
    mmedia::ICaptureObserver* m_observer = nullptr;
    std::vector<std::string> m_calls;
    std::vector<uint8_t> m_buffer;
};

// The simulated library's device list: devices a test adds, then plugs and unplugs; observers hear
// of it on the plugging thread.
class SimulatedMediaLibrary : public mmedia::CCaptureDeviceManager {
public:
    // Adds an unplugged device; answers its index.
    size_t addDevice(SimulatedMediaDeviceSpec spec);
    SimulatedMediaDevice& device(size_t index);
    void plug(size_t index);
    void unplug(size_t index);

    void AddObserver(IObserver* observer) override;
    void RemoveObserver(IObserver* observer) override;

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<SimulatedMediaDevice>> m_devices;
    std::vector<bool> m_plugged;
    std::vector<IObserver*> m_observers;
};
