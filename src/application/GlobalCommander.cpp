/*
 * Builds, wires and tears down the commander tree, and routes the commands given to the root. The
 * constructor loads the settings first, because the back ends and the children are set up from
 * them; initialize then fixes the memory limit and starts the tree. execCommand moves a GUI
 * command to the GUI thread if needed, lets the root's own handler run, and then passes the same
 * command to the tree. Packets travel apart from commands, over pin links from the frame grabber
 * through sources, processor, encoder and measurement to the mux. Teardown stops the workers
 * before it deletes the children, and saves the settings last.
 */
#include "application/GlobalCommander.h"

#include "CaptureBlackMagic/BlackMagicDiscovery.h"
#include "CaptureBlackMagic/BlackMagicH264DeviceEnumerator.h"
#include "CaptureBlackMagic/DesktopGrabberCommander.h"
#include "CaptureBlackMagic/MMediaDeviceEnumerator.h"
#include "Commanders/ProcessorCommander.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/Packet.h"
#include "Control/SystemUtils.h"
#include "Control/Thread.h"
#include "RTMP/MuxBroadcastCommander.h"
#include "RTMP/ReconnectCommander.h"
#include "application/Application.h"
#include "application/BroadcastSettingsQueries.h"
#include "application/BroadcastState.h"
#include "application/ExecuteCommandEvent.h"
#include "application/GuiHandOver.h"
#include "application/PostedEventOrder.h"
#include "audio/AudioGrabberCommander.h"
#include "capture/AudioCaptureBackends.h"
#include "capture/AudioOutputFilter.h"
#include "capture/CaptureManager.h"
#include "capture/FrameGrabberCommander.h"
#include "capture/SourceCommander.h"
#include "capture/VideoCaptureBackends.h"
#include "gui/account/UpdateCommander.h"
#include "gui/main/UICommander.h"
#include "gui/widgets/TextStyle.h"
#include "h264vsofts/EncoderCommander.h"
#include "h264vsofts/H264vSoftsEncoderCommander.h"
#include "monitoring/MeasureCommander.h"
#include "monitoring/TestCommander.h"
#include "platform/cards/CardDriver.h"
#include "platform/cards/CardDriverLoader.h"
#include "platform/desktop/ShippedFiles.h"
#include "settings/BroadcastFrameRate.h"
#include "settings/LevelName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QStandardPaths>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Set by the constructor and cleared by the destructor, so it can name a root whose children are
// still being built or already being deleted.
GlobalCommander* g_refGlobalCommander = nullptr;

// The packet-memory limit below which no broadcast can run: a few full-HD frames in flight.
constexpr int kMinimumAllocMb = 64;

// Must stay in step with the switch in dispatch: a type added here without a case of its own there
// falls into the default branch and is treated as ConnectAudioGrabberCmd.
constexpr int kRootHandledTypes[] = {
    StartBroadcastCmd::kTypeId,         StartBroadcastRequestCmd::kTypeId,
    StartBroadcastFinishedCmd::kTypeId, BroadcastErrorNotifyCmd::kTypeId,
    StopBroadcastCmd::kTypeId,          StopBroadcastRequestCmd::kTypeId,
    StopBroadcastFinishedCmd::kTypeId,  ConnectAudioGrabberCmd::kTypeId, // a refresh of the camera check
};

// Walks the tree depth first and gathers the nodes that have a worker thread. Empty child slots
// are skipped, and so is a node listed as its own child, which would make the recursion endless.
void collectThreaded(CommandTarget& node, std::vector<CommandTarget*>& found) {
    if (node.isThreaded())
        found.push_back(&node);
    for (int i = 0; i < node.childCount(); ++i) {
        CommandTarget* next = node.child(i);
        if (next && next != &node)
            collectThreaded(*next, found);
    }
}

} // namespace

QTranslator GlobalCommander::g_translator;
// Static so that the answer outlives the root: it can still be read after deleteGlobalCommander
// has returned.
std::atomic<bool> GlobalCommander::s_workerOverran{false};

// The result of new is not stored here, because the constructor sets g_refGlobalCommander itself.
// A child that calls this while it is being built therefore gets the unfinished root instead of
// starting a second one.
GlobalCommander* getGlobalCommander() {
    if (!g_refGlobalCommander) {
        DebugLog("GlobalCommanderAccessor: createGlobalCommander");
        // The constructor publishes the object itself, before its children are built.
        new GlobalCommander();
        DebugLog("GlobalCommanderAccessor: createGlobalCommander Done");
    }
    return g_refGlobalCommander;
}

GlobalCommander* existingGlobalCommander() {
    return g_refGlobalCommander;
}

// Deleting null does nothing, so a call without a root is harmless. The destructor clears the
// pointer, which is why it is not reset here.
void deleteGlobalCommander() {
    delete g_refGlobalCommander;
}

GlobalCommander::GlobalCommander()
    : CommandTarget(this, "GlobalCommander", false),
      m_settings(QFile::encodeName(Application::resourcesPath()).toStdString(),
                 QFile::encodeName(shippedFilesFolder()).toStdString()) {
    m_settings.Load();
    m_settings.SelectStoredSettingsLevel();
    DebugLog("SettingsCommander:: Load Settings Done");

    // Must come before CreateChilds, whose children may look up the root. Code that runs above
    // this line must not call getGlobalCommander: the pointer is still null there, and a second
    // root would be built.
    g_refGlobalCommander = this;

    // The argument is true when no audio server answers; CreateChilds later asks this object
    // whether the tone source stands in.
    m_audioBackends = std::make_unique<AudioCaptureBackends>(!AudioCaptureBackends::serverAnswers());
    m_videoBackends =
        std::make_unique<VideoCaptureBackends>(m_settings.GetGlobal()->GetItemValue<bool>("simulated_camera", false), this);
    m_captureManager = std::make_shared<CaptureManager>();
    m_captureManager->setRoot(this);
    buildCardRegistry();

    m_commander_id = kCommanderId;
    // Works out a linear gain of 18 dB. 20*log10(32767) is about 90.31, so the exponent is (18 +
    // 90.31) / 20 = 5.415; 10^5.415 divided by 32767 gives about 7.94, the same as 10^(18/20).
    m_maxAudioGain = std::exp(((18.0 - (-20.0 * std::log10(32767.0))) / 20.0) * std::log(10.0)) / 32767.0;
    // The alert is posted, not run on the spot, so the code that caused it does not wait for the
    // GUI thread. The lambda holds this, so the destructor has to remove it.
    m_memoryAllocator.setAlertReceiver(
        [this](std::unique_ptr<Command> alert) { execCommandInQtThread(std::move(alert)); });

    CreateChilds();
}

// The order matters: workers are stopped and waited for while their commanders still exist, then
// the children are deleted while the root's services are still there for their destructors, and
// only then is the global pointer cleared.
GlobalCommander::~GlobalCommander() {
    // Workers exist only once the tree was initialised; stopping one that never started would
    // only wait out the stop time-out.
    if (m_treeInitialised)
        TerminateThread(true);
    waitForWorkers();
    deleteChildren();
    UninstallAudioOutputFilter();
    m_memoryAllocator.setAlertReceiver(nullptr);
    if (g_refGlobalCommander == this) {
        g_refGlobalCommander = nullptr;
    }
    // Saved after the children are gone, so a setting changed during their teardown is still
    // written.
    m_settings.Save();
}

// Installing the driver comes first, since the card iterator fetched further down depends on it.
// The capture manager must already exist.
void GlobalCommander::buildCardRegistry() {
    // Without a driver module in the plug-ins folder the null driver stands in and finds nothing.
    CardDriverLoader::loadAndInstall(Application::librariesPath());
    m_captureManager->setStreamingDevices(std::make_shared<BlackMagicH264DeviceEnumerator>(this));
    m_captureManager->setMediaDevices(
        std::make_shared<MMediaDeviceEnumerator>(this, GetMediaDeviceManager()));
    const CComPtr<IDeckLinkIterator> iterator = GetBlackMagicMainObj();
    AppendBlackMagicDevices(m_captureManager->m_cardDevices, iterator);
}

// Creates the children, hands them to m_ownedChildren, registers them in the tree and finally
// links their pins. The factories are filled in before SourceCommander is built because its
// constructor takes them.
void GlobalCommander::CreateChilds() {
    m_testCommander = new TestCommander(this, "TestkCommander");
    m_uiCommander = new UICommander(this, "UICommander");
    SourceCommander::Factories sources;
    sources.desktop = [](CommandTarget* parent, const char* name) -> CommandTarget* {
        return new DesktopGrabberCommander(parent, name);
    };
    sources.audio = [this](CommandTarget* parent, const char* name) -> CommandTarget* {
        auto* grabber = new AudioGrabberCommander(parent, name);
        // Without an audio server the tone source is the one system input there is.
        if (m_audioBackends && m_audioBackends->toneSourceStandsIn()) {
            AudioGrabberCommander::Environment environment;
            environment.systemInputs = [](std::vector<AudioDeviceEntry>& list) {
                AudioCaptureBackends::AppendToneInput(list);
            };
            environment.defaultInputName = [] { return std::string(ToneAudioDeviceBackend::kDisplayName); };
            grabber->setEnvironment(std::move(environment));
        }
        return grabber;
    };
    m_sourceCommander = new SourceCommander(this, "SourceCommander", sources);
    // Reads both flags at the moment of the call, so the source commander sees the result of the
    // latest camera and audio checks rather than a copy from construction time.
    m_sourceCommander->setLinkSource([this] {
        return SourceCommander::Links{m_cameraEnabled.load(), m_audioRecordEnabled.load()};
    });
    m_processorCommander = new ProcessorCommander(this, "ProcessorCommander");
    m_measureCommander = new MeasureCommander(this, "MeasureCommander");
    m_measureCommander->setPacketMemory(&m_memoryAllocator);
    m_updateCommander = new UpdateCommander(this, "UpdateCommander");
    m_encoderCommander = new EncoderCommander(this, "EncoderCommander");
    m_frameGrabberCommander = new FrameGrabberCommander(this, "FrameGrabberCommander");
    m_frameGrabberCommander->setStartSource([this] { return frameClockStart(); });
    m_reconnectCommander = new ReconnectCommander(this, "ReconnectCommander");
    m_muxBroadcastCommander = new MuxBroadcastCommander(this, "MuxBroadcastCommander");
    // Ownership passes to the list here, and its order is the order of deletion: the test
    // commander goes first, the frame grabber last. The element type is spelled out because
    // pointers to different classes give no common type to deduce.
    for (CommandTarget* child : std::initializer_list<CommandTarget*>{
             m_testCommander, m_sourceCommander, m_processorCommander, m_uiCommander, m_measureCommander,
             m_encoderCommander, m_updateCommander, m_reconnectCommander, m_muxBroadcastCommander,
             m_frameGrabberCommander})
        m_ownedChildren.emplace_back(child);

    // Registration makes a child part of the tree and is separate from owning it; deleteChildren
    // undoes both. Its order differs from the ownership list above.
    addCommandTarget(m_testCommander);
    addCommandTarget(m_uiCommander);
    addCommandTarget(m_measureCommander);
    addCommandTarget(m_encoderCommander);
    addCommandTarget(m_processorCommander);
    addCommandTarget(m_sourceCommander);
    addCommandTarget(m_updateCommander);
    addCommandTarget(m_frameGrabberCommander);
    addCommandTarget(m_reconnectCommander);
    addCommandTarget(m_muxBroadcastCommander);

    // Comes last because it dereferences the child pointers without checking them.
    MakeConnections();
}

FrameClockStart GlobalCommander::frameClockStart() {
    // A multi-quality level broadcasts at its highest profile's rate.
    int level = m_settings.GetCurrentSettingsLevel();
    if (settings::QuorvinSettings::IsMultiQualityLevel(level))
        level = m_settings.GetHighestProfileForMultiQualityLevel(level);
    long frameDuration = 0;
    long timeScale = 0;
    GetSettingsBroadcastFrameRate(frameDuration, timeScale, m_settings.GetGlobal(),
                                  m_settings.GetGeneralLevel(level), *this);
    // Frames per second is the time scale divided by the frame duration: 30000 and 1001 give about
    // 29.97. A duration of 0 would divide by zero, so fps then keeps the struct's initial value.
    FrameClockStart start;
    if (frameDuration > 0)
        start.fps = double(timeScale) / double(frameDuration);
    start.deviceFps = GetSettingDeviceFps();
    start.audioTestRunning = m_broadcastState.load() == BROADCAST_AUDIO_TEST;
    start.packetMemory = &m_memoryAllocator;
    return start;
}

// Both video pins of the source commander lead to the same processor input, so the processor gets
// the two streams on one pin. From the encoder onwards video uses pin 0 and audio pin 1 of the
// measure commander, on the way in and out.
void GlobalCommander::MakeConnections() {
    ConnectTo(*m_frameGrabberCommander, 0, 0);
    m_frameGrabberCommander->ConnectTo(*m_sourceCommander, 0, SourceCommander::kClockPin);
    m_sourceCommander->ConnectTo(*m_processorCommander, SourceCommander::kVideoPin,
                                 ProcessorCommander::kVideoIn);
    m_sourceCommander->ConnectTo(*m_processorCommander, SourceCommander::kSecondVideoPin,
                                 ProcessorCommander::kVideoIn);
    m_sourceCommander->ConnectTo(*m_processorCommander, SourceCommander::kAudioPin,
                                 ProcessorCommander::kAudioIn);
    m_processorCommander->ConnectTo(*m_encoderCommander, ProcessorCommander::kVideoOut,
                                    EncoderCommander::kVideoIn);
    m_processorCommander->ConnectTo(*m_encoderCommander, ProcessorCommander::kAudioOut,
                                    EncoderCommander::kAudioIn);
    m_encoderCommander->ConnectTo(*m_measureCommander, EncoderCommander::kVideoOut, 0);
    m_encoderCommander->ConnectTo(*m_measureCommander, EncoderCommander::kAudioOut, 1);
    m_measureCommander->ConnectTo(*m_muxBroadcastCommander, 0, MuxBroadcastCommander::kVideoIn);
    m_measureCommander->ConnectTo(*m_muxBroadcastCommander, 1, MuxBroadcastCommander::kAudioIn);
}

// Cuts the links between the stages from their sending side. It needs all the stages alive, since
// deleteChildren sets these members to null; the root's own link to the frame grabber is left in
// place.
void GlobalCommander::MakeDisconnections() {
    m_frameGrabberCommander->Disconnect(0);
    m_sourceCommander->Disconnect(SourceCommander::kVideoPin);
    m_sourceCommander->Disconnect(SourceCommander::kSecondVideoPin);
    m_sourceCommander->Disconnect(SourceCommander::kAudioPin);
    m_processorCommander->Disconnect(ProcessorCommander::kVideoOut);
    m_processorCommander->Disconnect(ProcessorCommander::kAudioOut);
    m_encoderCommander->Disconnect(EncoderCommander::kVideoOut);
    m_encoderCommander->Disconnect(EncoderCommander::kAudioOut);
    m_measureCommander->Disconnect(0);
    m_measureCommander->Disconnect(1);
}

void GlobalCommander::initialize() {
    int maxMb = m_settings.GetGlobal()->GetItemValue<int>("alloc_max_size_mb", 1024);
    // A limit of nothing would refuse the first frame and stop every broadcast with code 17.
    if (maxMb < kMinimumAllocMb) {
        DebugLog("alloc_max_size_mb %d is below the least workable limit, %d mb used", maxMb,
                 kMinimumAllocMb);
        maxMb = kMinimumAllocMb;
    }
    DebugLog("Allocation Maximum size %d mb", maxMb);
    // Widened before multiplying: 2048 mb is 2147483648 bytes, one more than a 32-bit int can
    // hold. A setting of 10 has become 64 by now and gives 67108864 bytes.
    m_memoryAllocator.SetMaximumAllocSize(static_cast<long long>(maxMb) * 1048576LL);

    drawCertifiedBadges();
    ShowCrashWarning(m_settings.GetGlobal());
    ShowSettingsResetNotice();
    H264vSoftsEncoderCommander::CorrectProfileXml(m_settings);

    // The command can live on the stack because execCommand returns only after it has run and does
    // not take ownership.
    ShowInitializingProgressCmd progress;
    progress.text = tr("Initialize Capture Devices");
    execCommand(&progress);

    // Set before the tree starts, so that the destructor also stops workers when the start got
    // only part of the way.
    m_treeInitialised = true;
    CommandTarget::initialize();
}

void GlobalCommander::waitForWorkers() {
    // A worker that overran its stop time-out still uses its commander: destroying the tree now
    // would pull it from under the worker, so wait on, saying so from time to time.
    std::vector<CommandTarget*> threaded;
    collectThreaded(*this, threaded);
    for (CommandTarget* node : threaded) {
        std::chrono::steady_clock::time_point lastLine;
        bool logged = false;
        // Polls every 20 ms without an upper limit. A worker that has already stopped never enters
        // the loop, so the overrun flag is set only for one still running after the stop request.
        while (node->isWorkerRunning()) {
            s_workerOverran.store(true);
            const auto now = std::chrono::steady_clock::now();
            // The logged flag forces the first line at once, as lastLine holds no real time yet;
            // later lines follow at the set interval, by default about every 5 seconds.
            if (!logged || now - lastLine >= std::chrono::milliseconds(m_stuckWorkerLogMs)) {
                DebugLog("GlobalCommander:: the worker of %s has not stopped yet, waiting", node->name());
                lastLine = now;
                logged = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

// Each child leaves the tree and loses its named member before it is deleted, so neither its own
// destructor nor the remaining children can reach a half-destroyed object through the root.
void GlobalCommander::deleteChildren() {
    for (std::unique_ptr<CommandTarget>& child : m_ownedChildren) {
        removeCommandTarget(child.get());
        forgetChild(child.get());
        child.reset();
    }
    m_ownedChildren.clear();
}

// A new top-level child needs a line here as well as in the ownership list; otherwise its member
// dangles after deletion.
void GlobalCommander::forgetChild(const CommandTarget* child) {
    auto forget = [child](auto*& member) {
        if (member == child)
            member = nullptr;
    };
    forget(m_testCommander);
    forget(m_sourceCommander);
    forget(m_processorCommander);
    forget(m_uiCommander);
    forget(m_measureCommander);
    forget(m_encoderCommander);
    forget(m_updateCommander);
    forget(m_reconnectCommander);
    forget(m_muxBroadcastCommander);
    forget(m_frameGrabberCommander);
}

void GlobalCommander::ReceivePacket(Packet* packet, int) {
    // Nothing is connected into the root; a packet that comes anyway is still owned and dropped.
    delete packet;
}

bool GlobalCommander::handlesType(int type) {
    for (int handled : kRootHandledTypes) {
        if (handled == type)
            return true;
    }
    return false;
}

// The caller keeps ownership of the command. Null is ignored.
void GlobalCommander::execCommand(Command* command) {
    if (!command)
        return;
    if (command->isGui() && !isGuiThread()) {
        DebugLog("*** ERROR *** (%s) command have to be executed in Main thread", command->typeStr());
        execOnGuiThread(command);
        // The command has already gone through this method on the GUI thread, or was dropped;
        // going on would run it on the wrong thread.
        return;
    }
    // The root's handler runs before the tree sees the command, so the children meet the state it
    // has just set. Other types go straight to the tree without these log lines.
    if (handlesType(command->type())) {
        logHandlerEnter(command);
        dispatch(command);
        logHandlerLeave(command);
    }
    CommandTarget::execCommand(command);
}

// Blocks the calling thread until the GUI thread has run the command or the time-out ends. Only
// the bare pointer is handed over, so the command must stay alive for the whole call.
void GlobalCommander::execOnGuiThread(Command* command) {
    if (!QCoreApplication::instance()) {
        DebugLog("GlobalCommander:: no application to carry (%s) to the main thread, run here",
                 command->typeStr());
        // Calls the base version on purpose: the override would find the same wrong thread and
        // come straight back here, without end. The root's own handlers are skipped this way.
        CommandTarget::execCommand(command);
        return;
    }
    const bool ran =
        GuiHandOver::runBlocking([this, command] { execCommand(command); }, m_guiHandOverTimeoutMs, &guiAnswers());
    // After a time-out the caller gets no error, only a command whose answer fields are as it left
    // them.
    if (!ran)
        DebugLog("GlobalCommander:: (%s) not taken up by the main thread within %d ms, dropped",
                 command->typeStr(), m_guiHandOverTimeoutMs);
}

void GlobalCommander::dispatch(Command* command) {
    switch (command->type()) {
    case StartBroadcastCmd::kTypeId:
        onStartBroadcastCmd(command);
        break;
    case StartBroadcastRequestCmd::kTypeId:
        onStartBroadcastRequestCmd(command);
        break;
    case StartBroadcastFinishedCmd::kTypeId:
        onStartBroadcastFinishedCmd(command);
        break;
    case BroadcastErrorNotifyCmd::kTypeId:
        onBroadcastErrorNotifyCmd(command);
        break;
    case StopBroadcastCmd::kTypeId:
        onStopBroadcastCmd(command);
        break;
    case StopBroadcastRequestCmd::kTypeId:
        onStopBroadcastRequestCmd(command);
        break;
    case StopBroadcastFinishedCmd::kTypeId:
        onStopBroadcastFinishedCmd(command);
        break;
    default:
        // Reached only by ConnectAudioGrabberCmd, because execCommand lets through just the types
        // in kRootHandledTypes.
        onConnectAudioGrabberCmd(command);
        break;
    }
}

// Returns without waiting, unlike execOnGuiThread, so a worker can hand over a command and carry
// on; it cannot read an answer back.
void GlobalCommander::execCommandInQtThread(std::unique_ptr<Command> owned) {
    if (!owned)
        return;
    Command* command = owned.release();
    // An existing sender name marks a command that was stamped before; it gets only the root's
    // name added, without the posted mark.
    if (command->senderName().empty())
        command->stamp(name(), Command::PostedToGuiThread);
    else
        command->stamp(name());
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        DebugLog("GlobalCommander:: no application for (%s), dropped", command->typeStr());
        delete command;
        return;
    }
    // The event owns the command from here on, and Qt owns the event once posted. The GUI thread
    // may run and delete both at any moment, so neither may be touched after the post.
    auto* event = new ExecuteCommandEvent(command);
    PostedEventOrder::post([application, event] { QCoreApplication::postEvent(application, event); });
}

// Static and independent of the root. A text without a translation falls back to the source
// string, and the break marks are replaced in either case: "One||Two" becomes two lines.
QString GlobalCommander::tr(const char* text) {
    QString result = g_translator.translate("GlobalCommander", text);
    if (result.isEmpty())
        result = QString::fromUtf8(text);
    result.replace(QStringLiteral("||"), QStringLiteral("\n"));
    return result;
}

// Empty, yet its type stays in kRootHandledTypes, so the command is still logged at the root
// before it goes on to the tree.
void GlobalCommander::onStartBroadcastCmd(Command*) {}

void GlobalCommander::onStopBroadcastCmd(Command*) {}

void GlobalCommander::onConnectAudioGrabberCmd(Command*) {
    CheckCameraEnable();
}

// A stored folder is returned as it is, without checking that it exists. Only the fallback to the
// system's movies folder creates the directory, and if that fails recording goes to the working
// directory.
std::string GlobalCommander::GetVideoFolderPath() {
    const std::string stored = m_settings.GetGlobal()->VideoSaveFolder();
    if (!stored.empty())
        return stored;
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (movies.isEmpty() || !QDir().mkpath(movies)) {
        DebugLog("GlobalCommander: the movies folder \"%s\" cannot be created; recording into \".\"",
                 movies.toStdString());
        return ".";
    }
    return QFile::encodeName(movies).toStdString();
}

// The capital letter tells the two apart: this member only passes the root's settings to the free
// function of nearly the same name.
void GlobalCommander::multiQualityPrepareForStart() {
    MultiQualityPrepareForStart(&m_settings);
}

void GlobalCommander::multiQualityRestoreAfterStop() {
    MultiQualityRestoreAfterStop(&m_settings);
}

// Asks the tree and stores the answer, which is filled in by the time execCommand returns. This
// nested call does not loop back, since GetCameraModeCmd is not a type the root handles.
void GlobalCommander::CheckCameraEnable() {
    GetCameraModeCmd mode;
    execCommand(&mode);
    m_cameraEnabled = mode.answer;
}

void GlobalCommander::CheckAudioRecordEnable() {
    // Cleared first, so a device that has since gone cannot keep the flag up. One device of either
    // kind is enough: none of kind 1 and one of kind 2 gives true.
    m_audioRecordEnabled = false;
    DebugLog("Send GetAudioDeviceListCmd command");
    for (int kind : {1, 2}) {
        GetAudioDeviceListCmd list;
        list.kind = kind;
        execCommand(&list);
        if (!list.devices.empty())
            m_audioRecordEnabled = true;
    }
}

// Loads the images afresh before drawing, so a repeated call does not write the word over an
// earlier one. The word is translated here once, so a later change of language does not reach the
// badges.
void GlobalCommander::drawCertifiedBadges() {
    // The badge images come with the compiled-in resources; a missing one stays empty, and there
    // is nothing to draw on then.
    m_certifiedImage.load(QStringLiteral(":/res/transp/button/sertified/sertified.png"));
    m_certifiedImageHighlighted.load(QStringLiteral(":/res/transp/button/sertified/sertified_h.png"));
    if (m_certifiedImage.isNull() || m_certifiedImageHighlighted.isNull()) {
        DebugLog("GlobalCommander:: certified badge images not found");
        return;
    }
    const QString word = tr("certified");
    const std::pair<QImage*, const TextStyle*> badges[] = {
        {&m_certifiedImage, &TextStyle::style_certify_white},
        {&m_certifiedImageHighlighted, &TextStyle::style_certify_blue}};
    for (const auto& [badge, style] : badges) {
        // One painter per badge, ended by leaving the loop body, so painting is finished before
        // the image is used elsewhere.
        QPainter painter(badge);
        const QImage text = style->GenerateTextImage(word);
        if (!text.isNull())
            painter.drawImage(QPoint(20, 1), text);
    }
}

int GlobalCommander::globalIntSetting(const std::string& key, int defaultValue) {
    return m_settings.GetGlobal()->GetItemValue<int>(key, defaultValue);
}

bool GlobalCommander::globalBoolSetting(const std::string& key, bool defaultValue) {
    return m_settings.GetGlobal()->GetItemValue<bool>(key, defaultValue);
}

std::string GlobalCommander::logsPath() {
    return QFile::encodeName(Application::logsPath()).toStdString();
}

// The range check guards the table: -1 gives "unknown level -1", and LEVELS_COUNT itself is
// already out of range.
std::string GlobalCommander::levelName(int level) {
    if (level < 0 || level >= settings::LEVELS_COUNT)
        return "unknown level " + std::to_string(level);
    return settings::LEVELS_NAMES[level].name;
}

std::vector<CommandTarget*> GlobalCommander::queueSizeListeners() {
    // The monitor and the GUI root take the wrappers' queue-size reports; sending them there
    // instead of down the whole tree keeps the wrappers' throughput.
    std::vector<CommandTarget*> listeners;
    for (CommandTarget* listener :
         {static_cast<CommandTarget*>(m_measureCommander), static_cast<CommandTarget*>(m_uiCommander)}) {
        // The members become null one at a time during teardown. The UI commander is deleted
        // before the measure commander, so in between the list holds only the latter.
        if (listener)
            listeners.push_back(listener);
    }
    return listeners;
}
