/*
 * Copies each packet of the clock pin to the desktop, camera and audio children and sends their
 * answers out again. Start and stop packets come back through ReceiveCommandPacket and leave at
 * once, while media comes through ReceivePacket into the start gate, which sends it on through
 * SendPacket. A start packet resets the gate, rewires the children and switches both video sources
 * off, so the broadcasting mode and StartSourceCmd count only when they follow it. The linked
 * flags decide what is wired, the enabled flags which video source gets ticks.
 */
#include "capture/SourceCommander.h"

#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "capture/CameraCommander.h"
#include "capture/DesktopStandInGrabber.h"
#include "capture/SourcePassThrough.h"
#include "capture/SourceTimeOut.h"
#include "platform/desktop/ResourcesPath.h"

#include <algorithm>
#include <string>

namespace {

// Every field of the tick (the camera thins its frames by the drop factor) with a fresh time and
// id 0.
CommandPacket* copyOf(const CommandPacket& packet) {
    // A receiver deletes the packet it is sent, so one packet cannot serve three sources and each
    // gets its own copy.
    auto* copy = new CommandPacket(packet.code);
    copy->copyPacketHeaderFrom(packet);
    copy->text1 = packet.text1;
    copy->text2 = packet.text2;
    copy->time = GetSystemTimeMillisec();
    copy->id = 0;
    copy->waitForFrame = packet.waitForFrame;
    copy->takeNewest = packet.takeNewest;
    copy->reservedFlag = packet.reservedFlag;
    copy->reservedInteger = packet.reservedInteger;
    copy->dropFactor = packet.dropFactor;
    copy->reservedIndex = packet.reservedIndex;
    return copy;
}

CommandTarget* make(const SourceCommander::Factory& factory, CommandTarget* parent, const char* name,
                    CommandTarget* (*standIn)(CommandTarget*, const char*)) {
    CommandTarget* child = factory ? factory(parent, name) : nullptr;
    return child ? child : standIn(parent, name);
}

// The audio of the selected video capture device, which a restart leaves running.
constexpr int kCaptureDeviceAudioType = 102;

// Keeps the fraction: 2500000 ns gives 2.5 ms.
double monotonicMs() {
    return double(monotonicNanoseconds()) / 1.0e6;
}

} // namespace

SourceCommander::SourceCommander(CommandTarget* parent, const char* name, const Factories& factories)
    : CommandTarget(parent, name),
      m_gate([this](Packet* packet, int outputPin) { SendPacket(packet, outputPin); }) {
    DebugLog("Creating SourceCommander");
    CreateChilds(factories);
    DebugLog("Creating SourceCommander Done");
}

// The pins are cut while both ends still exist, and each child leaves the parent's list before its
// delete.
SourceCommander::~SourceCommander() {
    MakeDisconnections();
    for (CommandTarget* child : {m_desktop, m_camera, m_audio}) {
        removeCommandTarget(child);
        delete child;
    }
    ClosePerfomanceLog();
}

void SourceCommander::CreateChilds(const Factories& factories) {
    m_desktop = make(factories.desktop, this, "DesktopGrabberCommander",
                     [](CommandTarget* p, const char* n) -> CommandTarget* { return new DesktopStandInGrabber(p, n); });
    m_camera = make(factories.camera, this, "CameraCommander",
                    [](CommandTarget* p, const char* n) -> CommandTarget* { return new CameraCommander(p, n); });
    m_audio = make(factories.audio, this, "AudioGrabberCommander",
                   [](CommandTarget* p, const char* n) -> CommandTarget* { return new SourcePassThrough(p, n); });
    for (CommandTarget* child : {m_desktop, m_camera, m_audio})
        addCommandTarget(child);
}

// Each source gets a pair of links: a tick pin to its input 0, and its output back to its own
// input pin here. The desktop is always wired, the other two by their linked flags, so those must
// be set before the call.
void SourceCommander::MakeConnections() {
    ConnectTo(*m_desktop, kDesktopTickPin, 0);
    m_desktop->ConnectTo(*this, kDesktopOutPin, kDesktopInPin);
    if (m_cameraLinked) {
        ConnectTo(*m_camera, kCameraTickPin, 0);
        m_camera->ConnectTo(*this, kSourceOutPin, kCameraInPin);
    }
    if (m_audioLinked) {
        ConnectTo(*m_audio, kAudioTickPin, 0);
        m_audio->ConnectTo(*this, kSourceOutPin, kAudioInPin);
    }
    m_connected = true;
}

// Cuts all three pairs without asking the linked flags, so it does not matter whether these have
// changed since MakeConnections. m_connected turns a repeated call, or one before the first start,
// into nothing.
void SourceCommander::MakeDisconnections() {
    if (!m_connected)
        return;
    Disconnect(kDesktopTickPin);
    m_desktop->Disconnect(kDesktopOutPin);
    Disconnect(kCameraTickPin);
    m_camera->Disconnect(kSourceOutPin);
    Disconnect(kAudioTickPin);
    m_audio->Disconnect(kSourceOutPin);
    m_connected = false;
}

void SourceCommander::initialize() {
    if (CommandTarget* top = RootServices::topOf(this); top && top != this) {
        ShowInitializingProgressCmd progress;
        RootServices* root = RootServices::of(this);
        // QT_TRANSLATE_NOOP only marks the text for Qt's translation tools; the lookup is done by
        // translate at run time, and without a root the English text is shown.
        progress.text = root ? root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Source"))
                             : QStringLiteral("Initialize Source");
        top->execCommand(&progress);
    }
    CommandTarget::initialize();
}

// Every command that is not null also goes on to the base class at the end, handled here or not.
void SourceCommander::execCommand(Command* command) {
    if (!command)
        return;
    switch (command->type()) {
    case BroadcastingModeCmd::kTypeId:
        logHandlerEnter(command);
        // One camera is awaited, id 0: mode 0 waits for the desktop's id 31, mode 1 for id 0, and
        // mode 2, say, for both.
        m_gate.await(static_cast<BroadcastingModeCmd*>(command)->BroadcastingMode, 1);
        logHandlerLeave(command);
        break;
    case StartSourceCmd::kTypeId:
    case StopSourceCmd::kTypeId: {
        logHandlerEnter(command);
        const bool on = command->type() == StartSourceCmd::kTypeId;
        // A source whose bit is clear keeps its state: a stop with mask 1 ends the camera's ticks
        // and leaves the desktop's. The camera bit has no effect while the camera is not linked.
        // The audio has no bit, since it gets ticks whenever it is linked.
        const int mask = on ? static_cast<StartSourceCmd*>(command)->mask : static_cast<StopSourceCmd*>(command)->mask;
        // The mask's bits name the sources: a layout change starts both at once with 3.
        if ((mask & 1) && m_cameraLinked)
            m_cameraEnabled = on;
        if (mask & 2)
            m_desktopEnabled = on;
        logHandlerLeave(command);
        break;
    }
    case RestartAudioDevicesCmd::kTypeId:
        logHandlerEnter(command);
        onRestartAudioDevicesCmd();
        logHandlerLeave(command);
        break;
    case ConnectAudioGrabberCmd::kTypeId:
        logHandlerEnter(command);
        onConnectAudioGrabberCmd();
        logHandlerLeave(command);
        break;
    case SetStopTimePointCmd::kTypeId:
        logHandlerEnter(command);
        onSetStopTimePointCmd(*static_cast<SetStopTimePointCmd*>(command));
        logHandlerLeave(command);
        break;
    case FindCameraSourceCommanderCmd::kTypeId:
        logHandlerEnter(command);
        static_cast<FindCameraSourceCommanderCmd*>(command)->cameraCommander = m_camera;
        logHandlerLeave(command);
        break;
    default:
        break;
    }
    CommandTarget::execCommand(command);
}

// Works only during a broadcast. Each audio channel is matched to the device list by its id, then
// deleted and created again with the same source id, volume, mute and mono. A channel whose device
// is no longer in the list is left as it is.
void SourceCommander::onRestartAudioDevicesCmd() {
    CommandTarget* top = RootServices::topOf(this);
    if (!m_broadcasting || !top)
        return;
    GetAllAudioDevicesCmd all;
    top->execCommand(&all);
    const std::vector<AudioDeviceEntry> devices = all.devices;
    const std::vector<std::shared_ptr<AudioCurDevice>> channels = all.channels;
    for (const std::shared_ptr<AudioCurDevice>& channel : channels) {
        if (!channel)
            continue;
        const auto device = std::find_if(devices.begin(), devices.end(), [&](const AudioDeviceEntry& entry) {
            return entry.secondText == channel->deviceId;
        });
        if (device == devices.end())
            continue;
        if (device->type == kCaptureDeviceAudioType) {
            DebugLog(" Don't restart device [%s] [%s]", device->name, device->secondText);
            continue;
        }
        // Read before the delete, which frees the channel in the grabber.
        const std::string secondText = channel->deviceId;
        const int sourceId = channel->sourceId;
        const double volume = channel->volume;
        const bool mute = channel->mute;
        const bool mono = channel->mono;
        DeleteAudioDeviceCmd remove;
        remove.sourceId = -1;
        remove.deviceId = secondText;
        remove.save = false;
        top->execCommand(&remove);
        CreateAudioDeviceCmd create(secondText, sourceId, true, volume, mute, mono);
        top->execCommand(&create);
    }
}

// Opens the audio path without a start packet: the audio is linked whatever the link source says
// about it. With both video flags off, ticks reach the audio source alone, and with m_broadcasting
// off a restart of the audio devices does nothing.
void SourceCommander::onConnectAudioGrabberCmd() {
    // No gating: everything from now on is rebased to now.
    m_gate.startAt(GetSystemTimeMillisec());
    MakeDisconnections();
    m_cameraLinked = m_linkSource ? m_linkSource().camera : false;
    m_audioLinked = true;
    m_cameraEnabled = false;
    m_desktopEnabled = false;
    m_broadcasting = false;
    MakeConnections();
}

// Turns a program time into broadcast time by taking off time 0: with time 0 at 5000, a stop time
// of 65000 goes out as 60000.
void SourceCommander::onSetStopTimePointCmd(const SetStopTimePointCmd& command) {
    CommandTarget* top = RootServices::topOf(this);
    if (!top)
        return;
    SetStopTimePointFromSourceCmd relative;
    relative.stopTimePoint = command.stopTime - m_gate.startTime();
    top->execCommand(&relative);
}

// Takes over the packet on either way out: deleted here when not started, otherwise given to the
// gate, which sends, holds or deletes it.
void SourceCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    if (!isStarted()) {
        m_invalidCallLog.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", className());
        delete packet;
        return;
    }
    m_gate.receive(packet, inputPin);
}

// Runs before the copies of the start packet go out, so the sources are already wired when these
// are sent. The old links are cut before the flags change, and the base class is called last, when
// the new state is complete.
void SourceCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("SourceCommander::OnStartCommandPacket");
    m_gate.reset();
    MakeDisconnections();
    // Without a link source only the desktop takes part.
    const Links links = m_linkSource ? m_linkSource() : Links{};
    m_cameraLinked = links.camera;
    m_audioLinked = links.audio;
    m_cameraEnabled = false;
    m_desktopEnabled = false;
    MakeConnections();
    ClosePerfomanceLog();
    RootServices* root = RootServices::of(this);
    if (root && root->globalBoolSetting("performance_log", false)) {
        const std::string path = resourcesPath().toStdString() + "PerfomanceSource.csv";
        // Mode "w" empties the file, so it holds the latest logged broadcast only.
        m_perfLog = std::fopen(path.c_str(), "w");
        if (!m_perfLog)
            DebugLog("SourceCommander:: cannot write \"%s\", no performance log", path);
    }
    if (m_perfLog)
        std::fputs("Source;Frame;TimeSt;Time\n", m_perfLog);
    m_sourceTimeOutMs = SourceTimeOutMs(root, "SourceCommander", &m_sourceTimeOutLogged);
    // A negative value means that no tick has been seen yet.
    m_firstTickTime = -1.0;
    m_timeOutReported = false;
    m_tickCount = 0;
    m_broadcasting = true;
    CommandTarget::OnStartCommandPacket(startPacket);
}

// Of the gate only the held-back packets are dropped; time 0 stays readable through startTime(),
// and the wiring stays too.
void SourceCommander::OnStopCommandPacket() {
    DebugLog("SourceCommander::OnStopCommandPacket() enter");
    m_broadcasting = false;
    m_gate.clearPending();
    ClosePerfomanceLog();
    DebugLog("SourceCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

void SourceCommander::ClosePerfomanceLog() {
    if (m_perfLog) {
        std::fclose(m_perfLog);
        m_perfLog = nullptr;
    }
}

// Goes by the linked flags, not the enabled ones: a camera switched off by StopSourceCmd must
// still get the stop packet and send it back.
void SourceCommander::sendCopies(const Packet& packet) {
    const auto& command = static_cast<const CommandPacket&>(packet);
    SendPacket(copyOf(command), kDesktopTickPin);
    if (m_cameraLinked)
        SendPacket(copyOf(command), kCameraTickPin);
    if (m_audioLinked)
        SendPacket(copyOf(command), kAudioTickPin);
}

// Takes over the tick. Unlike sendCopies it asks the enabled flags for the two video sources.
void SourceCommander::fanOutTick(Packet* tick) {
    const auto& command = *static_cast<CommandPacket*>(tick);
    checkSourceTimeOut(tick->time);
    auto timed = [&](const char* source, int pin, bool takeNewest) {
        // The measured time covers the copy and all the source does inside SendPacket. A line such
        // as "camera;12;5000.250;1.500" says that tick 12, counted from 0, was sent at 5000.25 ms
        // and took 1.5 ms.
        const double before = monotonicMs();
        CommandPacket* copy = copyOf(command);
        if (takeNewest)
            copy->takeNewest = true;
        SendPacket(copy, pin);
        if (m_perfLog)
            std::fprintf(m_perfLog, "%s;%d;%.3f;%.3f\n", source, m_tickCount, before, monotonicMs() - before);
    };
    if (m_desktopEnabled)
        timed("desktop", kDesktopTickPin, false);
    // Beside an active desktop the camera is told to take its newest picture; alone, it keeps the
    // tick's own takeNewest.
    if (m_cameraEnabled && m_cameraLinked)
        timed("camera", kCameraTickPin, m_desktopEnabled.load());
    if (m_audioLinked)
        timed("audio", kAudioTickPin, false);
    // Counted after the sends, so all log lines of one tick carry the same number.
    ++m_tickCount;
    delete tick;
}

// Runs on each tick and reports at most once per start. The first tick only sets the base: with
// 30000 ms and a first tick at 1000, the report comes with the first tick at 31000 or later.
void SourceCommander::checkSourceTimeOut(double tickTime) {
    if (m_timeOutReported || m_gate.startTime() >= 0)
        return;
    if (m_firstTickTime < 0) {
        m_firstTickTime = tickTime;
        return;
    }
    if (tickTime - m_firstTickTime < m_sourceTimeOutMs)
        return;
    // Nothing is awaited while no broadcasting mode has been given; the report flag stays clear
    // then, so a later tick checks again.
    const std::vector<int> awaited = m_gate.awaitedIds();
    if (awaited.empty())
        return;
    m_timeOutReported = true;
    std::string ids;
    bool cameraAwaited = false;
    for (int id : awaited) {
        ids += (ids.empty() ? "" : " ") + std::to_string(id);
        // Any id but the desktop's counts as a camera, so with both missing the camera error is
        // the one reported.
        cameraAwaited = cameraAwaited || id != SourceStartGate::kDesktopSourceId;
    }
    DebugLog("SourceCommander:: no first frame after %d ms, still awaiting source ids %s", m_sourceTimeOutMs, ids);
    // The check runs on the clock's thread, so the notification is handed over to the Qt thread
    // together with its ownership.
    if (RootServices* root = RootServices::of(this)) {
        auto error = std::make_unique<BroadcastErrorNotifyCmd>();
        error->m_error_code = cameraAwaited ? ERROR_CAMERA_OPEN : ERROR_DESKTOP_CAPTURE;
        root->execCommandInQtThread(std::move(error));
    }
}

void SourceCommander::ReceiveCommandPacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    // Kept in a local because the clock branch deletes the packet before it tests for a stop.
    const int code = static_cast<CommandPacket*>(packet)->code;
    if (inputPin == kClockPin) {
        if (code == CommandPacket::FrameTick) {
            fanOutTick(packet);
            return;
        }
        // The start hook must come before sendCopies: it sets the linked flags that choose the
        // receivers.
        if (code == CommandPacket::Start && takeStartHook())
            OnStartCommandPacket(packet);
        sendCopies(*packet);
        delete packet;
        // With every source's stop already back, the last one came through the copies above.
        if (code == CommandPacket::Stop && takeStopHook())
            OnStopCommandPacket();
        return;
    }
    if (inputPin != kDesktopInPin && inputPin != kCameraInPin && inputPin != kAudioInPin) {
        DebugLog("SourceCommander::ReceiveCommandPacket Invalid pin %d", inputPin);
        delete packet;
        return;
    }
    // A stop coming back from a source may be the one that ends the broadcast; the packet itself
    // still travels on below.
    if (code == CommandPacket::Stop && takeStopHook())
        OnStopCommandPacket();
    if (code == CommandPacket::FrameTick) {
        delete packet;
        return;
    }
    // Inputs 0, 1 and 2 map to outputs 3, 4 and 5, the pins the gate uses for media, so start and
    // stop leave on the same pin as their source's frames.
    const int out = inputPin == kDesktopInPin ? kVideoPin : inputPin == kCameraInPin ? kSecondVideoPin : kAudioPin;
    SendPacket(packet, out);
}
