/*
 * Turns V4L2 nodes into named devices and streams their pictures to the opener's callbacks. A
 * listing probes each node, makes the names unique and stores a name-to-node map, which an open
 * consults to find its camera. The handle an open returns carries the camera, a copy of the
 * request and the last error, and the other calls work on that handle. Its owner starts and stops
 * it, then closes it once. The map and the session counter are shared between threads and guarded
 * by one lock; the handles themselves are not.
 */
#include "capture/V4l2DeviceBackend.h"

#include "Control/DebugLog.h"
#include "ImageProcessing/ImageResize.h"
#include "capture/DeviceListRules.h"
#include "platform/videocapture/V4l2Camera.h"
#include "platform/videocapture/VideoNodeDirectory.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The first letter sits in the highest byte, so the value is 0x79343230. Planar pictures carry it,
// and the stretching in StartGrabbing leaves them out.
constexpr uint32_t kFourccY420 = uint32_t('y') << 24 | uint32_t('4') << 16 | uint32_t('2') << 8 | uint32_t('0');
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// "Cam #2" gives "Cam", while "Cam #" and "Cam #2b" come back whole, because at least one digit
// and nothing but digits must follow the mark.
std::string withoutNumber(const std::string& name) {
    const size_t mark = name.rfind(" #");
    if (mark == std::string::npos || mark + 2 >= name.size())
        return name;
    for (size_t i = mark + 2; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return name;
    }
    return name.substr(0, mark);
}

} // namespace

// What the void pointers of the interface point to. StartGrabbing's picture callback keeps a
// pointer to it and a reference to its request, so it has to outlive the stream.
struct V4l2DeviceBackend::Device {
    std::unique_ptr<V4l2Camera> camera;
    int squareHeight = 0;           // the height pictures are stretched to; 0: as they come
    std::vector<uint8_t> stretched; // the poll thread's, grown to the largest picture
    DeviceOpenRequest request;
    bool valid = false;
    int sessionId = 0;
    int errorCode = 0;
    std::string errorText;
};

V4l2DeviceBackend::V4l2DeviceBackend(VideoSyscalls& calls, VideoNodeDirectory& directory)
    : m_calls(calls), m_directory(directory) {}

V4l2DeviceBackend::~V4l2DeviceBackend() = default;

std::vector<DeviceNameInfo> V4l2DeviceBackend::GetDeviceList(DeviceType type) {
    if (type != kVideoDeviceType)
        return {};
    std::vector<DeviceNameInfo> list;
    std::map<std::string, std::string> nodes;
    std::map<std::string, int> seen;
    for (const VideoNodeDirectory::Node& node : m_directory.nodes()) {
        V4l2Camera probe(m_calls, node.path);
        if (!probe.open())
            continue;
        std::string name = probe.cardName().empty() ? node.path : probe.cardName();
        // Only nodes that opened are counted. The first "Cam" keeps its plain name and the second
        // becomes "Cam #2", which keeps the keys of the node map apart.
        const int count = ++seen[name];
        if (count > 1)
            name += " #" + std::to_string(count);
        list.emplace_back(VideoNodeDirectory::deviceClassOf(node), name, "");
        nodes[name] = node.path;
    }
    list = ArrangeDeviceList(list, true);
    std::map<std::string, std::string> listed; // the nodes of the inputs left in the list
    for (const DeviceNameInfo& device : list) {
        for (const DeviceNameInfo::DevInputInfo& input : device.inputs)
            listed[input.displayName] = nodes[input.displayName];
    }
    // The lock covers only the swap: the slow probing runs without it, and a lookup sees either
    // the whole old map or the whole new one.
    std::lock_guard<std::mutex> lock(m_lock);
    m_nodeByName = std::move(listed);
    return list;
}

std::string V4l2DeviceBackend::nodeFor(const std::string& displayName) {
    {
        // This block must end before the new listing, since GetDeviceList takes the same
        // non-recursive mutex and would deadlock under it. A name found here is answered without
        // probing any node.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nodeByName.empty()) {
            // Nothing listed yet: list now.
        } else if (auto exact = m_nodeByName.find(displayName); exact != m_nodeByName.end()) {
            return exact->second;
        }
    }
    GetDeviceList(kVideoDeviceType);
    std::lock_guard<std::mutex> lock(m_lock);
    if (auto exact = m_nodeByName.find(displayName); exact != m_nodeByName.end())
        return exact->second;
    const std::string base = withoutNumber(displayName);
    // Takes the first match in the map's sorted order. With "Cam" and "Cam #2" listed, a request
    // for "Cam #3" gets the node of "Cam".
    for (const auto& [name, node] : m_nodeByName) {
        if (withoutNumber(name) == base)
            return node;
    }
    return {};
}

// Returns null for a wrong type, a request without a current input or an unknown name. A camera
// that fails to open or negotiate still yields a handle, marked invalid, so that GetError can tell
// why; that handle needs Close too.
void* V4l2DeviceBackend::Open(const DeviceOpenRequest& request) {
    const DeviceNameInfo::DevInputInfo* input = request.info.current();
    if (request.type != kVideoDeviceType || !input)
        return nullptr;
    const std::string node = nodeFor(input->displayName);
    if (node.empty()) {
        DebugLog("V4l2DeviceBackend: no video device named \"%s\"", input->displayName);
        return nullptr;
    }
    auto device = std::make_unique<Device>();
    device->request = request;
    device->camera = std::make_unique<V4l2Camera>(m_calls, node);
    device->camera->setDroppedFirstFrames(m_dropFirst);
    const int width = input->width > 0 ? input->width : kDefaultWidth;
    const int height = input->height > 0 ? input->height : kDefaultHeight;
    device->valid = device->camera->open() && device->camera->negotiate(width, height, m_wantedFps > 0 ? m_wantedFps : request.fps);
    if (!device->valid) {
        // A failure for which the camera gives no code is reported as a failed open.
        device->errorCode = device->camera->errorCode() ? device->camera->errorCode() : V4l2Camera::kErrorOpen;
        device->errorText = device->camera->errorText();
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        device->sessionId = m_nextSession++;
    }
    return device.release();
}

void V4l2DeviceBackend::Close(void* object) {
    auto* device = static_cast<Device*>(object);
    // Deleting null does nothing, so a null handle is accepted here.
    delete device;
}

bool V4l2DeviceBackend::IsValid(void* object, DeviceType) {
    const auto* device = static_cast<Device*>(object);
    return device && device->valid && !device->camera->unplugged() && !device->camera->ended();
}

void V4l2DeviceBackend::GetError(void* object, int& code, std::string& text) {
    const auto* device = static_cast<Device*>(object);
    // Code and text stay as the caller set them when there is nothing to report. An unplugged
    // camera takes precedence over an error stored earlier.
    if (!device || (device->valid && !device->camera->unplugged()))
        return;
    code = device->camera->unplugged() ? V4l2Camera::kErrorOpen : device->errorCode;
    text = device->camera->unplugged() ? std::string("unplugged") : device->errorText;
}

void V4l2DeviceBackend::StartGrabbing(void* object, bool) {
    auto* device = static_cast<Device*>(object);
    if (!device || !device->valid)
        return;
    const DeviceOpenRequest& request = device->request;
    const int squareHeight = device->camera->squarePixelHeight();
    // Zero switches stretching off. A 480-row camera whose square height is 540 stores 540; one
    // whose square height is also 480 stores 0 and its pictures pass through uncopied.
    device->squareHeight = squareHeight != device->camera->height() ? squareHeight : 0;
    if (device->squareHeight)
        DebugLog("V4l2DeviceBackend: pixels of \"%s\" are not square, %dx%d pictures are shown as %dx%d",
                 request.info.current()->displayName, device->camera->width(), device->camera->height(),
                 device->camera->width(), device->squareHeight);
    // Runs on the camera's poll thread for each picture, so the opener's callbacks are called
    // there and not on the thread that started the stream.
    const bool started = device->camera->start([device, &request](const V4l2Picture& picture) {
        if (!request.video)
            return;
        DeviceFrameTimeInfo time;
        time.timeValue = picture.timeUs;
        // Times are in microseconds: a value of 2500000 at this scale is 2.5 seconds.
        time.timeScale = 1000000;
        time.systemTime = request.systemTime ? request.systemTime() : 0;
        time.droppedBefore = picture.droppedBefore;
        time.capturedUs = picture.capturedUs;
        const uint8_t* data = picture.data;
        int size = picture.size;
        int height = picture.height;
        // Packed pictures only: rows repeated or left out by nearest choice.
        const bool packed = picture.macFourcc != kFourccY420;
        // Repeating whole rows suits packed pictures only; planes with rows of different lengths
        // would be mixed up. The size test keeps the resize inside the source, so 1280 bytes a row
        // and 480 rows need at least 614400 bytes, and the 64-bit product cannot overflow.
        // Pictures that fail the test go on at their own height.
        if (device->squareHeight && packed && picture.bytesPerRow > 0 &&
            int64_t(picture.bytesPerRow) * picture.height <= picture.size) {
            height = device->squareHeight;
            const size_t bytes = size_t(picture.bytesPerRow) * size_t(height);
            // The buffer never shrinks, which spares an allocation for each picture. The size
            // passed on is therefore the computed one and not the buffer's, and the next stretched
            // picture overwrites the data.
            if (device->stretched.size() < bytes)
                device->stretched.resize(bytes);
            ResizeHeightNearest(picture.data, picture.height, picture.bytesPerRow, device->stretched.data(), height);
            data = device->stretched.data();
            size = int(bytes);
        }
        request.video(request.userData, request.userData, data, size, picture.bytesPerRow, picture.width, height,
                      time, picture.macFourcc);
    });
    // A failed start makes the handle invalid for good, so a later StartGrabbing returns at once.
    // The error callback runs on the caller's thread, before this method returns.
    if (!started) {
        device->valid = false;
        device->errorCode = device->camera->errorCode() ? device->camera->errorCode() : V4l2Camera::kErrorOpen;
        device->errorText = device->camera->errorText();
        if (request.error)
            request.error(device->errorCode);
    }
}

void V4l2DeviceBackend::StopGrabbing(void* object) {
    // The valid flag is left alone, so a stopped handle can be started again.
    if (auto* device = static_cast<Device*>(object))
        device->camera->stop();
}

int V4l2DeviceBackend::GetSessionID(void* object, DeviceType) {
    const auto* device = static_cast<Device*>(object);
    return device ? device->sessionId : 0;
}

bool V4l2DeviceBackend::GetFrameInterval(void* object, long& numerator, long& denominator) {
    const auto* device = static_cast<Device*>(object);
    if (!device || !device->valid)
        return false;
    device->camera->frameInterval(numerator, denominator);
    return true;
}
