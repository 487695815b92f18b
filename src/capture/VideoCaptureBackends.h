#pragma once

#include <memory>

class DeviceWatcher;
class GlobalDeviceControllerContainer;
class ReadPathBackend;
class RootServices;
class SimulatedCamera;
class V4l2DeviceBackend;

// The streaming device back end the program registers while it runs: the system's V4L2 nodes, or
// the simulated camera when the machine has none or the "simulated_camera" setting asks for it.
// Registered on construction, removed on destruction; one at a time. Beside it the device
// container and the read() path over the same nodes. With a root the container's notices go to the
// capture manager's notification functions and a watcher follows udev's capture-node events (the
// simulated camera's own events when it stands in).
class VideoCaptureBackends {
public:
    explicit VideoCaptureBackends(bool simulatedCamera, RootServices* root = nullptr);
    ~VideoCaptureBackends();
    VideoCaptureBackends(const VideoCaptureBackends&) = delete;
    VideoCaptureBackends& operator=(const VideoCaptureBackends&) = delete;

    bool usesSimulatedCamera() const { return m_simulated != nullptr; }
    // The simulated camera when it stands in, else null.
    SimulatedCamera* simulatedCamera() const { return m_simulated.get(); }
    bool watchesHotPlug() const;

private:
    std::unique_ptr<SimulatedCamera> m_simulated;
    std::unique_ptr<V4l2DeviceBackend> m_backend;
    std::unique_ptr<GlobalDeviceControllerContainer> m_container;
    std::unique_ptr<ReadPathBackend> m_readPath;
    std::unique_ptr<DeviceWatcher> m_watcher;
};
