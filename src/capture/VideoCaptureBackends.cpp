/*
 * Chooses between real and simulated capture nodes, then registers a streaming and a read() back
 * end over that choice. With a root it also connects the device container to the capture manager
 * and starts a watcher that feeds the container. Later members hold references to earlier ones, so
 * destruction runs in the reverse order of construction.
 */
#include "capture/VideoCaptureBackends.h"

#include "Control/DebugLog.h"
#include "capture/DeviceHandle.h"
#include "capture/DeviceWatcher.h"
#include "capture/GlobalDeviceControllerContainer.h"
#include "capture/MacCaptureManager.h"
#include "capture/ReadPathBackend.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/SimulatedCamera.h"
#include "platform/videocapture/UdevVideoEventSource.h"
#include "platform/videocapture/VideoNodeDirectory.h"
#include "platform/videocapture/VideoSyscalls.h"

VideoCaptureBackends::VideoCaptureBackends(bool simulatedCamera, RootServices* root) {
    if (simulatedCamera || VideoNodeDirectory::system().nodes().empty()) {
        m_simulated = std::make_unique<SimulatedCamera>();
        // One simulated object plays both roles, the system calls and the node directory, so
        // listing and streaming see the same camera.
        m_backend = std::make_unique<V4l2DeviceBackend>(*m_simulated, *m_simulated);
        DebugLog("VideoCaptureBackends: the simulated camera stands in for a real one");
    } else {
        m_backend = std::make_unique<V4l2DeviceBackend>(VideoSyscalls::system(), VideoNodeDirectory::system());
    }
    RegisterDeviceBackend(kStreamingInterface, m_backend.get());
    m_container = std::make_unique<GlobalDeviceControllerContainer>();
    m_readPath = std::make_unique<ReadPathBackend>(*m_backend, *m_container);
    RegisterDeviceBackend(kReadInterface, m_readPath.get());
    // Without a root there is nobody to notify: both back ends stay registered, but no watcher is
    // made and watchesHotPlug returns false.
    if (!root)
        return;
    m_container->StartControlling(
        [root](const std::vector<DeviceNameInfo>& video, const std::vector<DeviceNameInfo>& audio) {
            MacCaptureManager::DeviceConnectedNotification(video, audio, root);
        },
        [root](const std::vector<DeviceNameInfo>& video, const std::vector<DeviceNameInfo>& audio) {
            MacCaptureManager::DeviceDisconnectedNotification(video, audio, root);
        });
    // The simulated camera is plugged and unplugged by the program itself, not through udev.
    m_watcher = std::make_unique<DeviceWatcher>(*m_container, m_simulated ? m_simulated->makeEventSource()
                                                                         : std::make_unique<UdevVideoEventSource>());
    m_watcher->start();
}

VideoCaptureBackends::~VideoCaptureBackends() {
    // The watcher goes first because it refers to the container, which must not vanish while
    // events can still arrive.
    if (m_watcher)
        m_watcher->stop();
    m_watcher.reset();
    // The entry is cleared only if it is still this object's, so a back end registered since then
    // stays in place.
    if (RegisteredDeviceBackend(kReadInterface) == m_readPath.get())
        RegisterDeviceBackend(kReadInterface, nullptr);
    m_readPath.reset();
    m_container.reset();
    if (RegisteredDeviceBackend(kStreamingInterface) == m_backend.get())
        RegisterDeviceBackend(kStreamingInterface, nullptr);
}

bool VideoCaptureBackends::watchesHotPlug() const {
    return m_watcher && m_watcher->isRunning();
}
