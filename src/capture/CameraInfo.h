#pragma once

#include "Control/Event.h"
#include "Control/Mutex.h"
#include "Control/PacketQueue.h"
#include "capture/FrameRateConvertor.h"

#include <atomic>
#include <memory>
#include <string>

class CaptureManager;
class CommandTarget;

// One capture device the camera stage has opened: its frame queue, what it was configured with
// and what the clock's picks know about it. The camera stage holds records by shared_ptr, so a
// capture thread that found its record keeps it alive while the GUI thread replaces the list.
//
// Threads: the configuration fields (device to audio_mute) belong to the GUI thread. The queue
// locks itself; `mutex` guards frame_interval and the convertor. The fields read across threads
// are atomic (a restart configures the device on the GUI thread while ticks go on).
struct CameraInfo {
    enum LostState : int { Delivering = 0, Lost = 1, RestartPending = 2 };
    // What the selected device is, for the checks that apply to cards and DV cameras only.
    enum DeviceKind : int { OtherDevice = 0, CardDevice = 1, DvDevice = 2 };

    CameraInfo();

    std::shared_ptr<PacketQueue> queue;
    std::shared_ptr<Event> frame_event;
    std::shared_ptr<CaptureManager> capture_manager;
    std::shared_ptr<Mutex> mutex;
    std::shared_ptr<FrameRateConvertor> convertor;

    std::string device_id;
    std::string device_config;
    int width = 0;
    int height = 0;
    double fps = 30.0;
    CommandTarget* audio_target = nullptr;
    int audio_source_index = -1;
    int sdi_audio_left = 0;
    int sdi_audio_right = 1;
    bool audio_mono = false;
    int audio_volume = 1000;
    bool audio_mute = false;

    std::atomic<int> lost_state{Delivering};
    std::atomic<double> last_frame_time{0};
    std::atomic<double> drop_factor{0};
    std::atomic<double> drop_credit{0};
    std::atomic<bool> use_convertor{false};
    std::atomic<bool> paused{false};
    std::atomic<int> device_dropped{0};
    std::atomic<int> device_delivered{0};
    std::atomic<int> first_device_dropped{-1};
    std::atomic<int> first_device_delivered{-1};
    double frame_interval = 0; // under `mutex`
    std::atomic<double> last_arrival_time{0};
    std::atomic<bool> interlaced{false};
    std::atomic<int> device_kind{OtherDevice};
    // When a lost device is next looked for (program ms; the GUI thread's).
    double next_probe_time = 0;
    // Device frames queued since the clock's last pick; the drop credit grows per device frame.
    std::atomic<int> arrivals{0};
};
