/*
 * Opens V4L2 nodes for read() capture and hands their pictures to the opener's callback. Open
 * finds or creates a record in the registry, openVideo takes the camera through its start steps,
 * and deliver then runs for each picture until Close drops the last handle. A failed start still
 * yields a registered record, so callers learn the outcome from IsValid and GetError, not from a
 * null handle. The bounds and settings services work apart from these records, each on a temporary
 * camera of its own.
 */
#include "capture/ReadPathBackend.h"

#include "Control/DebugLog.h"
#include "capture/GlobalDeviceControllerContainer.h"
#include "capture/SequenceGrabberDevice.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/V4l2Camera.h"
#include "platform/videocapture/V4l2Controls.h"
#include "platform/videocapture/V4l2ControlsDialog.h"

#include <QString>

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr double kDefaultFps = 30.0;

ReadPathBackend* registeredReadPath() {
    // Gives null when the registered back end is of another class, so the free functions below
    // need just one check.
    return dynamic_cast<ReadPathBackend*>(RegisteredDeviceBackend(kReadInterface));
}

// Sets `slot` from -1 to `value` once.
void setOnce(std::atomic<int64_t>& slot, int64_t value) {
    // The exchange succeeds only while the slot still holds -1, so later pictures can't move a
    // time once recorded.
    int64_t unset = -1;
    slot.compare_exchange_strong(unset, value);
}

} // namespace

SequenceGrabberDevice::SequenceGrabberDevice() = default;
// Destroying the camera pointer needs the complete V4l2Camera type, which is included here.
SequenceGrabberDevice::~SequenceGrabberDevice() = default;

ReadPathBackend::ReadPathBackend(V4l2DeviceBackend& devices, GlobalDeviceControllerContainer& registry)
    : m_devices(devices), m_registry(registry) {
    m_showPanel = [](V4l2ControlsDialog& dialog) { dialog.exec(); };
}

ReadPathBackend::~ReadPathBackend() = default;

std::vector<DeviceNameInfo> ReadPathBackend::GetDeviceList(DeviceType type) {
    return m_devices.GetDeviceList(type);
}

void* ReadPathBackend::Open(const DeviceOpenRequest& request) {
    if (request.type != kVideoDeviceType && request.type != kAudioDeviceType)
        return nullptr;
    // Held from the lookup to AddDevice; otherwise two opens of the same name could both miss and
    // create two records for one device.
    std::lock_guard<std::mutex> lock(m_lock);
    const GlobalDeviceControllerContainer::Registered known = m_registry.GetDeviceForName(request.info);
    if (known.record && known.type == request.type) {
        auto* shared = static_cast<SequenceGrabberDevice*>(known.record);
        // The record keeps the first opener's callbacks, user data and rate; those in this request
        // are not used.
        ++shared->handles;
        return shared;
    }
    SequenceGrabberDevice* device = nullptr;
    if (request.type == kVideoDeviceType) {
        device = openVideo(request);
    } else {
        device = new SequenceGrabberDevice;
        device->type = kAudioDeviceType;
        device->userData = request.userData;
        device->audio = request.audio;
        device->systemTime = request.systemTime;
        device->error = request.error;
        if (const DeviceNameInfo::DevInputInfo* input = request.info.current()) {
            device->deviceClass = input->deviceClass;
            device->displayName = input->displayName;
        }
        DebugLog("ReadPathBackend: audio is not read through this path (\"%s\")", device->displayName);
    }
    m_registry.AddDevice({device, device->type, device->deviceClass, device->displayName, device->error});
    return device;
}

SequenceGrabberDevice* ReadPathBackend::openVideo(const DeviceOpenRequest& request) {
    auto* device = new SequenceGrabberDevice;
    device->type = kVideoDeviceType;
    device->userData = request.userData;
    device->video = request.video;
    device->systemTime = request.systemTime;
    device->error = request.error;
    const DeviceNameInfo::DevInputInfo* input = request.info.current();
    if (!input)
        return device;
    device->deviceClass = input->deviceClass;
    device->displayName = input->displayName;
    const std::string node = m_devices.nodeFor(input->displayName);
    if (node.empty())
        return device; // no such device: registered, not selected, not valid
    // Set before the camera is tried, so a device that was found but failed to start is told apart
    // by its error code.
    device->selected = true;
    device->camera = std::make_unique<V4l2Camera>(m_devices.calls(), node);
    V4l2Camera& camera = *device->camera;
    camera.setDroppedFirstFrames(m_dropFirst);
    camera.setReadIo(true);
    const int width = input->width > 0 ? input->width : kDefaultWidth;
    const int height = input->height > 0 ? input->height : kDefaultHeight;
    const char* failedStep = nullptr;
    // The chain stops at the first step that fails and keeps its name for GetError: if negotiate
    // returns false, the text is "VIDIOC_S_FMT" and start is not tried.
    if (!camera.open())
        failedStep = "open";
    else if (!camera.offersReadIo())
        failedStep = "VIDIOC_QUERYCAP";
    else if (!camera.negotiate(width, height, request.fps > 0 ? request.fps : kDefaultFps))
        failedStep = "VIDIOC_S_FMT";
    else if (!camera.start([device](const V4l2Picture& picture) { deliver(*device, picture); }))
        failedStep = "read";
    if (failedStep) {
        // IsValid takes 0 as success, so a failure for which the camera has no code is stored as
        // -1.
        device->errorCode = camera.errorCode() ? camera.errorCode() : -1;
        device->errorText = failedStep;
        DebugLog("ReadPathBackend: %s of \"%s\" failed (%d)", failedStep, device->displayName, device->errorCode);
    }
    return device;
}

void ReadPathBackend::deliver(SequenceGrabberDevice& device, const V4l2Picture& picture) {
    const int64_t now = device.systemTime ? device.systemTime() : 0;
    setOnce(device.firstCallbackTime, now);
    setOnce(device.firstCallbackTimeValue, picture.timeUs);
    // A picture without data sets just the first pair of times: an empty one at 0 us followed by a
    // filled one at 33000 us leaves 0 as first callback value and 33000 as first data value.
    if (picture.data && picture.size > 0) {
        setOnce(device.firstDataTime, now);
        setOnce(device.firstDataTimeValue, picture.timeUs);
    }
    // Checked after the first times are stored, so pictures that arrive during a pause still count
    // for them.
    if (device.paused.load() != 0 || !device.video)
        return;
    DeviceFrameTimeInfo time;
    time.firstCallbackTime = device.firstCallbackTime.load();
    time.firstCallbackWithDataTime = device.firstDataTime.load();
    time.firstCallbackTimeValue = device.firstCallbackTimeValue.load();
    time.firstCallbackWithDataTimeValue = device.firstDataTimeValue.load();
    time.decompressStartTime = now;
    time.decompressEndTime = now; // the node delivers pictures undecoded
    time.timeValue = picture.timeUs;
    // Time values are in microseconds, so 2500000 at this scale is 2.5 seconds.
    time.timeScale = 1000000;
    time.systemTime = now;
    time.capturedUs = picture.capturedUs;
    device.video(&device, device.userData, picture.data, picture.size, picture.bytesPerRow, picture.width,
                 picture.height, time, picture.macFourcc);
}

void ReadPathBackend::Close(void* object) {
    auto* device = static_cast<SequenceGrabberDevice*>(object);
    if (!device)
        return;
    {
        // The count and the registry entry change under the same lock as in Open, so no new open
        // can pick up a record about to be deleted. The camera is stopped after the lock is
        // released, and other opens need not wait for it.
        std::lock_guard<std::mutex> lock(m_lock);
        if (--device->handles > 0)
            return;
        m_registry.RemoveDevice(device);
    }
    // Goes from 0 to 1 or from 1 to 2; deliver drops pictures at any value but 0, so they cease to
    // reach the callback while the camera stops.
    device->paused.fetch_add(1);
    // Must come before the delete, because the camera's picture callback holds this raw pointer.
    if (device->camera)
        device->camera->stop();
    delete device;
}

bool ReadPathBackend::IsValid(void* object, DeviceType type) {
    const auto* device = static_cast<SequenceGrabberDevice*>(object);
    if (!device || type != kVideoDeviceType || device->type != kVideoDeviceType)
        return false;
    return device->selected && device->camera && device->errorCode == 0 && !device->camera->unplugged();
}

void ReadPathBackend::GetError(void* object, int& code, std::string& text) {
    const auto* device = static_cast<SequenceGrabberDevice*>(object);
    if (!device)
        return;
    code = device->errorCode;
    text = device->errorText;
}

void ReadPathBackend::StartGrabbing(void* object, bool) {
    if (auto* device = static_cast<SequenceGrabberDevice*>(object)) {
        // Only 1 becomes 0, so pauses don't nest: one start undoes two stops, and a start while
        // running changes nothing.
        int paused = 1;
        device->paused.compare_exchange_strong(paused, 0);
    }
}

void ReadPathBackend::StopGrabbing(void* object) {
    if (auto* device = static_cast<SequenceGrabberDevice*>(object)) {
        int running = 0;
        device->paused.compare_exchange_strong(running, 1);
    }
}

void ReadPathBackend::videoChannelBounds(const DeviceNameInfo& info, long& width, long& height) {
    width = 0;
    height = 0;
    const DeviceNameInfo::DevInputInfo* input = info.current();
    const std::string node = input ? m_devices.nodeFor(input->displayName) : std::string();
    if (node.empty())
        return;
    V4l2Camera camera(m_devices.calls(), node);
    int w = 0, h = 0;
    // The results stay 0 x 0 unless both the open and the size query succeed.
    if (camera.open() && camera.currentSize(w, h)) {
        width = w;
        height = h;
    }
}

void ReadPathBackend::showConfigurationPanel(const DeviceNameInfo& info, DeviceType type) {
    const DeviceNameInfo::DevInputInfo* input = info.current();
    if (type != kVideoDeviceType || !input)
        return;
    const std::string node = m_devices.nodeFor(input->displayName);
    if (node.empty())
        return;
    // Declared before the controls and the dialog, which use its descriptor, so it is destroyed
    // after them.
    V4l2Camera camera(m_devices.calls(), node);
    if (!camera.open())
        return;
    V4l2Controls controls(camera.calls(), camera.descriptor());
    V4l2ControlsDialog dialog(controls, QString::fromStdString(input->displayName));
    // The dialog lives on this stack frame, so the shower must be done with it when it returns.
    m_showPanel(dialog);
}

void ReadPathBackend::audioDeviceParams(const DeviceNameInfo& info, int& bitsPerChannel, int& sampleRate,
                                        int& channels) {
    bitsPerChannel = sampleRate = channels = 0;
    const GlobalDeviceControllerContainer::Registered known = m_registry.GetDeviceForName(info);
    // Formats come only from a registered audio record; a name that was never opened, or is open
    // as video, keeps the zeros.
    if (!known.record || known.type != kAudioDeviceType)
        return;
    const auto* device = static_cast<const SequenceGrabberDevice*>(known.record);
    bitsPerChannel = device->bitsPerChannel;
    sampleRate = device->sampleRate;
    channels = device->channels;
}

void GetVideoChannelBounds(DeviceNameInfo info, long& width, long& height) {
    // videoChannelBounds clears these too, but it runs only when a back end is registered.
    width = height = 0;
    if (ReadPathBackend* backend = registeredReadPath())
        backend->videoChannelBounds(info, width, height);
}

void ShowConfigurationPanel(DeviceNameInfo info, DeviceType type) {
    if (ReadPathBackend* backend = registeredReadPath())
        backend->showConfigurationPanel(info, type);
}

std::string GetAudioChannelUidByDeviceName(const std::string&) {
    return {};
}
