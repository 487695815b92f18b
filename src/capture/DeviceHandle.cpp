/*
 * Routes calls on an opaque device handle to the back end registered for the handle's interface
 * and type. Registration fills two tables of atomic pointers, one general and one for audio. An
 * open looks up the back end, has it make the device object and keeps that object with the
 * interface and type in a new handle. Later calls look the back end up again from those stored
 * values, so it must stay registered while handles made through it are in use. A handle without an
 * object is not passed to a back end.
 */
#include "capture/DeviceHandle.h"

#include "Control/DebugLog.h"

#include <array>
#include <atomic>

namespace {

// Both tables are indexed by interface number, and an empty slot is null. The release stores in
// the register functions pair with the acquire loads in backendOf(), so a thread that sees a
// pointer also sees what was written to the back end before it was registered.
std::array<std::atomic<DeviceBackend*>, kDeviceInterfaceCount> g_backends{};
std::array<std::atomic<DeviceBackend*>, kDeviceInterfaceCount> g_audioBackends{};

// DeviceInterface is a plain int, so a caller can pass any number: 0 to 2 are accepted, -1 and 3
// are refused. This must be asked before the cast to size_t, which would turn -1 into a huge
// index.
bool known(DeviceInterface deviceInterface) {
    return deviceInterface >= 0 && deviceInterface < kDeviceInterfaceCount;
}

DeviceBackend* backendOf(DeviceInterface deviceInterface, DeviceType type = kVideoDeviceType) {
    if (!known(deviceInterface))
        return nullptr;
    // The audio slot wins for audio, and an empty one falls through to the general slot. With only
    // g_backends[2] filled, an audio open on interface 2 gets that general back end.
    if (type == kAudioDeviceType) {
        if (DeviceBackend* audio = g_audioBackends[size_t(deviceInterface)].load(std::memory_order_acquire))
            return audio;
    }
    return g_backends[size_t(deviceInterface)].load(std::memory_order_acquire);
}

DeviceHandle* handleOf(void* handle) {
    return static_cast<DeviceHandle*>(handle);
}

// Also null when the open left no object, so callers that test the result alone may go on to use
// device->object.
DeviceBackend* backendOf(DeviceHandle* handle) {
    return handle && handle->object ? backendOf(handle->deviceInterface, handle->type) : nullptr;
}

DeviceHandle* open(DeviceOpenRequest request, DeviceInterface deviceInterface, const char* logLine) {
    auto* handle = new DeviceHandle;
    handle->type = request.type;
    handle->deviceInterface = deviceInterface;
    // The object stays null when no back end is registered or when Open() answers null. The handle
    // is returned in both cases, and the caller must still give it to CloseDevice().
    if (DeviceBackend* backend = backendOf(deviceInterface, request.type))
        handle->object = backend->Open(request);
    DebugLog(logLine, handle->object != nullptr);
    return handle;
}

} // namespace

void RegisterDeviceBackend(DeviceInterface deviceInterface, DeviceBackend* backend) {
    if (!known(deviceInterface)) {
        DebugLog("RegisterDeviceBackend: no device interface %d", deviceInterface);
        return;
    }
    // Replaces whatever the slot held without deleting it, since the table does not own its back
    // ends.
    g_backends[size_t(deviceInterface)].store(backend, std::memory_order_release);
}

void RegisterAudioDeviceBackend(DeviceInterface deviceInterface, DeviceBackend* backend) {
    if (!known(deviceInterface)) {
        DebugLog("RegisterAudioDeviceBackend: no device interface %d", deviceInterface);
        return;
    }
    g_audioBackends[size_t(deviceInterface)].store(backend, std::memory_order_release);
}

DeviceBackend* RegisteredDeviceBackend(DeviceInterface deviceInterface) {
    return backendOf(deviceInterface);
}

DeviceBackend* RegisteredAudioDeviceBackend(DeviceInterface deviceInterface) {
    return backendOf(deviceInterface, kAudioDeviceType);
}

DeviceHandle* OpenVideoDevice(DeviceNameInfo info, void* userData, DeviceVideoCallback video,
                              DeviceSystemTimeCallback systemTime, DeviceErrorCallback error,
                              DeviceInterface deviceInterface, double fps) {
    DeviceOpenRequest request;
    request.info = std::move(info);
    request.type = kVideoDeviceType;
    request.fps = fps;
    request.userData = userData;
    request.video = video;
    request.systemTime = systemTime;
    request.error = error;
    return open(std::move(request), deviceInterface, "OpenVideoDevice %x..... ");
}

DeviceHandle* OpenAudioDevice(DeviceNameInfo info, void* userData, long sampleRate, long second, long third,
                              double first, double last, DeviceAudioCallback audio,
                              DeviceSystemTimeCallback systemTime, DeviceErrorCallback error,
                              DeviceInterface deviceInterface) {
    DeviceOpenRequest request;
    request.info = std::move(info);
    request.type = kAudioDeviceType;
    request.userData = userData;
    request.audio = audio;
    // For other interfaces the format keeps its zeros: a sampleRate of 48000 passed with interface
    // 2 reaches the back end as 0.
    if (deviceInterface == kReadInterface)
        request.audioFormat = DeviceAudioRequest{sampleRate, second, third, first, last};
    request.systemTime = systemTime;
    request.error = error;
    return open(std::move(request), deviceInterface, "OpenAudioDevice %x..... ");
}

void CloseDevice(void* handle) {
    DeviceHandle* device = handleOf(handle);
    if (!device)
        return;
    DebugLog("CloseDevice %x..... ", device->object != nullptr);
    // The back end closes the object while the handle still holds the pointer to it; the handle
    // goes last and must not be used afterwards.
    if (DeviceBackend* backend = backendOf(device))
        backend->Close(device->object);
    delete device;
}

bool IsDeviceValid(void* handle) {
    DeviceHandle* device = handleOf(handle);
    DeviceBackend* backend = backendOf(device);
    return backend && backend->IsValid(device->object, device->type);
}

// Writes nothing when the handle reaches no back end, so callers should set both outputs
// beforehand.
void GetDeviceError(void* handle, int& code, std::string& text) {
    DeviceHandle* device = handleOf(handle);
    if (DeviceBackend* backend = backendOf(device))
        backend->GetError(device->object, code, text);
}

void StartDeviceGrabbing(void* handle, bool flag) {
    DeviceHandle* device = handleOf(handle);
    if (DeviceBackend* backend = backendOf(device))
        backend->StartGrabbing(device->object, flag);
}

void StopDeviceGrabbing(void* handle) {
    DeviceHandle* device = handleOf(handle);
    if (DeviceBackend* backend = backendOf(device))
        backend->StopGrabbing(device->object);
}

bool IsMatroxDevice(void* handle) {
    DeviceHandle* device = handleOf(handle);
    // This lookup goes by interface and type and does not look at the object, which is why the
    // return line tests device->object itself.
    DeviceBackend* backend = device ? backendOf(kStreamingInterface, device->type) : nullptr;
    return device && device->object && backend && backend->IsMatrox(device->object, device->type);
}

bool IsMuxedDevice(void* handle) {
    DeviceHandle* device = handleOf(handle);
    DeviceBackend* backend = device ? backendOf(kStreamingInterface, device->type) : nullptr;
    return device && device->object && backend && backend->IsMuxed(device->object, device->type);
}

int GetSessionIDForDevice(void* handle) {
    DeviceHandle* device = handleOf(handle);
    DeviceBackend* backend = device ? backendOf(kStreamingInterface, device->type) : nullptr;
    // The answer 0 therefore covers a null handle, a device that did not open and an empty
    // streaming slot, as well as a back end that answers 0 itself.
    if (!device || !device->object || !backend)
        return 0;
    return backend->GetSessionID(device->object, device->type);
}

DeviceInterface GetDeviceInterface(void* handle) {
    DeviceHandle* device = handleOf(handle);
    return device ? device->deviceInterface : -1;
}

DeviceType GetDeviceType(void* handle) {
    DeviceHandle* device = handleOf(handle);
    return device ? device->type : -1;
}

std::vector<DeviceNameInfo> GetMediaDeviceList(DeviceType type, DeviceInterface deviceInterface) {
    // Only the interface number is mapped, not the type: an audio list for interface 1 asks
    // interface 0's audio back end first, then its general one.
    const DeviceInterface listed = deviceInterface == kFireWireInterface ? kReadInterface : deviceInterface;
    DeviceBackend* backend = backendOf(listed, type);
    return backend ? backend->GetDeviceList(type) : std::vector<DeviceNameInfo>{};
}

bool GetAudioDeviceParams(const DeviceNameInfo& info, int& bits, int& rate, int& channels,
                          DeviceInterface deviceInterface) {
    // Cleared before the lookup, so the outputs are zero even when no back end is there to fill
    // them.
    bits = rate = channels = 0;
    DeviceBackend* backend = backendOf(deviceInterface, kAudioDeviceType);
    return backend && backend->GetAudioDeviceParams(info, bits, rate, channels);
}

bool GetDeviceFrameInterval(void* handle, long& numerator, long& denominator) {
    DeviceHandle* device = handleOf(handle);
    DeviceBackend* backend = backendOf(device);
    return backend && backend->GetFrameInterval(device->object, numerator, denominator);
}
