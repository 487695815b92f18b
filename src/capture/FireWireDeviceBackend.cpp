/*
 * Serves DV video devices through a controller made by the supplied factory. Open() returns a
 * Device object even when a step fails, and records the failure in it for IsValid() and GetError()
 * to report. On success the controller's receiver leads to frameReceived(), which decodes a DV
 * frame into a 720 by 480 picture and hands it with its times to the request's video callback.
 * StartGrabbing() and StopGrabbing() switch the stream, and Close() takes the parts down before
 * deleting the object.
 */
#include "capture/FireWireDeviceBackend.h"

#include "Control/DebugLog.h"
#include "platform/videocapture/DvDecoder.h"

#include <atomic>
#include <memory>

namespace {

constexpr uint32_t kBgra = 0x42475241; // 'BGRA': the picture's real byte order
constexpr int kPictureWidth = 720;
constexpr int kPictureHeight = 480;

} // namespace

struct FireWireDeviceBackend::Device {
    DvControllerFactory controllers;
    std::unique_ptr<DvDeviceController> controller;
    bool haveDevice = false;
    size_t deviceIndex = 0;
    std::unique_ptr<DvDeviceController::Receiver> stream;
    std::unique_ptr<DvDecoder> decoder;
    std::string error;
    int errorCode = 0;
    void* userData = nullptr;
    DeviceVideoCallback video = nullptr;
    DeviceAudioCallback audio = nullptr;
    DeviceSystemTimeCallback systemTime = nullptr;
    DeviceErrorCallback errorCallback = nullptr;
    // For these four, -1 means not seen yet. frameReceived() relies on it to record a first time
    // once, and closeDevice() puts it back.
    std::atomic<int64_t> firstCallbackTime{-1};
    std::atomic<int64_t> firstCallbackTimeValue{-1};
    std::atomic<int64_t> firstCallbackWithDataTime{-1};
    std::atomic<int64_t> firstCallbackWithDataTimeValue{-1};

    // Records and logs the failure but does not call errorCallback; a failed open is learned by
    // asking. A code other than 0 is what makes the device invalid.
    void setError(const char* text, int code) {
        error = text;
        errorCode = code;
        DebugLog("Firewire device error: %s:%d", text, code);
    }
    void frameReceived(int status, const uint8_t* data, int size, uint32_t timeStamp);
    void stop() {
        if (haveDevice && stream)
            stream->stop();
    }
    void closeDevice();
};

void FireWireDeviceBackend::Device::frameReceived(int status, const uint8_t* data, int size, uint32_t timeStamp) {
    const int64_t now = systemTime ? systemTime() : 0;
    int64_t unset = -1;
    // The exchange succeeds only while the field is -1, so later callbacks leave it alone. If the
    // first callback comes at time 1000 without data, the time becomes 1000 and its time value
    // stays -1.
    if (firstCallbackTime.compare_exchange_strong(unset, now) && data)
        firstCallbackTimeValue = timeStamp;
    if (status != 0 || !data || size <= 0)
        return;
    // A failed exchange writes the field's current value into `unset`, so it must be -1 again
    // before the next comparison.
    unset = -1;
    if (firstCallbackWithDataTime.compare_exchange_strong(unset, now))
        firstCallbackWithDataTimeValue = timeStamp;
    if (!decoder || !decoder->isOpen())
        return;
    const int64_t before = systemTime ? systemTime() : 0;
    // The size is checked as well as the decode: a frame that decodes to 720 by 576 is dropped
    // like a damaged one and reported through the error callback.
    if (!decoder->decode(data, size) || decoder->width() != kPictureWidth || decoder->height() != kPictureHeight) {
        static std::atomic<unsigned> damaged{0};
        // Logs the 1st, 101st, 201st and so on. The counter is static, so all devices share it.
        if (damaged.fetch_add(1) % 100 == 0)
            DebugLog("FireWireDeviceBackend: a damaged DV frame of %d bytes was dropped", size);
        if (errorCallback)
            errorCallback(kGeneralError);
        return;
    }
    DeviceFrameTimeInfo time;
    time.firstCallbackTime = firstCallbackTime.load();
    time.firstCallbackWithDataTime = firstCallbackWithDataTime.load();
    time.firstCallbackTimeValue = firstCallbackTimeValue.load();
    time.firstCallbackWithDataTimeValue = firstCallbackWithDataTimeValue.load();
    time.decompressStartTime = before;
    time.decompressEndTime = systemTime ? systemTime() : 0;
    time.timeValue = timeStamp;
    // With a scale of 1, milliseconds() gives the time stamp times 1000.
    time.timeScale = 1;
    // The time taken on entry, before decoding, so it does not include the decompression time.
    time.systemTime = now;
    const int rowLength = decoder->bytesPerRow();
    const uint8_t* picture = decoder->picture();
    // The context must not be null, since that would mean a call without a picture, so the picture
    // pointer serves for it. The width is worked out from the row at four bytes a pixel: 2880
    // bytes give 720.
    if (video)
        video(const_cast<uint8_t*>(picture), userData, picture, rowLength * decoder->height(), rowLength,
              rowLength / 4, decoder->height(), time, kBgra);
}

void FireWireDeviceBackend::Device::closeDevice() {
    // The stream stops before the decoder goes, since frameReceived() decodes with it. The
    // receiver is then released before the controller that made it.
    stop();
    decoder.reset();
    firstCallbackTime = -1;
    firstCallbackTimeValue = -1;
    firstCallbackWithDataTime = -1;
    firstCallbackWithDataTimeValue = -1;
    stream.reset();
    if (haveDevice && controller)
        controller->closeDevice(deviceIndex);
    // Goes after the device is closed through it. Clearing controller, stream and haveDevice is
    // also what lets openDeviceOfName() pass its first check again.
    controller.reset();
    haveDevice = false;
    error.clear();
    errorCode = 0;
}

FireWireDeviceBackend::FireWireDeviceBackend(DvControllerFactory controllers) : m_controllers(std::move(controllers)) {}

FireWireDeviceBackend::~FireWireDeviceBackend() = default;

// Takes the steps in order: controller, device by name, open, receiver, decoder. A failing step
// records its error and returns, leaving what was already made for closeDevice() to release. A
// null vendor matches any vendor.
bool FireWireDeviceBackend::openDeviceOfName(void* object, const std::string& name, const char* vendor) {
    auto& device = *static_cast<Device*>(object);
    if (device.controller || device.haveDevice || device.stream) {
        device.setError("Device has been already opened", kGeneralError);
        return false;
    }
    int result = 0;
    device.controller = device.controllers ? device.controllers(result) : nullptr;
    // The factory can fail by code or by a null controller; a null controller with code 0 still
    // gets an error code, as 0 would read as success.
    if (result != 0 || !device.controller) {
        device.setError("Cannot create device controller", result ? result : kGeneralError);
        return false;
    }
    const std::vector<DvDeviceController::Device> list = device.controller->devices();
    // The list's size stands for not found: with three devices and no match it stays 3. The loop
    // ends at the first match, so of two devices with the same name the earlier is taken.
    size_t found = list.size();
    for (size_t i = 0; i < list.size() && found == list.size(); ++i) {
        if (list[i].name == name && (!vendor || list[i].vendor == vendor))
            found = i;
    }
    if (found == list.size()) {
        device.setError("Cannot found specified device", kGeneralError);
        return false;
    }
    device.haveDevice = true;
    device.deviceIndex = found;
    if (const int opened = device.controller->openDevice(found); opened != 0) {
        device.setError("Cannot open device", opened);
        return false;
    }
    const DvDeviceController::Device& chosen = list[found];
    if (!chosen.attached && !chosen.hasTape && !chosen.isDv) {
        device.setError("Device is not attached, cannot tape or is not DV", kGeneralError);
        return false;
    }
    // The receiver keeps this raw pointer, so the Device must outlive the stream; Close() releases
    // the stream before deleting it.
    Device* self = &device;
    device.stream = device.controller->createReceiver(
        found, 0, chosen.dvMode,
        [self](int status, const uint8_t* data, int size, uint32_t timeStamp) {
            self->frameReceived(status, data, size, timeStamp);
        });
    if (!device.stream) {
        device.setError("Cannot create device stream", kGeneralError);
        return false;
    }
    device.decoder = std::make_unique<DvDecoder>();
    if (!device.decoder->isOpen()) {
        device.setError("Cannot create decompression session", kGeneralError);
        return false;
    }
    device.errorCode = 0;
    device.error = "Success";
    return true;
}

void* FireWireDeviceBackend::Open(const DeviceOpenRequest& request) {
    auto* device = new Device;
    device->controllers = m_controllers;
    if (request.type != kVideoDeviceType) {
        device->setError("Cannot open audio device with FireWire SDK", kGeneralError);
        return device;
    }
    const DeviceNameInfo::DevInputInfo* input = request.info.current();
    // The class must be exactly "DV Video". The display name is then what the controller's devices
    // are matched against.
    if (!input || input->deviceClass != "DV Video") {
        device->setError("Cannot open non DV devices with FireWire SDK", kGeneralError);
        return device;
    }
    device->userData = request.userData;
    device->video = request.video;
    device->audio = request.audio;
    device->systemTime = request.systemTime;
    device->errorCallback = request.error;
    // The result is not needed here, because a failure is already recorded in the device.
    openDeviceOfName(device, input->displayName, nullptr);
    return device;
}

void FireWireDeviceBackend::Close(void* object) {
    auto* device = static_cast<Device*>(object);
    if (!device)
        return;
    device->closeDevice();
    delete device;
}

bool FireWireDeviceBackend::IsValid(void* object, DeviceType) {
    const auto* device = static_cast<Device*>(object);
    // The error code alone decides, so an object from a failed open is not null and yet not valid.
    return device && device->errorCode == 0;
}

void FireWireDeviceBackend::GetError(void* object, int& code, std::string& text) {
    const auto* device = static_cast<Device*>(object);
    if (!device)
        return;
    code = device->errorCode;
    text = device->error;
}

void FireWireDeviceBackend::StartGrabbing(void* object, bool) {
    auto* device = static_cast<Device*>(object);
    // A device whose open failed before the receiver was made has no stream, and starting it does
    // nothing.
    if (device && device->haveDevice && device->stream)
        device->stream->start();
}

void FireWireDeviceBackend::StopGrabbing(void* object) {
    if (auto* device = static_cast<Device*>(object))
        device->stop();
}
