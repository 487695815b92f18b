/*
 * Translates the back end's untyped object calls into calls on AudioInputDevice. Open creates the
 * device and has the subclass's openInput set it up; the other calls cast the pointer back, and
 * Close deletes it.
 */
#include "capture/AudioInputBackend.h"

#include "capture/AudioInputDevice.h"

namespace {

AudioInputDevice* deviceOf(void* object) {
    return static_cast<AudioInputDevice*>(object);
}

} // namespace

void* AudioInputBackend::Open(const DeviceOpenRequest& request) {
    if (request.type != kAudioDeviceType)
        return nullptr;
    auto* device = new AudioInputDevice(request, m_nextSession++);
    // The device is returned even if this fails, so the caller can ask IsValid and GetError and
    // must still call Close.
    openInput(*device, request);
    return device;
}

void AudioInputBackend::Close(void* object) {
    delete deviceOf(object);
}

bool AudioInputBackend::IsValid(void* object, DeviceType) {
    return deviceOf(object)->isValid();
}

void AudioInputBackend::GetError(void* object, int& code, std::string& text) {
    deviceOf(object)->error(code, text);
}

void AudioInputBackend::StartGrabbing(void* object, bool) {
    deviceOf(object)->start();
}

void AudioInputBackend::StopGrabbing(void* object) {
    deviceOf(object)->stop();
}

int AudioInputBackend::GetSessionID(void* object, DeviceType) {
    return deviceOf(object)->sessionId();
}
