/*
 * Deals the frames of one stream out to several encoder instances and collects the results in
 * input order. ReceivePacket notes each frame's id in m_expected and sends the frame to the
 * current instance; the encoded frame returns through Returns to receiveEncoded, waits in
 * m_waiting until its id is first in m_expected, and leaves by sendInOrder behind any announcement
 * due. The header and frame rate for the announcements arrive as commands in execCommand. A start
 * resets the counters before the instances see it; a stop goes out after the last instance has
 * returned it and the waiting frames have left.
 */
#include "h264vsofts/H264EncoderCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/ThreadWrapperCommander.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/CommandPacketCopy.h"
#include "h264vsofts/EncoderRoot.h"
#include "h264vsofts/H264EncoderCommanderInternal.h"
#include "platform/codec/H264IppLibrary.h"

#include <algorithm>
#include <mutex>
#include <string>

// The instances' outputs end here, so that what comes back never meets the distributor's own
// start and stop hand-over (which holds its hook lock while the instances take their copies).
class H264EncoderCommander::Returns : public CommandTarget {
public:
    explicit Returns(H264EncoderCommander& owner) : CommandTarget(nullptr, "H264EncoderCommander"), m_owner(owner) {}
    void ReceivePacket(Packet* packet, int inputPin) override { m_owner.receiveEncoded(packet, inputPin); }
    void ReceiveCommandPacket(Packet* packet, int) override { m_owner.receiveInstanceCommand(packet); }

private:
    H264EncoderCommander& m_owner;
};

H264EncoderCommander::H264EncoderCommander(CommandTarget* parent, const char* name, int instanceCount)
    : CommandTarget(parent, name), m_requestedInstances(instanceCount), m_returns(std::make_unique<Returns>(*this)) {
    m_commander_id = kCommanderId;
}

// Running threads are told to end before any instance is destroyed, since a wrapper could still
// feed one. Frames left in m_waiting are owned here, so they are deleted.
H264EncoderCommander::~H264EncoderCommander() {
    for (auto& wrapper : m_wrappers) {
        if (wrapper->isRunning())
            wrapper->TerminateThread(false);
        removeCommandTarget(wrapper.get());
    }
    for (auto& instance : m_instances)
        removeCommandTarget(instance.get());
    m_wrappers.clear();
    m_instances.clear();
    for (VideoFrame* frame : m_waiting)
        delete frame;
}

// With multicore on, 8 cores give 7 instances; 1 core would give 0 and is raised to 1.
int H264EncoderCommander::InstanceCountFor(int cores, bool multicore) {
    return std::max(1, multicore ? cores - 1 : 1);
}

void H264EncoderCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text =
        encoderroot::translate(this, QT_TRANSLATE_NOOP("GlobalCommander", "Initialize H264 Encoder"));
    encoderroot::execute(this, progress);
    int count = m_requestedInstances;
    if (count <= 0) {
        RootServices* root = RootServices::of(this);
        count = InstanceCountFor(h264ippGetNumCores(), root && root->globalBoolSetting("use_multicore_encoder", false));
    }
    for (int k = 1; k <= count; ++k) {
        const std::string wrapperName = "H264 IPP encoder's thread wrapper #" + std::to_string(k);
        const std::string instanceName = "h264 ipp encoder " + std::to_string(k);
        auto wrapper = std::make_unique<ThreadWrapperCommander>(this, wrapperName.c_str(), false);
        wrapper->m_commander_id = kWrapperKind;
        auto instance = std::make_unique<H264EncoderCommanderInternal>(this, instanceName.c_str());
        // Instance 2, for example, is fed from output 3, and what it emits on its output 0 reaches
        // Returns on input 3. Output 0 of this stage stays free for the ordered stream.
        ConnectTo(*wrapper, 2 * k - 1, 0);
        wrapper->ConnectTo(*instance, 0, 0);
        instance->ConnectTo(*m_returns, 0, 2 * k - 1);
        addCommandTarget(wrapper.get());
        addCommandTarget(instance.get());
        m_wrappers.push_back(std::move(wrapper));
        m_instances.push_back(std::move(instance));
        m_queueSizes.push_back(0);
    }
    CommandTarget::initialize();
}

void H264EncoderCommander::execCommand(Command* command) {
    if (!command)
        return;
    CommandTarget::execCommand(command);
    if (command->type() == AVCHeaderCmd::kTypeId) {
        logHandlerEnter(command);
        const auto* header = static_cast<AVCHeaderCmd*>(command);
        {
            std::lock_guard<Mutex> lock(m_mutex);
            // The length is limited to the size of m_header, and a null header counts as none. The
            // bytes are copied because the command only points at them.
            m_headerLength = header->header ? std::clamp(int(header->length), 0, kMaxHeader) : 0;
            if (m_headerLength > 0)
                std::copy(header->header, header->header + m_headerLength, m_header);
        }
        logHandlerLeave(command);
    } else if (command->type() == EncoderFrameRateCmd::kTypeId) {
        logHandlerEnter(command);
        {
            std::lock_guard<Mutex> lock(m_mutex);
            m_frameRate = static_cast<EncoderFrameRateCmd*>(command)->frameRate;
        }
        logHandlerLeave(command);
    }
}

// Runs before the instances get their copy of the start, so the frame rate and header they report
// afterwards are not wiped by this reset. Until a rate arrives m_frameRate is 0, which keeps
// ReceivePacket on the first instance and holds back the file announcement.
void H264EncoderCommander::OnStartCommandPacket(Packet* startPacket) {
    encoderroot::post(this, [this] {
        auto progress = std::make_unique<ShowStartingProgressCmd>();
        progress->text =
            encoderroot::translate(this, QT_TRANSLATE_NOOP("GlobalCommander", "Starting H264 Encoder"));
        return progress;
    }());
    DebugLog("H264EncoderCommander::StartBroadcast");
    {
        std::lock_guard<Mutex> lock(m_mutex);
        m_rtmpAnnounced = false;
        m_fileAnnounced = false;
        m_index = 0;
        m_frameCounter = 0;
        m_headerLength = 0;
        m_frameRate = 0;
        m_startCount = 0;
        m_stopCount = 0;
    }
    CommandTarget::OnStartCommandPacket(startPacket);
}

void H264EncoderCommander::OnStopCommandPacket() {
    DebugLog("H264EncoderCommander::OnStopCommandPacket() enter");
    auto progress = std::make_unique<ShowStoppingProgressCmd>();
    progress->text =
        encoderroot::translate(this, QT_TRANSLATE_NOOP("GlobalCommander", "Stopping H264 encoder"));
    encoderroot::post(this, std::move(progress));
    DebugLog("H264EncoderCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

// Acts on a start or stop itself first and only then sends each instance its own copy. The
// original is not forwarded: output 0 gets the packet that comes back through
// receiveInstanceCommand.
void H264EncoderCommander::ReceiveCommandPacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    if (inputPin != 0 || packet->kind != Packet::CommandPacketKind) {
        delete packet;
        return;
    }
    const auto* command = static_cast<CommandPacket*>(packet);
    if (command->code == CommandPacket::Start) {
        DebugLog("%s:: Start Packet (%d)", name(), startCounter());
        if (takeStartHook())
            OnStartCommandPacket(packet);
    } else if (command->code == CommandPacket::Stop) {
        DebugLog("%s:: Stop Packet (%d)", name(), startCounter());
        if (takeStopHook())
            OnStopCommandPacket();
    }
    for (size_t k = 0; k < m_instances.size(); ++k)
        SendPacket(copyOf(*command), int(2 * k + 1));
    delete packet;
}

void H264EncoderCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    if (inputPin != 0 || packet->kind != Packet::VideoFrameKind || m_instances.empty()) {
        delete packet;
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    int index = 0;
    bool changed = false;
    {
        std::lock_guard<Mutex> lock(m_mutex);
        // Queued before the frame is sent, so that the encoded frame cannot come back before its
        // place in the order is known.
        m_expected.push_back(frame->id);
        const int count = int(m_instances.size());
        // At 25 frames a second, frames 0 to 24 stay on one instance and frame 25 moves on to the
        // next. Testing the rate first also avoids a modulo by zero before one is known.
        if (m_frameRate > 0 && m_frameCounter > 0 && m_frameCounter % m_frameRate == 0) {
            const int previous = m_index;
            m_index = (m_index + 1) % count;
            // The next instance is passed over when it has more than about a second of frames
            // queued; the shortest queue is taken instead, the lowest index on a tie. The sizes
            // are those last reported with a returned frame.
            if (m_queueSizes[size_t(m_index)] > m_frameRate)
                m_index = int(std::min_element(m_queueSizes.begin(), m_queueSizes.end()) - m_queueSizes.begin());
            // Stays false when the search lands on the previous instance again or there is just
            // one: its stream simply continues and needs no forced key frame.
            changed = m_index != previous;
        }
        ++m_frameCounter;
        index = m_index;
    }
    // The mark -1 makes the instance call ForceKeyFrame, as its encoder has not seen the pictures
    // the other instances took in between.
    frame->ippKeyFrame = changed ? -1 : 0;
    SendPacket(frame, 2 * index + 1);
}

void H264EncoderCommander::receiveEncoded(Packet* packet, int inputPin) {
    if (!packet)
        return;
    const int count = int(m_instances.size());
    // With 2 instances just pins 1 and 3 pass; pin 3 then gives slot (3 - 1) / 2 = 1 in
    // m_queueSizes.
    if (inputPin % 2 == 0 || inputPin < 1 || inputPin > 2 * count - 1 || packet->kind != Packet::VideoFrameKind) {
        delete packet;
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    int reportQueue = -1;
    std::vector<VideoFrame*> leaving;
    std::unique_lock<Mutex> lock(m_mutex);
    m_queueSizes[size_t((inputPin - 1) / 2)] = frame->queueSize;
    if (frame->id % 10 == 0) {
        reportQueue = 0;
        for (int size : m_queueSizes)
            reportQueue += size;
    }
    m_waiting.push_back(frame);
    takeDueFrames(leaving);
    std::vector<Leaving> announced = announcementsFor(leaving);
    std::lock_guard<Mutex> output(m_outputLock);
    lock.unlock();
    if (reportQueue >= 0) {
        NotifyVideoEncoderQueueSizeCmd notice;
        notice.queueSize = reportQueue;
        encoderroot::execute(this, notice);
    }
    sendInOrder(announced);
}

// With 7, 8 and 9 expected and 8 and 9 waiting, nothing leaves; once 7 arrives, all three go in
// one call. An id that never came back would hold up the rest until the stop, which is why an
// instance returns a placeholder for a frame it could not encode.
void H264EncoderCommander::takeDueFrames(std::vector<VideoFrame*>& leaving) {
    while (!m_expected.empty()) {
        const int32_t id = m_expected.front();
        auto found = m_waiting.end();
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if ((*it)->id == id)
                found = it;
        }
        if (found == m_waiting.end())
            return;
        leaving.push_back(*found);
        m_waiting.erase(found);
        m_expected.pop_front();
    }
}

// Lock held: what each leaving frame announces first, decided in the order they leave.
std::vector<H264EncoderCommander::Leaving> H264EncoderCommander::announcementsFor(std::vector<VideoFrame*>& frames) {
    std::vector<Leaving> leaving;
    for (VideoFrame* frame : frames) {
        Leaving next{frame, {}, 0};
        // A frame of length 1 is a placeholder that sendInOrder deletes, so an announcement waits
        // for the next real frame. Header and flags are handled under the lock: each announcement
        // is made once per broadcast, and the copy in the entry stays valid after the lock is
        // released.
        if (frame->length > 1) {
            if (!m_rtmpAnnounced && m_headerLength > 0) {
                next.header.assign(m_header, m_header + m_headerLength);
                m_rtmpAnnounced = true;
            }
            if (!m_fileAnnounced && m_frameRate > 0) {
                next.fileFrameRate = m_frameRate;
                m_fileAnnounced = true;
            }
        }
        leaving.push_back(std::move(next));
    }
    frames.clear();
    return leaving;
}

// Output lock held, the distributor's lock not.
void H264EncoderCommander::sendInOrder(std::vector<Leaving>& leaving) {
    for (Leaving& next : leaving) {
        VideoFrame* frame = next.frame;
        if (frame->length <= 1) {
            delete frame;
            continue;
        }
        if (!next.header.empty()) {
            InitRTMPWriterCmd announce;
            // Points into the entry's own copy, which goes when the list is cleared; a handler
            // that needs the bytes later has to copy them.
            announce.avcc = next.header.data();
            announce.avccSize = int32_t(next.header.size());
            announce.profileId = frame->profileId;
            announce.isMainProfile = true;
            encoderroot::execute(this, announce);
        }
        if (next.fileFrameRate > 0) {
            InitFileWriterCmd announce;
            announce.frameRate = next.fileFrameRate;
            encoderroot::execute(this, announce);
        }
        SendPacket(frame, 0);
    }
    leaving.clear();
}

// Each instance sends back its own copy of a start or stop, and output 0 gets one for all of them:
// with 3 instances the third start is passed on and the first two are deleted.
void H264EncoderCommander::receiveInstanceCommand(Packet* packet) {
    if (!packet || packet->kind != Packet::CommandPacketKind) {
        delete packet;
        return;
    }
    const auto* command = static_cast<CommandPacket*>(packet);
    const int count = int(m_instances.size());
    std::vector<VideoFrame*> leaving;
    bool passOn = false;
    std::unique_lock<Mutex> lock(m_mutex);
    if (command->code == CommandPacket::Start) {
        passOn = ++m_startCount % count == 0;
    } else if (command->code == CommandPacket::Stop) {
        passOn = ++m_stopCount % count == 0;
        if (passOn) {
            // Every instance has stopped: what is still waiting leaves in input order before the stop.
            takeDueFrames(leaving);
            // takeDueFrames stopped at the first id without a frame; this loop steps over such
            // gaps. With 4, 5 and 6 expected and 6 and 5 waiting, 5 leaves and then 6.
            for (int32_t id : m_expected) {
                for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
                    if ((*it)->id == id) {
                        leaving.push_back(*it);
                        m_waiting.erase(it);
                        break;
                    }
                }
            }
            // Frames whose id is not expected go last, in the order they came back, so that none
            // is leaked.
            leaving.insert(leaving.end(), m_waiting.begin(), m_waiting.end());
            m_waiting.clear();
            m_expected.clear();
        }
    }
    std::vector<Leaving> announced = announcementsFor(leaving);
    std::lock_guard<Mutex> output(m_outputLock);
    lock.unlock();
    sendInOrder(announced);
    // Still under the output lock, so the stop cannot overtake frames that another thread is
    // sending.
    if (passOn)
        SendPacket(packet, 0);
    else
        delete packet;
}

std::vector<uint8_t> H264EncoderCommander::avcHeader() {
    std::lock_guard<Mutex> lock(m_mutex);
    return std::vector<uint8_t>(m_header, m_header + m_headerLength);
}

// Gives 0 after a start until an instance has reported its rate.
int H264EncoderCommander::frameRate() {
    std::lock_guard<Mutex> lock(m_mutex);
    return m_frameRate;
}

size_t H264EncoderCommander::waitingFrames() {
    std::lock_guard<Mutex> lock(m_mutex);
    return m_waiting.size();
}
