#include "capture/DeviceCallbackHandler.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace DiveCallbackSync {

struct DeviceSync {
    int device_id = 0;
    double start_offset = 0.0;
    bool applied = false;
    int source_count = 0;
};

} // namespace DiveCallbackSync

namespace {

using DiveCallbackSync::DeviceSync;

Mutex& g_global_starting_time_mutex() {
    static Mutex mutex;
    return mutex;
}

// One record per device id in use, in the order of creation; guarded by the mutex above.
std::vector<std::unique_ptr<DeviceSync>>& g_global_device_sync() {
    static std::vector<std::unique_ptr<DeviceSync>> list;
    return list;
}

DeviceSync* findSync(int deviceId) {
    for (const std::unique_ptr<DeviceSync>& record : g_global_device_sync()) {
        if (record->device_id == deviceId)
            return record.get();
    }
    return nullptr;
}

constexpr int kExcessLogEvery = 30;
constexpr int kExcessesBeforeSwitch = 100;

} // namespace

std::atomic<double> DeviceCallbackHandler::m_current_video_ts{-1.0};
Mutex DeviceCallbackHandler::m_video_ts_sync;

DeviceCallbackHandler::DeviceCallbackHandler() : m_now(&GetSystemTimeMillisec) {}

DeviceCallbackHandler::~DeviceCallbackHandler() = default;

CommandTarget* DeviceCallbackHandler::root() const {
    if (m_root)
        return m_root;
    CommandTarget* receiver = target();
    return receiver ? RootServices::topOf(receiver) : nullptr;
}

RootServices* DeviceCallbackHandler::services() const {
    CommandTarget* top = root();
    return top ? dynamic_cast<RootServices*>(top) : nullptr;
}

PacketMemoryAllocator* DeviceCallbackHandler::packetMemory() const {
    if (m_device_id >= 0)
        return m_packet_memory;
    RootServices* rootServices = services();
    return rootServices ? rootServices->packetMemory() : nullptr;
}

int DeviceCallbackHandler::startedUnder(int deviceId) {
    std::lock_guard<Mutex> lock(g_global_starting_time_mutex());
    const DeviceSync* record = findSync(deviceId);
    return record ? record->source_count : 0;
}

void DeviceCallbackHandler::Start(int deviceId) {
    // A restart without Stop would count this handler twice under its id.
    if (m_device_id >= 0)
        Stop();
    m_timestamp_method = Mixed;
    m_level2_log_count = 0;
    m_level2_error_count = 0;
    m_buffer_count = 0;
    m_start_offset = now();
    m_average_difference = 0.0;
    m_level1_log_count = 0;
    m_level1_error_count = 0;
    m_device_id = deviceId;
    {
        std::lock_guard<Mutex> lock(g_global_starting_time_mutex());
        DeviceSync* record = findSync(deviceId);
        if (!record) {
            DebugLog("----------------------Device(%d) Start new", deviceId);
            g_global_device_sync().push_back(std::make_unique<DeviceSync>(DeviceSync{deviceId, 0.0, false, 0}));
            record = g_global_device_sync().back().get();
        }
        ++record->source_count;
        DebugLog("----------------------Device(%d) Start source count %d", deviceId, record->source_count);
    }
    m_packet_memory = nullptr;
    if (RootServices* rootServices = services()) {
        m_packet_memory = rootServices->packetMemory();
        m_timestamp_method = rootServices->globalIntSetting("device_timestamp_method", Mixed);
        m_async_treshold_level_1 = rootServices->globalIntSetting("device_async_treshold_level_1", 2000);
        m_async_treshold_level_2 = rootServices->globalIntSetting("device_async_treshold_level_2", 2500);
    } else {
        m_async_treshold_level_1 = 2000.0;
        m_async_treshold_level_2 = 2500.0;
    }
    m_current_video_ts.store(-1.0);
    m_sync_to_video = false;
    DebugLog("%s::Start Use DeviceTimestampMethod %d", m_name, m_timestamp_method);
}

void DeviceCallbackHandler::Stop() {
    if (m_device_id < 0)
        return;
    {
        std::lock_guard<Mutex> lock(g_global_starting_time_mutex());
        std::vector<std::unique_ptr<DeviceSync>>& list = g_global_device_sync();
        DeviceSync* record = findSync(m_device_id);
        if (!record) {
            DebugLog("----------------------Device(%d) Stop Error no device", m_device_id);
        } else {
            --record->source_count;
            DebugLog("----------------------Device(%d) Stop source count %d", m_device_id, record->source_count);
            if (record->source_count <= 0) {
                DebugLog("----------------------Device(%d) Stop remove", m_device_id);
                std::erase_if(list, [record](const std::unique_ptr<DeviceSync>& entry) {
                    return entry.get() == record;
                });
            }
        }
    }
    m_device_id = -1;
}

void DeviceCallbackHandler::SetTimestampMethod(int method) {
    m_timestamp_method = method;
    DebugLog("%s:: Apply Timestemp method (%d)", m_name, method);
}

void DeviceCallbackHandler::InitForCaptureCard() {
    m_timestamp_method = DeviceClock;
    DebugLog("%s:: Apply Timestemp method For CaptureCard or DV (1)", m_name);
}

void DeviceCallbackHandler::ProcessCallback(double deviceTime) {
    if (deviceTime < 0.0 || std::isnan(deviceTime))
        return;
    if (m_buffer_count > 0) {
        ++m_buffer_count;
        return;
    }
    bool announce = false;
    CameraFirstFrameTimeCmd first;
    double offset = 0.0;
    {
        std::lock_guard<Mutex> lock(g_global_starting_time_mutex());
        const double arrival = now();
        const double ownOffset = arrival - deviceTime;
        DebugLog("%s::SampleCB first sample time (%.2f at %.2f) for device %d", m_name, deviceTime, arrival,
                 m_device_id);
        DeviceSync* record = findSync(m_device_id);
        if (!record) {
            DebugLog("----------------------Device(%d) Start Device Time Error no device", m_device_id);
            announce = true;
        } else if (!record->applied) {
            DebugLog("----------------------Device(%d) Start Device Time Apply %.2f", m_device_id, ownOffset);
            record->start_offset = ownOffset;
            record->applied = true;
            offset = record->start_offset;
            announce = true;
        } else {
            offset = record->start_offset;
            DebugLog("%s::SampleCB Starting time Copy %.2f", m_name, offset);
        }
        if (announce) {
            DebugLog("%s::SampleCB Starting time %.2f", m_name, offset);
            first.startOffset = offset;
            first.firstFrameTime = arrival;
        }
        m_start_offset = offset;
    }
    m_buffer_count = 1;
    // Run through the tree after the lock is gone: the commanders take their own locks.
    if (announce) {
        if (CommandTarget* top = root())
            top->execCommand(&first);
    }
}

double DeviceCallbackHandler::ProcessTiming(double deviceTime) {
    const double arrival = now();
    double t = arrival;
    switch (m_timestamp_method) {
    case PcTimer:
        return arrival;
    case DeviceClock: {
        t = deviceTime + m_start_offset;
        const double d = t - arrival;
        if (std::fabs(d) > m_async_treshold_level_1) {
            if (m_level1_log_count % kExcessLogEvery == 0)
                DebugLog("%s: Device timestamp huge video difference %.2f ms", m_name, d);
            ++m_level1_log_count;
            ++m_level1_error_count;
            if (m_level1_error_count > kExcessesBeforeSwitch && m_timestamp_method == DeviceClock) {
                if (RootServices* rootServices = services()) {
                    auto notice = std::make_unique<DeviceAsyncDetectNotifyCmd>();
                    notice->difference = d;
                    rootServices->execCommandInQtThread(std::move(notice));
                }
                DebugLog("%s: Video timestamps error detected (%.2f), switch to Mixed timestamping", m_name, d);
                m_timestamp_method = Mixed;
            }
        }
        break;
    }
    default:
        t = mixedTime(deviceTime, arrival);
        break;
    }
    levelTwoCheck(t, arrival);
    return t;
}

double DeviceCallbackHandler::mixedTime(double deviceTime, double arrival) {
    const double x = deviceTime + m_start_offset;
    m_average_difference = 0.9 * m_average_difference + 0.1 * (x - arrival);
    return x - m_average_difference;
}

void DeviceCallbackHandler::levelTwoCheck(double t, double arrival) {
    const double d2 = t - arrival;
    if (!(std::fabs(d2) > m_async_treshold_level_2))
        return;
    if (m_level2_log_count % kExcessLogEvery == 0)
        DebugLog("%s: to huge video difference %.2f ms", m_name, d2);
    ++m_level2_log_count;
    ++m_level2_error_count;
    if (m_level2_error_count > kExcessesBeforeSwitch && m_timestamp_method != PcTimer) {
        DebugLog("%s: Video timestamps error detected (%.2f), switch to PC timer timestamping", m_name, d2);
        m_timestamp_method = PcTimer;
    }
}
