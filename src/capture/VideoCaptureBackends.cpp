#include "capture/VideoCaptureBackends.h"

#include "Control/DebugLog.h"
#include "capture/DeviceHandle.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/SimulatedCamera.h"
#include "platform/videocapture/VideoNodeDirectory.h"
#include "platform/videocapture/VideoSyscalls.h"

VideoCaptureBackends::VideoCaptureBackends(bool simulatedCamera) {
    if (simulatedCamera || VideoNodeDirectory::system().nodes().empty()) {
        m_simulated = std::make_unique<SimulatedCamera>();
        m_backend = std::make_unique<V4l2DeviceBackend>(*m_simulated, *m_simulated);
        DebugLog("VideoCaptureBackends: the simulated camera stands in for a real one");
    } else {
        m_backend = std::make_unique<V4l2DeviceBackend>(VideoSyscalls::system(), VideoNodeDirectory::system());
    }
    RegisterDeviceBackend(kStreamingInterface, m_backend.get());
}

VideoCaptureBackends::~VideoCaptureBackends() {
    if (RegisteredDeviceBackend(kStreamingInterface) == m_backend.get())
        RegisterDeviceBackend(kStreamingInterface, nullptr);
}
