/*
 * Plays a capture card library from a test's script: devices are described by a spec, plugged and
 * unplugged by the test, and hand out pictures and sound when it asks. A client hears of a device
 * as an observer, selects inputs and a mode, and passes a capture observer to BeginCapture;
 * deliverVideo and deliverAudio then call that observer on the test's own thread. Each device
 * guards its selections, call log and observer with one mutex, and the library guards its lists
 * with another. Capture observers are called with the device's mutex free, device observers with
 * the library's mutex held.
 */
#include "platform/cards/SimulatedMediaLibrary.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// The spec is moved first, so the size is read from the member and not from the emptied parameter.
// Each video input starts with no audio input selected.
SimulatedMediaDevice::SimulatedMediaDevice(SimulatedMediaDeviceSpec spec)
    : m_spec(std::move(spec)), m_audioInputs(m_spec.inputs.size(), -1) {}

// Takes m_lock itself, and the mutex is not recursive, so callers log before they lock. Logging
// first also records the calls that go on to throw.
void SimulatedMediaDevice::log(std::string call) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.push_back(std::move(call));
}

std::vector<std::string> SimulatedMediaDevice::calls() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
}

void SimulatedMediaDevice::clearCalls() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.clear();
}

bool SimulatedMediaDevice::capturing() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_capturing;
}

// Needs no lock: the spec is const after construction.
void SimulatedMediaDevice::ListVideoInputs(std::vector<std::string>& names) {
    names.clear();
    for (const SimulatedMediaDeviceSpec::Input& input : m_spec.inputs)
        names.push_back(input.name);
}

int SimulatedMediaDevice::CurrentVideoInput() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_input;
}

void SimulatedMediaDevice::setThrowing(int videoInput, int audioInput) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_throwingVideoInput = videoInput;
    m_throwingAudioInput = audioInput;
}

void SimulatedMediaDevice::SelectVideoInput(int index) {
    log("SelectVideoInput " + std::to_string(index));
    std::lock_guard<std::mutex> lock(m_lock);
    // The index test keeps -1, which stands for no throwing input, from matching a call with -1.
    // Both throws come before the assignments, so a failed call leaves the old selection.
    if (index >= 0 && index == m_throwingVideoInput)
        throw std::runtime_error("simulated media device: the input does not open");
    if (index < 0 || size_t(index) >= m_spec.inputs.size())
        throw std::out_of_range("simulated media device: no such video input");
    m_input = index;
    // A mode index counts within one input's list, so a new input starts again at its first mode.
    // The audio selection is kept per input and survives the switch.
    m_mode = 0;
}

void SimulatedMediaDevice::ListVideoModes(std::vector<std::string>& names) {
    std::lock_guard<std::mutex> lock(m_lock);
    names.clear();
    // A device without inputs still has m_input 0; the bound test then leaves the list empty.
    if (size_t(m_input) < m_spec.inputs.size())
        for (const SimulatedMediaDeviceSpec::Mode& mode : m_spec.inputs[size_t(m_input)].modes)
            names.push_back(mode.name);
}

int SimulatedMediaDevice::CurrentVideoMode() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mode;
}

void SimulatedMediaDevice::SelectVideoMode(int index) {
    log("SelectVideoMode " + std::to_string(index));
    std::lock_guard<std::mutex> lock(m_lock);
    // Stored without a range check; selectedMode turns an index outside the list into null.
    m_mode = index;
}

void SimulatedMediaDevice::ListAudioInputs(std::vector<std::string>& names) {
    std::lock_guard<std::mutex> lock(m_lock);
    names.clear();
    if (size_t(m_input) < m_spec.inputs.size())
        names = m_spec.inputs[size_t(m_input)].audioInputs;
}

int SimulatedMediaDevice::CurrentAudioInput() {
    std::lock_guard<std::mutex> lock(m_lock);
    return size_t(m_input) < m_audioInputs.size() ? m_audioInputs[size_t(m_input)] : -1;
}

void SimulatedMediaDevice::SelectAudioInput(int index) {
    log("SelectAudioInput " + std::to_string(index));
    std::lock_guard<std::mutex> lock(m_lock);
    // As with the video inputs, -1 matches nothing here. A negative index clears the selection of
    // the current video input.
    if (index >= 0 && index == m_throwingAudioInput)
        throw std::runtime_error("simulated media device: the audio input does not open");
    if (size_t(m_input) < m_audioInputs.size())
        m_audioInputs[size_t(m_input)] = index;
}

// Called under m_lock. The pointer leads into the const spec, so it stays valid after the lock is
// released.
const SimulatedMediaDeviceSpec::Mode* SimulatedMediaDevice::selectedMode() const {
    if (size_t(m_input) >= m_spec.inputs.size())
        return nullptr;
    const std::vector<SimulatedMediaDeviceSpec::Mode>& modes = m_spec.inputs[size_t(m_input)].modes;
    return m_mode >= 0 && size_t(m_mode) < modes.size() ? &modes[size_t(m_mode)] : nullptr;
}

void SimulatedMediaDevice::QueryStreamInfo(mmedia::SVideoInfo& video, mmedia::SAudioInfo& audio) {
    std::lock_guard<std::mutex> lock(m_lock);
    const SimulatedMediaDeviceSpec::Mode* mode = selectedMode();
    // Without a selected mode or audio input the matching structure comes back
    // default-initialised, so no values of an earlier query remain.
    video = mode ? mode->video : mmedia::SVideoInfo{};
    const bool audioSelected = size_t(m_input) < m_audioInputs.size() && m_audioInputs[size_t(m_input)] >= 0;
    audio = audioSelected ? m_spec.audio : mmedia::SAudioInfo{};
}

void SimulatedMediaDevice::BeginCapture(mmedia::ICaptureObserver* observer) {
    log("BeginCapture");
    // Thrown before the observer is stored: deliveries still go to the observer of an earlier
    // successful call, if there was one.
    if (m_spec.throwOnBegin)
        throw std::runtime_error("simulated media device: capture does not begin");
    std::lock_guard<std::mutex> lock(m_lock);
    m_observer = observer;
    m_capturing = true;
}

void SimulatedMediaDevice::EndCapture() {
    log("EndCapture");
    std::lock_guard<std::mutex> lock(m_lock);
    // m_observer stays set on purpose of the late deliveries, so it must outlive them.
    m_capturing = false;
}

uint32_t SimulatedMediaDevice::rowBytes(uint32_t code, uint32_t width) {
    switch (code) {
    case 0x1000:
        return width * 4;
    case 0x2100:
    case 0x2101:
        // Rows come in whole blocks of 48 pixels and 128 bytes: width 1280 gives 27 blocks, so
        // 3456 bytes.
        return (width + 47) / 48 * 128;
    default:
        return width * 2;
    }
}

void SimulatedMediaDevice::deliverVideo(int64_t time, uint8_t value, int rowAdjust, bool nullData) {
    mmedia::ICaptureObserver* observer;
    uint32_t row;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const SimulatedMediaDeviceSpec::Mode* mode = selectedMode();
        observer = m_observer;
        if (!observer || !mode)
            return;
        // Signed 64-bit arithmetic lets a negative rowAdjust shorten the row without wrapping; the
        // result stops at 0. A 3840-byte row with -40 becomes 3800.
        row = uint32_t(std::max<int64_t>(
            0, int64_t(rowBytes(mode->video.format & 0xFFFF, mode->video.width)) + rowAdjust));
        m_buffer.assign(size_t(row) * mode->video.height, value);
    }
    // Called without the lock, so the observer may call the device again. The row length is passed
    // even with a null picture.
    observer->OnVideoFrame(time, nullData ? nullptr : m_buffer.data(), row);
}

void SimulatedMediaDevice::deliverAudio(int64_t time, uint32_t frames, uint8_t value) {
    mmedia::ICaptureObserver* observer;
    std::vector<uint8_t> samples;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        observer = m_observer;
        if (!observer)
            return;
        // The channel count sits in bits 8 to 15 of the format, and 0 counts as one channel. At
        // four bytes a sample, 480 frames of two channels make 3840 bytes.
        const uint32_t channels = (m_spec.audio.format >> 8) & 0xFF;
        samples.assign(size_t(frames) * std::max(channels, 1u) * 4, value);
    }
    observer->OnAudioSamples(time, samples.data(), frames);
}

size_t SimulatedMediaLibrary::addDevice(SimulatedMediaDeviceSpec spec) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Held by pointer, so references from device() stay valid when the vector grows. Devices are
    // not removed, so an index stays valid too.
    m_devices.push_back(std::make_unique<SimulatedMediaDevice>(std::move(spec)));
    m_plugged.push_back(false);
    return m_devices.size() - 1;
}

SimulatedMediaDevice& SimulatedMediaLibrary::device(size_t index) {
    std::lock_guard<std::mutex> lock(m_lock);
    return *m_devices.at(index);
}

// Plugging a plugged device does nothing, and an unknown index throws. Observers run under m_lock
// and must not call the library back.
void SimulatedMediaLibrary::plug(size_t index) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_plugged.at(index))
        return;
    m_plugged[index] = true;
    for (IObserver* observer : m_observers)
        observer->OnDevicePlugged(m_devices[index].get());
}

// The device object lives on after this, so it can be plugged again under the same index.
void SimulatedMediaLibrary::unplug(size_t index) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_plugged.at(index))
        return;
    m_plugged[index] = false;
    for (IObserver* observer : m_observers)
        observer->OnDeviceUnplugged(m_devices[index].get());
}

void SimulatedMediaLibrary::AddObserver(IObserver* observer) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_observers.push_back(observer);
    // Reports the devices already plugged under the same lock that adds the observer, so a plug on
    // another thread is neither missed nor reported twice.
    for (size_t i = 0; i < m_devices.size(); ++i)
        if (m_plugged[i])
            observer->OnDevicePlugged(m_devices[i].get());
}

void SimulatedMediaLibrary::RemoveObserver(IObserver* observer) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Drops every entry of an observer added more than once. Since notifications run under the
    // lock, none reaches it after this returns.
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}
