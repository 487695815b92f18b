/*
 * Free functions through which callers open, run and close an input device, each forwarding to the
 * current back end or to the handle it produced. The back end is an atomic pointer, null until one
 * is installed. A null handle is accepted throughout and reads as invalid, with no error, session
 * 0 and nothing to start or stop.
 */
#include "audio/AudioDeviceLayer.h"

#include "Control/DebugLog.h"
#include "audio/PulseAudioDeviceBackend.h"

#include <atomic>

namespace audiodevice {

namespace {
std::atomic<DeviceBackend*> s_backend{nullptr};
} // namespace

void setAudioDeviceBackend(DeviceBackend* backend) {
    s_backend.store(backend);
}

DeviceBackend& audioDeviceBackend() {
    if (DeviceBackend* installed = s_backend.load())
        return *installed;
    // Built on the first call that finds no installed back end, then kept until the program exits.
    static PulseAudioDeviceBackend pulse;
    return pulse;
}

DeviceHandle* OpenAudioDevice(const OpenRequest& request) {
    std::unique_ptr<DeviceHandle> handle = audioDeviceBackend().open(request);
    // Logged before release(), while the unique_ptr can still be queried.
    DebugLog("OpenAudioDevice %x..... %s", reinterpret_cast<uintptr_t>(handle.get()),
             handle && handle->isValid() ? "opened" : "not opened");
    return handle.release();
}

bool IsDeviceValid(const DeviceHandle* handle) {
    return handle && handle->isValid();
}

void GetDeviceError(const DeviceHandle* handle, int& code, std::string& text) {
    code = 0;
    text.clear();
    if (handle)
        handle->error(code, text);
}

bool GetAudioDeviceParams(const DeviceNameInfo& device, int& bits, int& rate, int& channels) {
    // Cleared first, so the outputs are defined even if the back end leaves them untouched.
    bits = rate = channels = 0;
    return audioDeviceBackend().deviceParams(device, bits, rate, channels);
}

void CloseDevice(DeviceHandle* handle) {
    // Stopped while the object is still whole, before its destructor runs.
    if (handle)
        handle->stop();
    delete handle;
}

void StartDeviceGrabbing(DeviceHandle* handle, bool muxed) {
    if (handle)
        handle->start(muxed);
}

void StopDeviceGrabbing(DeviceHandle* handle) {
    if (handle)
        handle->stop();
}

int GetSessionIDForDevice(const DeviceHandle* handle) {
    return handle ? handle->sessionId() : 0;
}
bool IsMuxedDevice(const DeviceHandle* handle) {
    return handle && handle->isMuxed();
}
bool IsMatroxDevice(const DeviceHandle* handle) {
    return handle && handle->isMatrox();
}

} // namespace audiodevice
