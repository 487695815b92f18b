/*
 * Turns the system's streaming video devices into a selectable list, captures from one of them at
 * a time and hands its pictures to m_videoHandler. A caller selects a device by path, then starts
 * monitoring; pictures come back through VideoCallback, which gets the manager as its user
 * pointer. m_devices and m_systemDevices run in parallel, and m_selected indexes both, or is -1
 * without a selection. A video plug notice raises a process-wide version number, and a manager
 * rebuilds its lists the next time it syncs. Matrox devices offer their inputs as media types,
 * while other devices take a picked size and rate.
 */
#include "capture/MacCaptureManager.h"

#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "settings/XmlChunk.h"
#include "capture/CertifiedCameras.h"
#include "capture/MacMatroxMediaType.h"
#include "capture/ReadPathBackend.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace {

// The first character lands in the top byte: 'A', 'B', 'G', 'R' gives 0x41424752. The uint8_t
// casts keep a negative char from spreading its sign into the higher bytes.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d));
}

std::mutex& versionLock() {
    static std::mutex lock;
    return lock;
}

// Shared by all managers and used under versionLock(). It only grows, so a manager can tell a
// stale list by comparing numbers.
uint64_t& version() {
    static uint64_t value = 1;
    return value;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

int64_t MacSystemTimeCallback() {
    return int64_t(GetSystemTimeMillisec());
}

// An error during capture is just logged here; the device and the handler stay as they are.
void MacVideoErrorCallback(long code) {
    DebugLog("QuickTime video recording error: %d", code);
}

// State 0 stands for connected and 1 for disconnected. Video devices get one command each, while
// audio changes share a single command without names.
void notify(const std::vector<DeviceNameInfo>& video, const std::vector<DeviceNameInfo>& audio, int state,
            RootServices* root) {
    // Raised before the commands are posted, so whoever handles one and syncs gets the new list.
    // It also happens without a root. An audio-only change leaves the video list version alone.
    if (!video.empty()) {
        std::lock_guard<std::mutex> lock(versionLock());
        ++version();
    }
    if (!root)
        return;
    for (const DeviceNameInfo& device : video) {
        auto event = std::make_unique<DeviceStateEventCmd>();
        event->path = MacCaptureManager::GetDevicePath(device);
        event->state = state;
        root->execCommandInQtThread(std::move(event));
    }
    if (!audio.empty()) {
        auto changed = std::make_unique<AudioDevicesChangedCmd>();
        changed->connected = state == 0;
        changed->attempt = 0;
        root->execCommandInQtThread(std::move(changed));
    }
}

} // namespace

MacCaptureManager::MacCaptureManager() {
    m_videoHandler.SetName("Mac video handler");
}

MacCaptureManager::~MacCaptureManager() {
    // The open device holds this manager as its user pointer, so it must be closed before the
    // members go.
    StopMonitoring();
}

uint64_t MacCaptureManager::deviceListVersion() {
    std::lock_guard<std::mutex> lock(versionLock());
    return version();
}

std::string MacCaptureManager::GetDevicePath(const DeviceNameInfo& info) {
    const DeviceNameInfo::DevInputInfo* input = info.current();
    if (!input)
        return "MacDevice://:";
    return "MacDevice://" + (input->groupId.empty() ? input->deviceClass : input->groupId) + ":" + input->displayName;
}

bool MacCaptureManager::SetMatroxInputName(DeviceNameInfo& info, const std::string& inputName) {
    const DeviceNameInfo::DevInputInfo* input = info.current();
    if (!input || !contains(input->displayName, "Matrox"))
        return false;
    // The name must match exactly; without a match the current input stays as it was.
    for (size_t i = 0; i < info.inputs.size(); ++i) {
        if (info.inputs[i].displayName == inputName) {
            info.currentInput = int(i);
            return true;
        }
    }
    return false;
}

void MacCaptureManager::SyncDeviceList() {
    // Read before the devices are listed and stored at the end. A notice that arrives in between
    // raises the version past this value, so the next sync lists again.
    const uint64_t current = deviceListVersion();
    if (m_seenVersion >= current)
        return;
    // The path is copied before the lists are cleared, because the index may shift: when device 0
    // goes, a selection at 2 is found again at 1.
    const std::string selectedPath = m_selected >= 0 ? m_devices[size_t(m_selected)].devicePath : std::string();
    m_selected = -1;
    m_devices.clear();
    m_systemDevices = GetMediaDeviceList(kVideoDeviceType, kStreamingInterface);
    // Dropped before the loop, so entry.current() can be dereferenced there and both lists keep
    // the same length and order.
    std::erase_if(m_systemDevices, [](const DeviceNameInfo& entry) { return entry.current() == nullptr; });
    for (size_t i = 0; i < m_systemDevices.size(); ++i) {
        const DeviceNameInfo& entry = m_systemDevices[i];
        const DeviceNameInfo::DevInputInfo& input = *entry.current();
        const std::string& cls = input.deviceClass;
        CaptureDeviceInfo info;
        // The first matching text decides the type; the comparison is case-sensitive and accepts a
        // match anywhere in the class.
        if (contains(cls, "DV Video")) {
            info.type = CaptureDeviceInfo::DVCAM_TYPE;
            info.certified = true;
        } else if (contains(cls, "HDV")) {
            info.type = CaptureDeviceInfo::HDCAM_TYPE;
        } else if (contains(cls, "Matrox")) {
            info.type = CaptureDeviceInfo::WEBCAM_TYPE;
            info.certified = true;
            // The inputs of a Matrox device stand for its modes, so the entry's own name is
            // preferred to that of the current input.
            info.name = entry.name.empty() ? input.displayName : entry.name;
        } else {
            info.type = CaptureDeviceInfo::WEBCAM_TYPE;
            info.certified = IsWebcamCertified(cls) != 0;
        }
        if (info.name.empty())
            info.name = input.displayName;
        info.devicePath = GetDevicePath(entry);
        info.deviceClass = cls;
        m_devices.push_back(info);
        // Devices with equal class or group and equal display name share a path; the first of them
        // is taken, as in SelectDevice.
        if (!selectedPath.empty() && info.devicePath == selectedPath && m_selected < 0)
            m_selected = int(i);
    }
    // The selected device is gone, so its capture ends here. Had it been found again, an open
    // capture would go on undisturbed.
    if (m_selected < 0)
        StopMonitoring();
    m_seenVersion = current;
}

void MacCaptureManager::AppendDeviceList(std::vector<CaptureDeviceInfo>& list) {
    SyncDeviceList();
    list.insert(list.end(), m_devices.begin(), m_devices.end());
}

bool MacCaptureManager::SelectDevice(const std::string& path) {
    SyncDeviceList();
    // Selecting the same device again keeps a running capture. Any other path ends it, and an
    // unknown path leaves nothing selected.
    if (m_selected >= 0 && m_devices[size_t(m_selected)].devicePath == path)
        return true;
    StopMonitoring();
    m_selected = -1;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].devicePath == path) {
            m_selected = int(i);
            return true;
        }
    }
    return false;
}

bool MacCaptureManager::GetSelectedDevice(CaptureDeviceInfo& info) const {
    if (m_selected < 0)
        return false;
    info = m_devices[size_t(m_selected)];
    return true;
}

void MacCaptureManager::DeviceConnectedNotification(const std::vector<DeviceNameInfo>& video,
                                                    const std::vector<DeviceNameInfo>& audio, RootServices* root) {
    notify(video, audio, 0, root);
}

void MacCaptureManager::DeviceDisconnectedNotification(const std::vector<DeviceNameInfo>& video,
                                                       const std::vector<DeviceNameInfo>& audio, RootServices* root) {
    notify(video, audio, 1, root);
}

void MacCaptureManager::StartMonitoring() {
    if (m_selected < 0) {
        DebugLog("StartMonitoring current video source is not selected");
        return;
    }
    DebugLog("StartMonitoring start");
    if (m_device)
        StopMonitoring();
    // Cleared before the device is opened, as VideoCallback writes them from then on. Until the
    // first picture GetResolution reports 0x0.
    m_seenWidth = 0;
    m_seenHeight = 0;
    // `this` returns as userData in VideoCallback, so the manager must stay in place until
    // CloseDevice. The entry passed carries the current input with the size PickMediaType wrote.
    m_device = OpenVideoDevice(m_systemDevices[size_t(m_selected)], this, &VideoCallback, &MacSystemTimeCallback,
                               &MacVideoErrorCallback, kStreamingInterface, m_wantedFps);
    if (m_device && IsDeviceValid(m_device)) {
        // The handler starts before grabbing does, so the first picture already finds it running;
        // StopMonitoring goes the other way round.
        m_videoHandler.Start(GetSessionIDForDevice(m_device));
        if (!IsMuxedDevice(m_device))
            m_videoHandler.SetTimestampMethod(Mixed);
        StartDeviceGrabbing(m_device, m_needMuxed);
        DebugLog("StartMonitoring end");
        return;
    }
    DebugLog("StartMonitoring CloseDevice default");
    int code = 0;
    std::string message;
    // The error is read from the device, so this must come before CloseDevice. Both calls are also
    // reached with a null m_device when nothing could be opened.
    GetDeviceError(m_device, code, message);
    DebugLog("StartMonitoring OpenVideoDevice error: message=\"%s\" code=%d", message, code);
    CloseDevice(m_device);
    m_device = nullptr;
    postCameraOpenError(m_root);
}

void MacCaptureManager::postCameraOpenError(RootServices* root) {
    DebugLog("StartMonitoring BroadcastErrorNotifyCmd");
    if (root) {
        auto error = std::make_unique<BroadcastErrorNotifyCmd>();
        error->m_error_code = ERROR_CAMERA_OPEN;
        root->execCommandInQtThread(std::move(error));
    }
    DebugLog("StartMonitoring BroadcastErrorNotifyCmd 2");
}

// Does nothing without an open device, so callers need not check first. The selection stays, and
// StartMonitoring can follow directly.
void MacCaptureManager::StopMonitoring() {
    if (!m_device)
        return;
    // No picture comes once the device stopped grabbing; only then does the handler stop.
    StopDeviceGrabbing(m_device);
    CloseDevice(m_device);
    m_device = nullptr;
    m_videoHandler.Stop();
}

bool MacCaptureManager::SelectedDeviceListed() {
    if (m_selected < 0)
        return false;
    const std::string& path = m_devices[size_t(m_selected)].devicePath;
    // Asks the system anew instead of reading m_systemDevices, so a device that vanished is
    // noticed before any sync, and the stored lists and the selection stay untouched.
    for (const DeviceNameInfo& entry : GetMediaDeviceList(kVideoDeviceType, kStreamingInterface)) {
        if (entry.current() && GetDevicePath(entry) == path)
            return true;
    }
    return false;
}

void MacCaptureManager::ResetDevice() {
    StopMonitoring();
    m_selected = -1;
}

void MacCaptureManager::SetVideoAllocator(CommandTarget* target, int sourceIndex) {
    // Read by StartMonitoring, so a change during capture takes effect at the next start. Only
    // source index -2 turns it off.
    m_needMuxed = sourceIndex != -2;
    // VideoCallback holds the same lock while it feeds the handler, so the target changes between
    // two pictures and not within one.
    std::lock_guard<Mutex> lock(m_mutex);
    m_videoHandler.SetAllocator(target, sourceIndex);
}

void MacCaptureManager::GenerateBlackFrame(const QImage* picture) {
    std::lock_guard<Mutex> lock(m_mutex);
    m_videoHandler.SetBlackFrame(picture);
}

// The characters of a code and the name of its format need not agree: 'BGRA' gives RGB32, 'RGBA'
// gives BGR32, and both 32 and 'ABGR' give ARGB32.
VideoFrame::Format MacCaptureManager::formatOfFourcc(unsigned long code) {
    switch (code) {
    case 24:
    case fourcc('2', '4', 'B', 'G'):
        return VideoFrame::RGB24;
    case fourcc('B', 'G', 'R', 'A'):
        return VideoFrame::RGB32;
    case 32:
    case fourcc('A', 'B', 'G', 'R'):
        return VideoFrame::ARGB32;
    case fourcc('R', 'G', 'B', 'A'):
        return VideoFrame::BGR32;
    case fourcc('2', 'v', 'u', 'y'):
        return VideoFrame::UYVY;
    case fourcc('Y', 'U', 'Y', '2'):
    case fourcc('y', 'u', 'v', 's'):
        return VideoFrame::YUVS422;
    case fourcc('v', '2', '1', '0'):
        return VideoFrame::V210;
    case fourcc('y', '4', '2', '0'):
        return VideoFrame::YUV12;
    default: {
        // Shared by all managers and guarded by its own lock: an unknown code is logged once per
        // process rather than with every picture.
        static std::mutex lock;
        static std::set<unsigned long> logged;
        std::lock_guard<std::mutex> guard(lock);
        if (logged.insert(code).second)
            DebugLog("MacCaptureManager::VideoCallback - unrecognized FOURCC=0x%08lx", code);
        return VideoFrame::None;
    }
    }
}

void MacCaptureManager::VideoCallback(void* context, void* userData, const void* data, int dataSize,
                                      int bytesPerRow, int width, int height, DeviceFrameTimeInfo time,
                                      unsigned long code) {
    auto* manager = static_cast<MacCaptureManager*>(userData);
    if (!manager)
        return;
    const VideoFrame::Format format = formatOfFourcc(code);
    // A picture whose capture time the device gives is stamped on it, else on the device's clock.
    const double captured = time.capturedMs();
    // Zero counts as a given capture time; a negative value means none. With 1500 the stamp is
    // 1500 and marked as program clock; with -1 it is time.milliseconds() and marked as not.
    double ms = captured >= 0 ? captured : time.milliseconds();
    // Without a context there is no picture to pass on: the data is dropped and the time becomes
    // -1, but the handler is still called.
    if (!context) {
        data = nullptr;
        dataSize = 0;
        ms = -1.0;
    }
    manager->m_seenWidth = width;
    manager->m_seenHeight = height;
    // One lock spans all the handler calls, so the clock kind and the dropped count belong to the
    // picture that follows them.
    std::lock_guard<Mutex> lock(manager->m_mutex);
    manager->m_videoHandler.SetCapturedOnProgramClock(captured >= 0);
    manager->m_videoHandler.CountDropped(time.droppedBefore);
    manager->m_videoHandler.ProcessCallback(ms);
    manager->m_videoHandler.ProcessVideoFrameCallback(ms, dataSize, data, width, height, format, bytesPerRow, false,
                                                      nullptr);
}

// The result points into m_systemDevices and is valid until SyncDeviceList rebuilds that list.
// Null also tells callers that the selected device is no Matrox one.
const DeviceNameInfo::DevInputInfo* MacCaptureManager::selectedMatroxInput() const {
    if (m_selected < 0)
        return nullptr;
    const DeviceNameInfo::DevInputInfo* input = m_systemDevices[size_t(m_selected)].current();
    return input && contains(input->displayName, "Matrox") ? input : nullptr;
}

void MacCaptureManager::GetMediaTypes(std::vector<std::shared_ptr<MediaTypeBase>>& list) const {
    list.clear();
    if (!selectedMatroxInput())
        return;
    for (const DeviceNameInfo::DevInputInfo& input : m_systemDevices[size_t(m_selected)].inputs) {
        auto mode = std::make_shared<MacMatroxMediaType>();
        // Inputs whose names MacMatroxMediaType does not accept are left out, so the list can be
        // shorter than the device's inputs.
        if (mode->SetInputName(input.displayName))
            list.push_back(std::move(mode));
    }
    // Ordered by width, then height, then name: 720x486 comes before 1280x720, which comes before
    // 1920x1080.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        if (a->GetWidth() != b->GetWidth())
            return a->GetWidth() < b->GetWidth();
        if (a->GetHeight() != b->GetHeight())
            return a->GetHeight() < b->GetHeight();
        return a->GetName() < b->GetName();
    });
}

std::shared_ptr<MediaTypeBase> MacCaptureManager::GetMediaType() {
    const DeviceNameInfo::DevInputInfo* current = selectedMatroxInput();
    if (!current)
        return nullptr;
    auto mode = std::make_shared<MacMatroxMediaType>();
    if (mode->SetInputName(current->displayName))
        return mode;
    // The current input names no known mode, so the first input that does becomes the current one.
    // This getter can therefore change what the next StartMonitoring opens.
    DeviceNameInfo& device = m_systemDevices[size_t(m_selected)];
    for (size_t i = 0; i < device.inputs.size(); ++i) {
        if (mode->SetInputName(device.inputs[i].displayName)) {
            device.currentInput = int(i);
            return mode;
        }
    }
    return nullptr;
}

bool MacCaptureManager::SetMediaType(const std::shared_ptr<MediaTypeBase>& type) {
    // A null type and any other media type class both give a null cast and are refused. An open
    // capture keeps running; the chosen input is used at the next start.
    const auto* mode = dynamic_cast<const MacMatroxMediaType*>(type.get());
    if (!mode || m_selected < 0)
        return false;
    return SetMatroxInputName(m_systemDevices[size_t(m_selected)], mode->inputName);
}

// Saves the current input's display name, the same text UnserializeDeviceConfig later looks up
// among the device's inputs. Without a selected Matrox device the result is empty.
std::string MacCaptureManager::SerializeDeviceConfig() const {
    const DeviceNameInfo::DevInputInfo* input = selectedMatroxInput();
    if (!input)
        return {};
    std::string chunk;
    settings::InitSerializeToXmlChunk(chunk, "MacMatroxDeviceConfig");
    settings::SerializeItemToXmlChunk(chunk, "InputName", input->displayName);
    return chunk;
}

bool MacCaptureManager::UnserializeDeviceConfig(const char* data, size_t length) {
    if (!selectedMatroxInput())
        return false;
    std::string tag;
    std::map<std::string, std::string> items;
    try {
        // Null data is parsed as empty text of length 0, whatever length was given.
        settings::UnserializeItemsFromXmlChunk(data ? data : "", data ? length : 0, tag, items);
    } catch (const settings::CXmlChunkBadFormat&) {
        DebugLog("MacCaptureManager: the saved device configuration is damaged, ignored");
        return false;
    }
    if (tag != "MacMatroxDeviceConfig")
        return false;
    const auto name = items.find("InputName");
    // False when the device has no input of the saved name; the current input is then unchanged.
    return SetMatroxInputName(m_systemDevices[size_t(m_selected)], name == items.end() ? "" : name->second);
}

void MacCaptureManager::PickMediaType(int width, int height, double fps) {
    // A Matrox device gets its size and rate from its input, so a picked size is ignored for it.
    if (m_selected < 0 || selectedMatroxInput())
        return;
    m_wantedFps = fps > 0 ? fps : 0.0;
    DeviceNameInfo::DevInputInfo* input = m_systemDevices[size_t(m_selected)].current();
    if (!input)
        return;
    // The request is written into the stored device entry and reaches the device at the next
    // StartMonitoring; a running capture keeps its size.
    input->fourcc = int(fourcc('y', 'u', 'v', 's'));
    input->width = width;
    input->height = height;
}

// Tries the last picture's size during capture, then the picked size, then the device's own. While
// a device is open the later sources are not used, even before a picture has come.
void MacCaptureManager::GetResolution(long& width, long& height) const {
    width = 0;
    height = 0;
    if (m_selected < 0)
        return;
    if (m_device) {
        // During capture: the size the last picture came in.
        width = m_seenWidth.load();
        height = m_seenHeight.load();
        return;
    }
    const DeviceNameInfo& selected = m_systemDevices[size_t(m_selected)];
    if (const DeviceNameInfo::DevInputInfo* input = selected.current(); input && input->width > 0 && input->height > 0) {
        width = input->width;
        height = input->height;
        return;
    }
    // Nothing picked yet: the size the device delivers now.
    GetVideoChannelBounds(selected, width, height);
}

void MacCaptureManager::GetFrameRate(long& ticksPerFrame, long& ticksPerSecond) const {
    // The rate is ticksPerSecond / ticksPerFrame, so this default is 30000 / 1000 = 30 fps. It
    // stands whenever nothing below finds a better value.
    ticksPerFrame = 1000;
    ticksPerSecond = 30000;
    if (m_selected < 0)
        return;
    long numerator = 0;
    long denominator = 0;
    // The interval is a fraction of a second, so its parts fit directly: 1/25 becomes 1 tick per
    // frame at 25 ticks per second.
    if (m_device && GetDeviceFrameInterval(m_device, numerator, denominator) && numerator > 0 && denominator > 0) {
        ticksPerFrame = numerator;
        ticksPerSecond = denominator;
        return;
    }
    if (const DeviceNameInfo::DevInputInfo* input = selectedMatroxInput()) {
        MacMatroxMediaType mode;
        bool found = mode.SetInputName(input->displayName);
        // Once a name was accepted, the short circuit skips further SetInputName calls, so mode
        // keeps the current input's values or else those of the first input that names a mode.
        for (const DeviceNameInfo::DevInputInfo& other : m_systemDevices[size_t(m_selected)].inputs)
            found = found || mode.SetInputName(other.displayName);
        if (found) {
            ticksPerFrame = mode.ticksPerFrame;
            ticksPerSecond = mode.ticksPerSec;
            return;
        }
    }
    const CaptureDeviceInfo& device = m_devices[size_t(m_selected)];
    if (device.type != CaptureDeviceInfo::DVCAM_TYPE) {
        DebugLog("MacCaptureManager::GetFrameRate - frame rate detection not implemented yet for devices other than "
                 "Matrox or DVCam");
        return;
    }
    long w = 0, h = 0;
    GetResolution(w, h);
    DebugLog("MacCaptureManager::GetFrameRate - DVCam detected (%ldx%ld)", w, h);
    // Both dimensions must fit: 720x480 gives 30000 / 1001, about 29.97 fps, while 720x576 takes
    // the next branch and gives 25 fps.
    if ((w == 640 || w == 720 || w == 852) && (h == 486 || h == 480)) {
        ticksPerFrame = 1001;
        ticksPerSecond = 30000;
    } else if ((w == 720 || w == 768 || w == 1024) && h == 576) {
        ticksPerFrame = 1000;
        ticksPerSecond = 25000;
    } else {
        DebugLog("MacCaptureManager::GetFrameRate - unknown DVCam resolution");
    }
}
