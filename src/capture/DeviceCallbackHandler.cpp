/*
 * Turns the times a capture device puts on its samples into times on the program's clock. Start
 * registers the handler under a device id, the first valid sample given to ProcessCallback fixes
 * the offset between the two clocks, and ProcessTiming then stamps each sample. Handlers under the
 * same id share one record and so one offset, guarded by a global mutex. When the device clock
 * proves faulty or the stamps stray too often, the method steps down from device clock to mixed to
 * PC timer. Stop gives up the handler's share of the record.
 */
#include "capture/DeviceCallbackHandler.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace DiveCallbackSync {

// What the handlers under one device id share. The first of them to get a sample writes
// start_offset and sets applied; the others copy the offset. The record lives until source_count
// falls to 0.
struct DeviceSync {
    int device_id = 0;
    double start_offset = 0.0;
    bool applied = false;
    int source_count = 0;
};

} // namespace DiveCallbackSync

namespace {

using DiveCallbackSync::DeviceSync;

// Built at first use, so it does not depend on the order in which static objects of different
// source files are initialised.
Mutex& g_global_starting_time_mutex() {
    static Mutex mutex;
    return mutex;
}

// One record per device id in use, in the order of creation; guarded by the mutex above.
std::vector<std::unique_ptr<DeviceSync>>& g_global_device_sync() {
    // The records are held by pointer, so the address of one stays good when the vector grows.
    static std::vector<std::unique_ptr<DeviceSync>> list;
    return list;
}

// The caller holds the mutex for as long as it uses the result, because Stop can destroy the
// record.
DeviceSync* findSync(int deviceId) {
    for (const std::unique_ptr<DeviceSync>& record : g_global_device_sync()) {
        if (record->device_id == deviceId)
            return record.get();
    }
    return nullptr;
}

// The 1st, 31st and 61st excess are logged, and the 101st causes the switch. Excesses add up from
// Start on; good stamps in between do not clear the count.
constexpr int kExcessLogEvery = 30;
constexpr int kExcessesBeforeSwitch = 100;

} // namespace

std::atomic<double> DeviceCallbackHandler::m_current_video_ts{-1.0};
Mutex DeviceCallbackHandler::m_video_ts_sync;

namespace {

double monotonicMilliseconds() {
    return double(monotonicNanoseconds()) / 1.0e6;
}

} // namespace

DeviceCallbackHandler::DeviceCallbackHandler() : m_now(&GetSystemTimeMillisec), m_monotonic(&monotonicMilliseconds) {}

DeviceCallbackHandler::~DeviceCallbackHandler() = default;

// A root that was set wins; otherwise the top of the target's tree serves, and without a target
// the answer is null.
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

// While started, the allocator found by Start is used, which spares a walk up the tree for each
// frame.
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
    // Start sets the method anew, here and from the setting below, so a method chosen before Start
    // is lost.
    m_timestamp_method = Mixed;
    m_level2_log_count = 0;
    m_level2_error_count = 0;
    m_buffer_count = 0;
    // Holds until the first sample brings the real offset: a device time of 0 would map to the
    // moment of the start.
    m_start_offset = now();
    m_relation = DeviceClockRelation();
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
    // This value is static, so starting one handler clears it for all of them.
    m_current_video_ts.store(-1.0);
    m_sync_to_video = false;
    DebugLog("%s::Start Use DeviceTimestampMethod %d", m_name, m_timestamp_method);
}

void DeviceCallbackHandler::Stop() {
    // A second Stop ends here, so a handler takes itself off the count only once.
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
                // The erase destroys the record, so nothing may use the pointer after it.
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
    // Such a time does not count as the first sample; the next valid one sets the offset.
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
        // A first sample with device time 200 that arrives at 5000 gives 4800, so a later device
        // time of 233 becomes 5033.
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
            // The shared offset is taken even if this handler's own differs, which keeps the
            // distance between the sources as the device measured it. With 4800 in the record, a
            // first sample of 260 arriving at 5100 is stamped 5060, not 5100.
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

// Expects ProcessCallback to have seen the first sample, since the offset comes from there. A
// method changed during the call applies from the next sample on.
double DeviceCallbackHandler::ProcessTiming(double deviceTime) {
    const double arrival = now();
    double t = arrival;
    switch (m_timestamp_method) {
    case PcTimer:
        // The stamp is the arrival itself, so there is no difference left to check.
        return arrival;
    case DeviceClock:
        t = deviceClockTime(deviceTime, arrival);
        break;
    // Any value other than the two above, such as an unknown one from the settings, is handled as
    // Mixed.
    default:
        t = mixedTime(deviceTime, arrival);
        break;
    }
    levelTwoCheck(t, deviceTime, arrival);
    return t;
}

double DeviceCallbackHandler::deviceClockTime(double deviceTime, double arrival) {
    const double t = deviceTime + m_start_offset;
    // The sample that reveals the fault gets its arrival time, as its device time is no longer
    // usable.
    if (clockFault(deviceTime, arrival, Mixed))
        return arrival;
    const double d = excess(t, deviceTime, arrival);
    // With offset 4800, device time 3000 gives 7800; at an arrival of 5700 that is 2100 ms ahead,
    // over the default of 2000, and counts.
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
            // Mixed continues with the relation that clockFault has been feeding during the device
            // clock method, so it does not begin without history.
            m_timestamp_method = Mixed;
        }
    }
    return t;
}

double DeviceCallbackHandler::mixedTime(double deviceTime, double arrival) {
    // Written as a negation so that NaN is caught as well as a negative time.
    if (!(deviceTime >= 0.0))
        return deviceTime + m_start_offset; // no device time: the video handler marks the frame
    if (!m_relation.started())
        startRelation();
    const double t = m_relation.capture(deviceTime, arrival);
    if (const double jump = m_relation.takeJump(); jump > 0.0)
        DebugLog("%s: the device clock went on %.2f ms later than before (samples lost or a pause), the "
                 "stamps follow it",
                 m_name, jump);
    // The stamp is computed before this check because a fault resets the relation.
    return clockFault(deviceTime, arrival, PcTimer) ? arrival : t;
}

// Checks the relation for a fault and, if there is one, switches to the fallback and starts the
// relation again. True tells the caller to stamp the sample with its arrival.
bool DeviceCallbackHandler::clockFault(double deviceTime, double arrival, int fallback) {
    if (!(deviceTime >= 0.0))
        return false;
    // mixedTime has already fed this sample to the relation; the device clock method has not, so
    // it happens here, once per sample either way.
    if (m_timestamp_method == DeviceClock) {
        if (!m_relation.started())
            startRelation();
        m_relation.capture(deviceTime, arrival);
    }
    const DeviceClockRelation::Fault fault = m_relation.fault();
    if (fault == DeviceClockRelation::Fault::None)
        return false;
    const double size = m_relation.faultSize();
    char what[96];
    switch (fault) {
    case DeviceClockRelation::Fault::OtherRate:
        // For this fault the size is a fraction, for the others milliseconds: 0.02 reads "runs
        // 2.00 % fast", -0.005 "runs 0.50 % slow".
        std::snprintf(what, sizeof what, "runs %.2f %% %s", std::fabs(size) * 100.0, size > 0 ? "fast" : "slow");
        break;
    case DeviceClockRelation::Fault::JumpedBack:
        std::snprintf(what, sizeof what, "went back %.2f ms", size);
        break;
    default:
        std::snprintf(what, sizeof what, "stood still for %.2f ms", size);
        break;
    }
    const char* next = fallback == Mixed ? "Mixed" : "PC timer";
    DebugLog("%s: Video timestamps error detected (the device clock %s), switch to %s timestamping", m_name, what,
             next);
    if (fallback == Mixed) {
        if (RootServices* rootServices = services()) {
            auto notice = std::make_unique<DeviceAsyncDetectNotifyCmd>();
            // The stamp the device clock method would have given, minus the arrival; positive
            // means it ran ahead.
            notice->difference = deviceTime + m_start_offset - arrival;
            rootServices->execCommandInQtThread(std::move(notice));
        }
    }
    m_timestamp_method = fallback;
    // The next method starts on the clock as it is now, without the fault in its history.
    m_relation.reset(arrival - deviceTime, false, m_early_reads);
    return true;
}

void DeviceCallbackHandler::startRelation() {
    // Device times already on the monotonic clock need only the distance between the two program
    // clocks: 1000000 now and 400000 monotonic give 600000. Otherwise the offset from the first
    // sample is used.
    if (m_captured_on_program_clock)
        m_relation.reset(now() - m_monotonic(), true, false);
    else
        m_relation.reset(m_start_offset, false, m_early_reads);
}

// Measures how far a stamp is off: positive when ahead of the arrival, negative when behind it.
double DeviceCallbackHandler::excess(double t, double deviceTime, double arrival) const {
    const double d = t - arrival;
    if (d >= 0.0 || !m_relation.started() || !(deviceTime >= 0.0))
        return d;
    // A stamp behind the arrival is normal, since delivery takes time, so the relation judges it
    // by the offset it implies: 5033 from device time 233 asks about 4800.
    return -m_relation.promptLateness(t - deviceTime);
}

// The last check behind both device based methods, with its own limit and counters.
void DeviceCallbackHandler::levelTwoCheck(double t, double deviceTime, double arrival) {
    const double d2 = excess(t, deviceTime, arrival);
    // A NaN difference also returns here and is not counted.
    if (!(std::fabs(d2) > m_async_treshold_level_2))
        return;
    if (m_level2_log_count % kExcessLogEvery == 0)
        DebugLog("%s: to huge video difference %.2f ms", m_name, d2);
    ++m_level2_log_count;
    ++m_level2_error_count;
    if (m_level2_error_count > kExcessesBeforeSwitch && m_timestamp_method != PcTimer) {
        DebugLog("%s: Video timestamps error detected (%.2f), switch to PC timer timestamping", m_name, d2);
        // ProcessTiming then returns before this check, so the handler does not leave the PC timer
        // by itself until the next Start.
        m_timestamp_method = PcTimer;
    }
}
