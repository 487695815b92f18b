/*
 * Runs one device configuration at a time, from a ShowDeviceConfigCmd to the stored result.
 * onShowDeviceConfigCmd reads the device's stored settings, runs a card or camera session that
 * blocks in a modal dialog, and writes the settings back if the user accepted. mode tells what
 * runs (0 nothing, 1 a card, 2 a camera), and commands that arrive while the dialog is open use it
 * to know what to end. During a card session AddPacket gets the frames on the capture thread:
 * sound goes on to the level meter chain, pictures to the window's preview while previewEnabled is
 * set.
 */
#include "gui/preferences/DeviceConfigWndCommander.h"

#include "gui/preferences/CamPropertiesWindow.h"
#include "gui/preferences/CaptureManagerDevices.h"
#include "gui/preferences/DeviceConfigCard.h"
#include "gui/preferences/DeviceConfigDevices.h"
#include "gui/preferences/DeviceConfigWnd.h"
#include "gui/preferences/PreviewSampler.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/UvMeter.h"

#include "gui/controlbar/PreviewWindow.h"

#include "Commanders/ColorspaceConverterCommander.h"
#include "Control/BroadcastState.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/Packet.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "Control/SinkCommander.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "audio/UvMeterCommander.h"
#include "settings/GlobalSettings.h"
#include "settings/QuorvinSettings.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

QString translated(CommandTarget* node, const char* text) {
    RootServices* services = RootServices::of(node);
    return services ? services->translate(text) : QString::fromUtf8(text);
}

} // namespace

DeviceConfigWndCommander::DeviceConfigWndCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {
    m_commander_id = 52;
    m_now = &GetSystemTimeMillisec;
}

// The children leave the command tree here, before the unique_ptr members destroy them, so the
// tree keeps no pointer to a dead target. They are null when initialize has not run.
DeviceConfigWndCommander::~DeviceConfigWndCommander() {
    if (uvMeter)
        removeCommandTarget(uvMeter.get());
    if (sink)
        removeCommandTarget(sink.get());
}

void DeviceConfigWndCommander::initialize() {
    uvMeter = std::make_unique<UvMeterCommander>(this, "UvMeter");
    addCommandTarget(uvMeter.get());
    sink = std::make_unique<SinkCommander>(this, "SinkCommander");
    addCommandTarget(sink.get());
    window = std::make_unique<DeviceConfigWnd>();
    window->btnClose->setPressedEvent(&btnCloseHandler);
    window->btnOk->setPressedEvent(&btnOkHandler);
    window->btnCancel->setPressedEvent(&btnCancelHandler);
    camPropertiesWindow = std::make_unique<CamPropertiesWindow>();
    camPropertiesWindow->hide();
    CommandTarget::initialize();
}

void DeviceConfigWndCommander::ReceivePacket(Packet*, int) {}

// Level and device state commands are passed on without the enter and leave log; the state handler
// writes it once it knows that the event ends a run.
void DeviceConfigWndCommander::execCommand(Command* command) {
    switch (command->type()) {
    case AudioMixerUvMeterValueCmd::kTypeId:
        onAudioMixerUvMeterValueCmd(command);
        break;
    case QuitCmd::kTypeId:
        logHandlerEnter(command);
        onQuitCmd();
        logHandlerLeave(command);
        break;
    case ShowDeviceConfigCmd::kTypeId:
        logHandlerEnter(command);
        onShowDeviceConfigCmd(command);
        logHandlerLeave(command);
        break;
    case DeviceStateEventCmd::kTypeId:
        onDeviceStateEventCmd(command);
        break;
    case SelectedDeviceChangedCmd::kTypeId:
        logHandlerEnter(command);
        onSelectedDeviceChangedCmd();
        logHandlerLeave(command);
        break;
    default:
        break;
    }
}

// Without a preset m_devices each call wraps the capture manager in a new object, so a run keeps
// the one it got in m_running.
std::shared_ptr<DeviceConfigDevices> DeviceConfigWndCommander::devices() {
    if (m_devices)
        return m_devices;
    RootServices* services = RootServices::of(this);
    std::shared_ptr<CaptureManager> manager = services ? services->captureManager() : nullptr;
    if (!manager)
        return nullptr;
    return std::make_shared<CaptureManagerDevices>(std::move(manager));
}

void DeviceConfigWndCommander::onShowDeviceConfigCmd(Command* command) {
    auto* request = static_cast<ShowDeviceConfigCmd*>(command);
    // The modal dialog runs its own event loop, so a second request can arrive while one is open.
    // The early returns leave request->accepted as the sender set it.
    if (mode != 0) {
        DebugLog("DeviceConfigWndCommander: a device configuration runs already");
        return;
    }
    RootServices* services = RootServices::of(this);
    if (services && services->broadcastState() != BROADCAST_IDLE) {
        const int state = services->broadcastState();
        DebugLog("DeviceConfigWndCommander: device settings are refused in broadcast state %d", state);
        // The mixer opened from the preferences captures sound outside any broadcast.
        const char* why =
            state == BROADCAST_AUDIO_TEST
                ? QT_TRANSLATE_NOOP("GlobalCommander",
                                    "Device settings are not available while the audio mixer is open.")
                : QT_TRANSLATE_NOOP("GlobalCommander",
                                    "Device settings are not available during a broadcast.");
        services->execCommandInQtThread(
            std::make_unique<MessageBoxCmd>(translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "Warning")),
                                            translated(this, why), MessageBoxCmd::Ok, false, 0));
        return;
    }
    settings::QuorvinSettings* store = services ? services->settingsRoot() : nullptr;
    const std::shared_ptr<DeviceConfigDevices> front = devices();
    if (!store || !front) {
        DebugLog("DeviceConfigWndCommander: no settings or capture devices, nothing to configure");
        return;
    }
    GetSettingDeviceInfoCmd query;
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&query);
    const std::string path = query.info.devicePath;
    auto global = store->GetGlobal();
    std::string config = global->CaptureDeviceSettings(path);
    int left = 0;
    int right = 1;
    global->GetSDIChannels(path, left, right);

    m_running = front;
    m_runningPath = path;
    const bool result = query.info.isCaptureCard ? ExecCaptureDeviceConfig(path, config, left, right)
                                                 : ExecCameraConfig(path, config);
    m_running.reset();
    m_runningPath.clear();
    request->accepted = result;
    // The returns of both session methods lead here, so they need not reset mode themselves.
    mode = 0;
    if (!result)
        return;
    // After a camera session the channels are written back as they were read, since that session
    // is not given them.
    global->CaptureDeviceSettings(path, config);
    global->SetSDIChannels(path, left, right);
}

// config, left and right go in as the stored values and are changed only when the user accepts.
// exec blocks in the middle while commands, button presses and frames do their work, and the code
// after it takes the set-up down for either outcome.
bool DeviceConfigWndCommander::ExecCaptureDeviceConfig(const std::string& path, std::string& config, int& left,
                                                       int& right) {
    const std::shared_ptr<DeviceConfigDevices> front = m_running ? m_running : devices();
    if (!front->SelectDevice(path)) {
        DebugLog("DeviceConfigWndCommander: no device %s to configure", path);
        return false;
    }
    const std::shared_ptr<DeviceConfigCard> card = front->card();
    if (!card) {
        DebugLog("DeviceConfigWndCommander: the device %s is not a card", path);
        return false;
    }
    if (!config.empty() && !front->UnserializeDeviceConfig(config))
        DebugLog("DeviceConfigWndCommander: the stored configuration of %s was not taken; the card keeps its own", path);
    const std::string startConfig = config;
    const int startLeft = left;
    const int startRight = right;
    // mode is set before anything runs, as the level handler ignores values outside mode 1. The
    // chain from this object to uvMeter to sink is linked before the front end is given its
    // targets, because from then on AddPacket can be called from the capture thread.
    mode = 1;
    lastPreviewTime = m_now();
    ConnectTo(*uvMeter, 0, 0);
    uvMeter->ConnectTo(*sink, 0, 1);
    front->SetVideoAllocator(this);
    front->SetAudioAllocator(this);
    front->SetAudioVolume(1000, false);
    card->SetSDIChannels(left, right);
    card->RenderAudioToSpeakers(true);
    card->EnableAudioGrabbing();
    SendPacket(new CommandPacket(CommandPacket::Start), 0);
    card->StartMonitoring();
    previewEnabled = true;

    long width = 0;
    long height = 0;
    front->GetResolution(width, height);
    window->SetCaptureDevice(card);
    window->SetPreviewAspect(static_cast<int>(width), static_cast<int>(height));
    window->raise();
    // A code other than kFinish, such as kCancel from Escape or kClose from outside, counts as a
    // refusal.
    const bool accepted = window->exec() == kFinish;
    // However the run ended (a close from outside bypasses the buttons), no frame is shown after it.
    previewEnabled = false;

    card->StopMonitoring();
    card->RenderAudioToSpeakers(false);
    if (accepted) {
        config = front->SerializeDeviceConfig();
        card->GetSDIChannels(left, right);
    } else {
        // The card leaves as it came in.
        if (!startConfig.empty())
            front->UnserializeDeviceConfig(startConfig);
        card->SetSDIChannels(startLeft, startRight);
    }
    // The targets are detached first, so the front end has nowhere to send frames when Stop goes
    // down the chain and the links are cut.
    front->SetVideoAllocator(nullptr);
    front->SetAudioAllocator(nullptr);
    SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    Disconnect(0);
    uvMeter->Disconnect(0);
    return accepted;
}

bool DeviceConfigWndCommander::ExecCameraConfig(const std::string& path, std::string& config) {
    const std::shared_ptr<DeviceConfigDevices> front = m_running ? m_running : devices();
    if (!front->SelectDevice(path)) {
        DebugLog("DeviceConfigWndCommander: no device %s to configure", path);
        return false;
    }
    if (!config.empty() && !front->UnserializeDeviceConfig(config))
        DebugLog("DeviceConfigWndCommander: the stored configuration of %s was not taken", path);
    mode = 2;
    DeviceConfigDevices::Types types;
    front->GetMediaTypes(types);
    // With no formats to list, the camera's own dialog is shown instead. It reports no outcome, so
    // the session counts as accepted.
    if (types.empty()) {
        CaptureDeviceInfo info;
        front->GetSelectedDevice(info);
        front->ShowConfigurationPanel(info);
        return true;
    }
    camPropertiesWindow->InitMediaTypes(types, front->GetMediaType());
    camPropertiesWindow->raise();
    if (camPropertiesWindow->exec() != CamPropertiesWindow::kSave)
        return false;
    // A null choice keeps the camera's present format, which is then what gets serialized.
    if (const std::shared_ptr<MediaTypeBase> chosen = camPropertiesWindow->GetMediaType())
        front->SetMediaType(chosen);
    config = front->SerializeDeviceConfig();
    return true;
}

namespace {

RateLimitedLog s_unshownFormat(10000.0);

} // namespace

// Called on the capture thread and takes ownership of the packet: sound is handed to SendPacket,
// even when the preview is off, and the rest is freed by a unique_ptr on each way out.
void DeviceConfigWndCommander::AddPacket(Packet* packet) {
    if (!packet)
        return;
    if (packet->kind == Packet::AudioFrameKind) {
        SendPacket(packet, 0);
        return;
    }
    std::unique_ptr<Packet> received(packet);
    if (packet->kind != Packet::VideoFrameKind || !previewEnabled.load())
        return;
    const double now = m_now();
    // Frames 40 ms or less after the last one shown are dropped before any conversion. At 30
    // frames a second, 33 ms apart, the first is dropped and the one at 67 ms is shown, which
    // makes about 15 a second.
    if (now - lastPreviewTime.load() <= 40.0)
        return;
    lastPreviewTime = now;
    PreviewWindow* preview = window->preview;
    // Leaving offline mode changes the widget, so it is queued to the GUI thread; with preview as
    // the context, Qt drops the call if the widget is gone.
    if (preview->IsOfflineMode())
        QMetaObject::invokeMethod(preview, [preview] { preview->resetOfflineMode(); }, Qt::QueuedConnection);

    std::unique_ptr<Packet> shown = std::move(received);
    auto* frame = static_cast<VideoFrame*>(shown.get());
    // A card's 4:2:2 picture is sampled at the preview's size; anything else is converted whole.
    const int viewWidth = preview->ViewWidth();
    const int viewHeight = preview->ViewHeaight();
    if (SamplePreviewPicture(*frame, viewWidth, viewHeight, m_previewPixels)) {
        window->setImage(m_previewPixels.data(), viewWidth, viewHeight, 32, frame->flipped, true, 0);
        ++m_framesShown;
        return;
    }
    if (frame->format != VideoFrame::RGB24 && frame->format != VideoFrame::RGB32) {
        if (VideoFrame* converted = ColorspaceConverterCommander::ColorspaceConvertToRgb(
                *frame, window->preview->ViewWidth(), window->preview->ViewHeaight())) {
            // reset frees the original, so frame must be pointed at the converted picture at once.
            // When the converter returns null, the original stays and the bit check below decides
            // about it.
            shown.reset(converted);
            frame = converted;
        }
    }
    const int bits = VideoFrame::bitsPerPixel(frame->format);
    if (bits != 24 && bits != 32) {
        // The preview takes 24- and 32-bit pictures only; anything else is dropped here.
        s_unshownFormat.log("DeviceConfigWndCommander: a frame in format %d (%d bits per pixel) is not shown",
                            static_cast<int>(frame->format), bits);
        return;
    }
    window->setImage(reinterpret_cast<const unsigned char*>(frame->data), frame->width, frame->height, bits,
                     frame->flipped, true, 0);
    ++m_framesShown;
}

void DeviceConfigWndCommander::onAudioMixerUvMeterValueCmd(Command* command) {
    if (mode != 1)
        return;
    const auto* levels = static_cast<AudioMixerUvMeterValueCmd*>(command);
    window->meterLeft->SetVolume(levels->peak0);
    window->meterLeft->update();
    window->meterRight->SetVolume(levels->peak1);
    window->meterRight->update();
}

// Clears previewEnabled before done, so frames that arrive while the dialog is closing are
// dropped. done makes exec return the result to ExecCaptureDeviceConfig, which does the clean-up.
void DeviceConfigWndCommander::endCardRun(int result) {
    QCoreApplication::sendPostedEvents();
    std::lock_guard<Mutex> guard(lock);
    previewEnabled = false;
    QCoreApplication::processEvents();
    window->done(result);
}

void DeviceConfigWndCommander::btnOkPressed() { endCardRun(DeviceConfigWnd::kFinish); }
void DeviceConfigWndCommander::btnCancelPressed() { endCardRun(DeviceConfigWnd::kCancel); }
void DeviceConfigWndCommander::btnClosePressed() { endCardRun(DeviceConfigWnd::kClose); }

// Ends the session that mode names with its window's close code, and does nothing when mode is 0.
// done just stops the modal loop: a card session is taken down later, when the blocked exec call
// returns.
void DeviceConfigWndCommander::onSelectedDeviceChangedCmd() {
    if (mode == 1)
        btnClosePressed();
    else if (mode == 2)
        camPropertiesWindow->done(CamPropertiesWindow::kClose);
}

void DeviceConfigWndCommander::onQuitCmd() { onSelectedDeviceChangedCmd(); }

void DeviceConfigWndCommander::onDeviceStateEventCmd(Command* command) {
    const auto* event = static_cast<DeviceStateEventCmd*>(command);
    // State 1 is the unplugging of a device. Events for other devices, or with no session open,
    // leave without a log entry.
    if (mode == 0 || event->state != 1 || event->path != m_runningPath)
        return;
    logHandlerEnter(command);
    DebugLog("DeviceConfigWndCommander: the device %s was unplugged; its configuration ends", event->path);
    onSelectedDeviceChangedCmd();
    logHandlerLeave(command);
}
