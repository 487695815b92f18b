#pragma once

#include <memory>

class SimulatedCamera;
class V4l2DeviceBackend;

// The streaming device back end the program registers while it runs: the system's V4L2 nodes, or
// the simulated camera when the machine has none or the "simulated_camera" setting asks for it.
// Registered on construction, removed on destruction; one at a time.
class VideoCaptureBackends {
public:
    explicit VideoCaptureBackends(bool simulatedCamera);
    ~VideoCaptureBackends();
    VideoCaptureBackends(const VideoCaptureBackends&) = delete;
    VideoCaptureBackends& operator=(const VideoCaptureBackends&) = delete;

    bool usesSimulatedCamera() const { return m_simulated != nullptr; }

private:
    std::unique_ptr<SimulatedCamera> m_simulated;
    std::unique_ptr<V4l2DeviceBackend> m_backend;
};
