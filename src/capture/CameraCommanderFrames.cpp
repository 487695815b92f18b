/*
 * Takes device frames from the capture threads into one queue per CameraInfo record, and on every
 * FrameTick lets the clock thread pick at most one frame per record and send it down the output
 * pin. AddPacket is the producing end; onTick, tickRecord and get_frame are the consuming end, and
 * they meet in the record's queue, its event and its atomic counters. A record whose frames stay
 * away too long is marked lost, asks once for a restart and is fed copies of the Lost Signal
 * picture until its queue fills again. That picture has to be built before the first such tick, or
 * nothing is sent in its place.
 */
#include "capture/CameraCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "ImageProcessing/Deinterlace.h"
#include "capture/CameraInfo.h"
#include "capture/FrameClockTime.h"
#include "capture/LostSignalPicture.h"
#include "gui/widgets/TextStyle.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstring>

// The frame half: deliveries on the capture threads, the pick at each tick on the clock thread,
// the Lost Signal picture and the statistics.

void CameraCommander::buildLostSignalImage() {
    const QString text = root() ? root()->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Lost Signal"))
                                : QStringLiteral("Lost Signal");
    // Drawing text needs a QGuiApplication; under a plain QCoreApplication the picture is still
    // made, and only the log tells of the missing text.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        DebugLog("CameraCommander: no GUI application, the Lost Signal picture stays without its text");
    m_lost_signal_image = makeLostSignalPicture(text, TextStyle::style_lost_signal);
}

// Copies the prepared picture into a new frame that the caller owns. Null means the picture is not
// built yet or the memory could not be had, and sendBlackFrame then sends nothing for that tick.
VideoFrame* CameraCommander::GenerateBlackFrame(int deviceIndex) {
    const QImage& picture = m_lost_signal_image;
    const auto bytes = static_cast<unsigned int>(picture.sizeInBytes());
    if (bytes == 0)
        return nullptr;
    auto* frame = new VideoFrame;
    if (!frame->allocate(bytes, root() ? root()->packetMemory() : nullptr)) {
        delete frame;
        return nullptr;
    }
    std::memcpy(frame->data, picture.constBits(), bytes);
    frame->time = GetSystemTimeMillisec();
    frame->id = 0;
    frame->generated = true;
    frame->sourceId = deviceIndex;
    frame->sourceKind = VideoFrame::DeviceSource;
    frame->setSize(picture.width(), picture.height());
    frame->bytesPerLine = int32_t(picture.bytesPerLine());
    if (picture.depth() == 32) {
        frame->format = VideoFrame::RGB32;
    } else if (picture.depth() == 24) {
        frame->format = VideoFrame::RGB24;
    } else {
        DebugLog("%s: Invalid frame bit depth %d", name(), picture.depth());
        frame->format = VideoFrame::None;
    }
    return frame;
}

// Owns the packet from here on: each path either deletes it, gives it to the convertor or queues
// it.
void CameraCommander::AddPacket(Packet* packet) {
    if (!packet)
        return;
    if (packet->kind != Packet::VideoFrameKind || m_discard_frames.load()) {
        delete packet;
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    const int orientation = m_orientation_3d.load();
    // Only orientations 1 to 4 are cast to a packing, and only on a frame marked Single, so a
    // packing the frame already carries wins over the setting.
    if (m_enable_3d && frame->packing == ChannelsPacking::Single && orientation >= 1 && orientation <= 4)
        frame->packing = static_cast<ChannelsPacking>(orientation);

    const std::shared_ptr<CameraInfo> record = deviceAt(frame->sourceId);
    if (!record) {
        if (!m_strayFrameLogged.exchange(true))
            DebugLog("CameraCommander::AddPacket frame for device %d, which has no record, deleted", frame->sourceId);
        delete frame;
        return;
    }
    // The convertor takes the frame and may give back another one or none yet; with none, nothing
    // is queued and the arrival is not counted. The record's mutex covers the pair of calls.
    if (record->use_convertor) {
        std::lock_guard<Mutex> lock(*record->mutex);
        record->convertor->Put(frame);
        frame = record->convertor->Get();
        if (!frame)
            return;
    }

    PacketQueue& queue = *record->queue;
    // Room is made before the new frame goes in, so the newest frame is not the one erased.
    // fetch_add returns the old total, hence the second addition of erased for the log.
    if (queue.Size() >= m_queue_size_limit.load()) {
        const int erased = queue.EraseRandom();
        const int dropped = m_dropped_frames.fetch_add(erased) + erased;
        const double t = now();
        if (t - m_last_erase_log_time.load() > 5000) {
            DebugLog("CameraCommander::AddPacket Erase Frame, Qsize %d, total Drop %d", queue.Size(), dropped);
            m_last_erase_log_time = t;
        }
    }
    // Once queued, the frame may be picked and deleted by the clock thread at any moment, so it
    // must not be touched below this line.
    queue.Add(frame);
    record->arrivals.fetch_add(1);
    showQueueSize(queue.Size());

    const double arrival = now();
    {
        std::lock_guard<Mutex> lock(*record->mutex);
        record->frame_interval = arrival - record->last_arrival_time.load();
    }
    record->last_arrival_time = arrival;
    // Notified after the frame is queued, so that a get_frame woken by the event finds it there.
    record->frame_event->Notify();
}

// Posts only when the size differs from the last one shown. While the debug display is off the
// exchange is not reached, so the remembered size stays as it was.
void CameraCommander::showQueueSize(int size) {
    if (!m_display_debug_info.load() || m_last_shown_queue_size.exchange(size) == size)
        return;
    // Drawn by the preview on the GUI thread; the capture thread only hands the text over.
    auto text = std::make_unique<DisplayTextCmd>();
    text->text = QStringLiteral("Camera queue: %1").arg(size);
    text->line = 1;
    text->textColour = 0xFF000000;
    text->backgroundColour = int32_t(0xFFFFFFFF);
    post(std::move(text));
}

// Running average with a weight of 5% for the new sample; an average of 0 means none yet and takes
// dt whole. The result is cut to an integer: with an average of 40, a dt of 50 gives 40.5 and
// leaves 40, while a dt of 39 gives 39.95 and stores 39.
double CameraCommander::AddDtToAverage(long long dt) {
    const long long average = m_average_dt.load();
    const long long next = average == 0 ? dt : static_cast<long long>(double(average) * 0.95 + double(dt) * 0.05);
    m_average_dt = next;
    return double(next);
}

void CameraCommander::ReceivePacket(Packet* packet, int) {
    SendPacket(packet, kOutputPin);
}

// A FrameTick is handled here and sent on by onTick itself, after the frames picked for it; other
// commands go to the base class.
void CameraCommander::ReceiveCommandPacket(Packet* packet, int) {
    if (!packet)
        return;
    auto* command = static_cast<CommandPacket*>(packet);
    if (command->code == CommandPacket::FrameTick) {
        onTick(command);
        return;
    }
    // Frames still on their way after the stop are not queued.
    if (command->code == CommandPacket::Stop)
        m_discard_frames = true;
    CommandTarget::ReceiveCommandPacket(packet, kOutputPin);
}

void CameraCommander::onTick(CommandPacket* tick) {
    // The first tick after a Stop opens AddPacket to frames again.
    m_discard_frames = false;
    const double t = now();
    if (m_tick_count == 0)
        m_first_tick_time = t;
    const double lostTimeout = t - m_first_tick_time.load() < m_lostTimeouts.startWindowMs ? m_lostTimeouts.startLostMs
                                                                                         : m_lostTimeouts.lostMs;
    ++m_tick_count;
    // A copy of the list: its shared_ptrs keep each record alive through this tick even if the GUI
    // thread replaces the list.
    const std::vector<std::shared_ptr<CameraInfo>> records = devices();
    for (size_t i = 0; i < records.size(); ++i)
        tickRecord(*records[i], int(i), *tick, lostTimeout);
    SendPacket(tick, kOutputPin);
}

// Runs one record's step through Delivering, Lost and RestartPending. A frame found in the queue
// of a lost device only switches the state back; this tick still sends the picture, and the frame
// is picked at the next one.
void CameraCommander::tickRecord(CameraInfo& record, int index, const CommandPacket& tick, double lostTimeout) {
    record.drop_factor = std::min(tick.dropFactor, double(kMaxDropFactor));
    const int state = record.lost_state.load();
    if (state != CameraInfo::Delivering) {
        if (!record.queue->Empty()) {
            DebugLog("CameraCommander: ++++++ DEVICE[%d] OK (%d frames)", index, record.queue->Size());
            record.lost_state = CameraInfo::Delivering;
        } else if (state == CameraInfo::Lost) {
            int lost = CameraInfo::Lost;
            // The exchange succeeds only from Lost, so one loss posts one restart request, and a
            // state changed by another thread in the meantime is not overwritten.
            if (record.lost_state.compare_exchange_strong(lost, CameraInfo::RestartPending)) {
                auto request = std::make_unique<CameraRestartDeviceCmd>();
                request->deviceIndex = index;
                request->record = deviceAt(index);
                post(std::move(request));
            }
        }
        sendBlackFrame(record, index, tick.waitForFrame);
        return;
    }

    const double elapsed = now() - record.last_frame_time.load();
    // With a timeout of 2000 and the last frame sent at 10000, ticks from 12000 on mark the device
    // lost. The pick below is still tried, so a late frame goes out in the same tick.
    if (elapsed >= lostTimeout) {
        DebugLog("CameraCommander: ----- DEVICE[%d] LOST (%.2f > %.2f)", index, elapsed, lostTimeout);
        record.lost_state = CameraInfo::Lost;
    }
    VideoFrame* frame = get_frame(tick.takeNewest, tick.waitForFrame, record, lostTimeout);
    if (!frame)
        return;
    // Deleted before last_frame_time is renewed, so a device that delivers nothing but empty
    // frames still runs into the lost timeout.
    if (frame->length == 0) {
        m_emptyFrameLog.log("CameraCommander: frame %d of device %d carries no picture, deleted", frame->id, index);
        delete frame;
        return;
    }
    const double sentAt = now();
    record.last_frame_time = sentAt;
    bool droppedChanged = false;
    if (sentAt - 3000 > m_last_drop_info_time.load()) {
        m_last_drop_info_time = sentAt;
        const int before = record.device_dropped.load();
        GetDroppedInfo(record);
        droppedChanged = before != record.device_dropped.load();
    }
    // The number is checked before SendPacket hands the frame away.
    checkFrameNumber(record, *frame, droppedChanged);
    SendPacket(frame, kOutputPin);
}

void CameraCommander::sendBlackFrame(CameraInfo& record, int index, bool waitForFrame) {
    if (VideoFrame* black = GenerateBlackFrame(index))
        SendPacket(black, kOutputPin);
    // Renewed for the picture too, so that a returning device is measured from here and not at
    // once declared lost again.
    record.last_frame_time = now();
    if (waitForFrame) {
        // No device frame paces the clock: the black frames keep the broadcast rate.
        m_time->startTimer(1000.0 / std::max(1.0, m_broadcast_fps.load()));
        m_time->waitTimer();
    }
}

// Posts the drop statistics when a number does not follow the last one or the device's own drop
// count moved. After 10, number 14 adds 3 missing frames; a repeated or smaller number adds none
// but is still reported. The arithmetic is in long long so that the largest int has a successor.
void CameraCommander::checkFrameNumber(CameraInfo& record, const VideoFrame& frame, bool deviceDroppedChanged) {
    const int last = m_last_frame_id.exchange(frame.id);
    if (last == -1 || (frame.id == static_cast<long long>(last) + 1 && !deviceDroppedChanged))
        return;
    const long long gap = static_cast<long long>(frame.id) - last - 1;
    if (gap > 0)
        m_missing_frames += int(std::min<long long>(gap, 1 << 30));
    auto notice = std::make_unique<NotifyCameraDropFramesCmd>();
    notice->missing_frames = m_missing_frames.load();
    notice->dropped_frames = m_dropped_frames.load();
    notice->queue_size = record.queue->Size();
    notice->device_dropped = record.device_dropped.load();
    notice->device_delivered = record.device_delivered.load();
    notice->deviceIndex = frame.sourceId;
    post(std::move(notice));
}

bool CameraCommander::GetDroppedInfo(CameraInfo& record) {
    // Only cards and DV cameras count their drops, and no back end here reports them: the fields
    // keep the -1 of the configuration. The clock thread does not ask the capture front end.
    (void)record;
    return false;
}

// Returns a frame the caller owns, or null when the queue stayed empty. It waits only on an empty
// queue, at most maxWaitMs.
VideoFrame* CameraCommander::get_frame(bool takeNewest, bool waitForFrame, CameraInfo& record, double maxWaitMs) {
    PacketQueue& queue = *record.queue;
    if (queue.Empty() && waitForFrame)
        m_time->waitFor(*record.frame_event, int(maxWaitMs));

    // The factor is the share of device frames to drop, so the credit grows by the frames that
    // came since the last pick; the newest queued frame is never spent.
    record.drop_credit += record.drop_factor.load() * record.arrivals.exchange(0);
    if (record.drop_factor > 0 && record.drop_credit >= 1.0 && !queue.Empty()) {
        while (record.drop_credit >= 1.0) {
            if (queue.Size() > 1) {
                delete queue.FrontPop();
                ++m_dropped_frames;
            }
            record.drop_credit -= 1.0;
        }
    }
    Packet* picked = queue.FrontPop();
    if (takeNewest) {
        while (!queue.Empty()) {
            if (picked) {
                delete picked;
                ++m_dropped_frames;
            }
            picked = queue.FrontPop();
        }
    }
    // A frame that slips in just before the reset is not lost: the next call sees a filled queue
    // and skips the wait.
    record.frame_event->Reset();
    auto* frame = static_cast<VideoFrame*>(picked);
    deinterlace(&frame, record.interlaced.load());
    return frame;
}

// Swaps the frame for a blended copy; whenever the format, the sizes or the memory do not allow
// it, the caller keeps the original untouched.
void CameraCommander::deinterlace(VideoFrame** frame, bool interlaced) {
    if (!interlaced || !frame || !*frame)
        return;
    VideoFrame& source = **frame;
    const int bits = VideoFrame::bitsPerPixel(source.format);
    if (bits != 16 && bits != 20 && bits != 24 && bits != 32)
        return;
    const size_t stride = source.bytesPerLine > 0 ? size_t(source.bytesPerLine) : 0;
    const size_t rows = source.height > 0 ? size_t(source.height) : 0;
    const size_t rowBytes = source.width > 0 ? size_t(source.width) * size_t(bits) / 8 : 0;
    // Keeps the copying and the blend inside the buffer. At 24 bits a width of 1920 needs 5760
    // bytes, which the stride must hold, and length must cover all rows. A negative height or
    // stride was turned into 0 above and ends here.
    if (stride == 0 || rows < 2 || rowBytes > stride || !source.data || source.length < stride * rows)
        return;
    auto* copy = new VideoFrame;
    copy->copyHeaderFrom(source);
    if (!copy->allocate(source.length, root() ? root()->packetMemory() : nullptr)) {
        delete copy;
        return;
    }
    const auto* in = reinterpret_cast<const uint8_t*>(source.data);
    auto* out = reinterpret_cast<uint8_t*>(copy->data);
    // The blend writes the inner rows; the first and the last stay as they were.
    std::memcpy(out, in, stride);
    std::memcpy(out + stride * (rows - 1), in + stride * (rows - 1), stride);
    DeinterlaceBlend(in, source.width, source.height, bits, int(stride), out);
    copy->deinterlaceMark = 2;
    // Deleted last, since source and in point into it.
    delete *frame;
    *frame = copy;
}
