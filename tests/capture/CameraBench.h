#pragma once

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/Event.h"
#include "Control/VideoFrame.h"
#include "capture/CameraCommander.h"
#include "capture/CameraInfo.h"
#include "capture/CaptureDevBase.h"
#include "capture/CaptureManager.h"
#include "capture/DeviceHandle.h"
#include "capture/FrameClockTime.h"
#include "capture/MacCaptureManager.h"
#include "support/root/RecordingRoot.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A system capture device back end made of a script: the listed devices, whether an open or a
// start works, the frame interval it reports, and frames the test hands to the open device.
class ScriptedCameraBackend : public DeviceBackend {
public:
    struct Device {
        std::string deviceClass;
        std::string displayName;
        long numerator = 1000;
        long denominator = 30000;
        bool opens = true;
    };
    static std::string pathOf(const Device& device) {
        return "MacDevice://" + device.deviceClass + ":" + device.displayName;
    }

    ScriptedCameraBackend() { RegisterDeviceBackend(kStreamingInterface, this); }
    ~ScriptedCameraBackend() override {
        if (RegisteredDeviceBackend(kStreamingInterface) == this)
            RegisterDeviceBackend(kStreamingInterface, nullptr);
    }

    void* Open(const DeviceOpenRequest& request) override {
        std::lock_guard<std::mutex> lock(m_lock);
        const DeviceNameInfo::DevInputInfo* input = request.info.current();
        for (const Device& device : devices) {
            if (input && device.displayName == input->displayName && device.opens) {
                m_open = request;
                m_openDevice = device;
                m_isOpen = true;
                ++opens;
                return this;
            }
        }
        return nullptr;
    }
    void Close(void*) override {
        std::lock_guard<std::mutex> delivery(m_delivery);
        std::lock_guard<std::mutex> lock(m_lock);
        m_isOpen = false;
        m_grabbing = false;
    }
    bool IsValid(void* object, DeviceType) override { return object != nullptr; }
    void GetError(void*, int&, std::string&) override {}
    void StartGrabbing(void*, bool) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_grabbing = true;
    }
    void StopGrabbing(void*) override {
        // As a real back end ends its capture thread: a delivery under way finishes first.
        std::lock_guard<std::mutex> delivery(m_delivery);
        std::lock_guard<std::mutex> lock(m_lock);
        m_grabbing = false;
    }
    std::vector<DeviceNameInfo> GetDeviceList(DeviceType type) override {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<DeviceNameInfo> list;
        if (type != kVideoDeviceType)
            return list;
        for (const Device& device : devices)
            list.emplace_back(device.deviceClass, device.displayName, "");
        return list;
    }
    bool GetFrameInterval(void*, long& numerator, long& denominator) override {
        std::lock_guard<std::mutex> lock(m_lock);
        numerator = m_openDevice.numerator;
        denominator = m_openDevice.denominator;
        return true;
    }

    // One 64 x 48 YUYV picture filled with `fill` to the open device's callback; false when no
    // device streams.
    bool deliver(uint8_t fill = 0x80, int64_t timeMs = 0) {
        std::lock_guard<std::mutex> delivery(m_delivery);
        DeviceOpenRequest request;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_isOpen || !m_grabbing)
                return false;
            request = m_open;
        }
        std::vector<uint8_t> picture(64 * 48 * 2, fill);
        DeviceFrameTimeInfo time;
        time.timeValue = timeMs;
        time.timeScale = 1000;
        const unsigned long yuvs = 'y' << 24 | 'u' << 16 | 'v' << 8 | 's';
        request.video(this, request.userData, picture.data(), int(picture.size()), 128, 64, 48, time, yuvs);
        return true;
    }
    bool grabbing() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_isOpen && m_grabbing;
    }
    // Takes the device out of the list (as an unplug does) and tells the capture layer.
    void unplug(size_t index, RootServices* root) {
        DeviceNameInfo gone;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            gone = DeviceNameInfo(devices[index].deviceClass, devices[index].displayName, "");
            unplugged = devices[index];
            devices.erase(devices.begin() + long(index));
            m_grabbing = false;
        }
        MacCaptureManager::DeviceDisconnectedNotification({gone}, {}, root);
    }
    void replug(RootServices* root) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            devices.push_back(unplugged);
        }
        MacCaptureManager::DeviceConnectedNotification({DeviceNameInfo(unplugged.deviceClass, unplugged.displayName, "")},
                                                       {}, root);
    }

    std::vector<Device> devices;
    Device unplugged;
    std::atomic<int> opens{0};

private:
    std::mutex m_delivery; // held across a delivery, as a capture thread runs
    std::mutex m_lock;
    DeviceOpenRequest m_open;
    Device m_openDevice;
    bool m_isOpen = false;
    bool m_grabbing = false;
};

// A capture card whose start works or not.
class ScriptedCard : public CaptureDevBase {
public:
    explicit ScriptedCard(std::string path, bool starts = true) : m_path(std::move(path)), m_starts(starts) {}
    std::string GetName() const override { return m_path; }
    void GetVideoInputs(std::vector<SVideoInputInfo>&) override {}
    bool ActivateVideoInput(int64_t) override { return false; }
    int64_t GetActiveVideoInput() override { return -1; }
    void GetAudioInputs(std::vector<SAudioInputInfo>&) override {}
    bool ActivateAudioInput(int64_t) override { return false; }
    int64_t GetActiveAudioInput() override { return -1; }
    bool GetVideoInputMediaTypes(int64_t, std::vector<std::shared_ptr<MediaTypeBase>>&) override { return false; }
    bool SetMediaType(const std::shared_ptr<MediaTypeBase>&) override { return false; }
    std::shared_ptr<MediaTypeBase> GetMediaType() override { return nullptr; }
    std::string SerializeConfig() override { return {}; }
    bool UnserializeConfig(const char*, size_t) override { return false; }
    std::string GetId() const override { return m_path; }
    bool Start() override { return m_started = m_starts; }
    void Stop() override { m_started = false; }
    bool Started() override { return m_started; }

private:
    std::string m_path;
    bool m_starts;
    bool m_started = false;
};

// Stepped time for the camera: waits return at once, moving the reading to their deadline; the
// timer sleeps are recorded.
class CameraTestTime : public FrameClockTime {
public:
    double now() override {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_now;
    }
    void startTimer(double ms) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_timer = ms;
    }
    void waitTimer() override {
        std::lock_guard<std::mutex> lock(m_lock);
        sleeps.push_back(m_timer);
        m_now += m_timer;
    }
    bool waitFor(Event& event, int timeoutMs) override {
        if (event.Wait(0))
            return true;
        if (duringWait)
            duringWait();
        if (event.Wait(0))
            return true;
        advance(timeoutMs);
        return false;
    }
    void advance(double ms) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_now += ms;
    }
    std::vector<double> takeSleeps() {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::exchange(sleeps, {});
    }

    // Runs inside a wait that would time out: the test's GUI thread takes its turn.
    std::function<void()> duringWait;

private:
    std::mutex m_lock;
    double m_now = 50000;
    double m_timer = 0;
    std::vector<double> sleeps;
};

// What the camera sent on its output: frames (with their number, source and whether they are the
// Lost Signal picture) and control packets.
class CameraOutput : public CommandTarget {
public:
    struct Sent {
        int32_t kind = 0;
        int32_t code = 0;
        int32_t id = 0;
        int32_t sourceId = 0;
        bool black = false;
        int32_t format = 0;
        int32_t deinterlaceMark = 0;
    };
    CameraOutput() : CommandTarget(nullptr, "SourceCommander") {}
    void ReceivePacket(Packet* packet, int) override { record(packet); }
    void ReceiveCommandPacket(Packet* packet, int) override { record(packet); }

    std::vector<Sent> take() {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::exchange(m_sent, {});
    }
    std::vector<Sent> framesOf(const std::vector<Sent>& sent) {
        std::vector<Sent> frames;
        for (const Sent& s : sent)
            if (s.kind == Packet::VideoFrameKind)
                frames.push_back(s);
        return frames;
    }

private:
    void record(Packet* packet) {
        Sent s;
        s.kind = packet->kind;
        s.id = packet->id;
        if (packet->kind == Packet::CommandPacketKind)
            s.code = static_cast<CommandPacket*>(packet)->code;
        if (packet->kind == Packet::VideoFrameKind) {
            auto* frame = static_cast<VideoFrame*>(packet);
            s.sourceId = frame->sourceId;
            s.black = frame->generated;
            s.format = frame->format;
            s.deinterlaceMark = frame->deinterlaceMark;
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_sent.push_back(s);
        }
        delete packet;
    }
    std::mutex m_lock;
    std::vector<Sent> m_sent;
};

// The camera under a recording root, with the root's capture front end over a scripted back end.
// The test thread is both the clock (start, stop, ticks) and the GUI thread: a handshake's wait
// delivers what was posted, as the GUI thread would, unless `guiAnswers` is off.
class CameraBench {
public:
    explicit CameraBench(std::vector<ScriptedCameraBackend::Device> devices = {{"UVC Camera", "Cam"}}) {
        backend.devices = std::move(devices);
        manager->setRoot(&root);
        root.setCaptureManager(manager);
        if (!backend.devices.empty())
            root.setGlobal("capture_device", ScriptedCameraBackend::pathOf(backend.devices[0]));
        camera = new CameraCommander(&root, "CameraCommander");
        root.addCommandTarget(camera);
        auto stepped = std::make_unique<CameraTestTime>();
        time = stepped.get();
        time->duringWait = [this] {
            if (guiAnswers)
                root.deliverPosted();
        };
        camera->setTime(std::move(stepped));
        camera->initialize();
        camera->ConnectTo(output, CameraCommander::kOutputPin, 1);
    }
    ~CameraBench() {
        camera->Disconnect(CameraCommander::kOutputPin);
        root.removeCommandTarget(camera);
        delete camera;
        manager->StopMonitoring();
        root.setCaptureManager(nullptr);
    }

    void start() { camera->ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 0); }
    void stop() { camera->ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Stop), 0); }
    void tick(bool waitForFrame = false, bool takeNewest = false, double dropFactor = 0) {
        auto* tick = new CommandPacket(CommandPacket::FrameTick);
        tick->waitForFrame = waitForFrame;
        tick->takeNewest = takeNewest;
        tick->dropFactor = dropFactor;
        camera->ReceiveCommandPacketTarget(tick, 0);
    }
    // A frame of the device at index 0 with this number, as a capture thread hands it over.
    // A 4 x 3 picture of that format with rows of 4 x 4 bytes; a length of -1 is the whole picture.
    void add(int number, int32_t sourceId = 0, int length = -1, VideoFrame::Format format = VideoFrame::UYVY) {
        const uint32_t bytes = length < 0 ? 48u : uint32_t(length);
        auto* frame = new VideoFrame;
        frame->allocate(bytes == 0 ? 1 : bytes, nullptr);
        frame->length = bytes;
        frame->id = number;
        frame->sourceId = sourceId;
        frame->format = format;
        frame->setSize(4, 3);
        frame->bytesPerLine = 16;
        camera->AddPacket(frame);
    }
    std::shared_ptr<CameraInfo> record(size_t index = 0) {
        const auto all = camera->devices();
        return index < all.size() ? all[index] : nullptr;
    }
    std::vector<int> errors() { return root.postedErrorCodes(); }

    RecordingRoot root;
    ScriptedCameraBackend backend;
    std::shared_ptr<CaptureManager> manager = std::make_shared<CaptureManager>();
    CameraCommander* camera = nullptr;
    CameraTestTime* time = nullptr;
    CameraOutput output;
    bool guiAnswers = true;
};
