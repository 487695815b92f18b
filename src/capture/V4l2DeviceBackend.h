#pragma once

#include "capture/DeviceHandle.h"

#include <map>
#include <mutex>
#include <string>

class VideoSyscalls;
class VideoNodeDirectory;

// The streaming device-handle back end on Linux: V4L2 capture nodes listed with their card names
// and USB ids, opened and streamed through V4l2Camera. Display names are unique within a list
// (" #2" and on for identical cameras) and the list follows ArrangeDeviceList; an open looks the whole name up first, then the name
// without its number.
//
// Threads: lists, opens and closes on the callers' threads under one lock; frames arrive on each
// camera's poll thread.
class V4l2DeviceBackend : public DeviceBackend {
public:
    V4l2DeviceBackend(VideoSyscalls& calls, VideoNodeDirectory& directory);
    ~V4l2DeviceBackend() override;

    void* Open(const DeviceOpenRequest& request) override;
    void Close(void* object) override;
    bool IsValid(void* object, DeviceType type) override;
    void GetError(void* object, int& code, std::string& text) override;
    void StartGrabbing(void* object, bool flag) override;
    void StopGrabbing(void* object) override;
    std::vector<DeviceNameInfo> GetDeviceList(DeviceType type) override;
    int GetSessionID(void* object, DeviceType type) override;
    bool GetFrameInterval(void* object, long& numerator, long& denominator) override;

    // Frames dropped after each start (24 by default).
    void setDroppedFirstFrames(int count) { m_dropFirst = count; }

    // The frame rate every open asks for, whatever the opener wants (a camera faster or slower
    // than the broadcast, in tests); 0, the default, asks the opener's.
    void setWantedFps(double fps) { m_wantedFps = fps; }

    // The node of a listed display name: the whole name first, then the name without its " #n";
    // empty when none. Lists the devices when nothing was listed yet.
    std::string nodeFor(const std::string& displayName);
    VideoSyscalls& calls() { return m_calls; }

private:
    struct Device;

    VideoSyscalls& m_calls;
    VideoNodeDirectory& m_directory;
    std::mutex m_lock;
    std::map<std::string, std::string> m_nodeByName; // from the last list
    int m_nextSession = 1;
    int m_dropFirst = 24;
    double m_wantedFps = 0.0;
};
