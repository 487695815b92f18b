/*
 * Runs the cropping dialog as one blocking call: onCroppingBoxCmd selects the camera, starts
 * monitoring, opens the window and tears everything down once exec returns. Meanwhile the controls
 * report action codes through handlers to onAction, and AddPacket feeds camera frames to the
 * window from the capture thread. The two threads share the window and the preview flags, guarded
 * by m_lock. Each way of closing goes through closeDialog, which stores the crops if asked, stops
 * the preview and ends exec; the window itself is destroyed only afterwards, in onCroppingBoxCmd.
 */
#include "gui/adjust/CroppingBoxCommander.h"

#include "gui/adjust/CropBtnTimer.h"
#include "gui/adjust/CroppingWinBox.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/Edit.h"

#include "Commanders/ColorspaceConverterCommander.h"
#include "Control/BroadcastState.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "capture/CaptureManager.h"
#include "settings/QuorvinSettings.h"

#include <QImage>

#include <mutex>

namespace {

// A frame is shown only when more than this has passed since the last shown one. With frames 33 ms
// apart, the one at 33 ms is dropped and the one at 66 ms shown, so about every second frame
// appears.
constexpr double kPreviewIntervalMs = 50;

// The order top, right, left, bottom is that of getPreview's results in closeDialog, which are
// matched to these keys by index.
const char* const kCropKeys[] = {"cropping_top", "cropping_right", "cropping_left", "cropping_bottom"};

QString translated(CommandTarget* node, const char* text) {
    RootServices* services = RootServices::of(node);
    // Without services the text stays untranslated, but its "||" marks still become line breaks.
    return services ? services->translate(text) : QString::fromUtf8(text).replace(QLatin1String("||"), "\n");
}

int storedCrop(settings::SettingsBase& global, const char* key) {
    return static_cast<int>(settings::XmlValue(global.GetItemContent(key)).ToInt(0));
}

} // namespace

void CroppingBoxBtnHandler::occured() {
    // The code is the handler's index in m_handlers; CreateHandlers sets out which control has
    // which.
    commander->onAction(action);
}

CroppingBoxCommander::CroppingBoxCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_now(&GetSystemTimeMillisec) {
    m_commander_id = 40;
}

CroppingBoxCommander::~CroppingBoxCommander() {
    // The timer holds a plain pointer to this object, so it goes first.
    m_repeatTimer.reset();
    if (m_window)
        closeDialog(3, false);
}

void CroppingBoxCommander::ReceivePacket(Packet* packet, int) {
    delete packet;
}

void CroppingBoxCommander::execCommand(Command* command) {
    switch (command->type()) {
    case QuitCmd::kTypeId:
        logHandlerEnter(command);
        onQuitCmd();
        logHandlerLeave(command);
        break;
    case CroppingBoxCmd::kTypeId:
        logHandlerEnter(command);
        onCroppingBoxCmd(command);
        logHandlerLeave(command);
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

void CroppingBoxCommander::onCroppingBoxCmd(Command* command) {
    // exec below runs a nested event loop in which a second request can arrive; it is dropped
    // while the first is still open.
    if (m_busy)
        return;
    auto* request = static_cast<CroppingBoxCmd*>(command);
    RootServices* services = RootServices::of(this);
    if (services && services->broadcastState() != BROADCAST_IDLE) {
        DebugLog("CroppingBoxCommander: the picture can not be cropped in broadcast state %d",
                 services->broadcastState());
        // Queued to the GUI thread instead of being shown from inside this handler.
        services->execCommandInQtThread(std::make_unique<MessageBoxCmd>(
            translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "Warning")),
            translated(this, QT_TRANSLATE_NOOP("GlobalCommander",
                                               "The picture can not be cropped||while broadcasting.")),
            MessageBoxCmd::Ok, false, 0));
        return;
    }
    const std::shared_ptr<CaptureManager> manager = services ? services->captureManager() : nullptr;
    settings::QuorvinSettings* settingsRoot = services ? services->settingsRoot() : nullptr;
    if (!manager || !settingsRoot) {
        DebugLog("CroppingBoxCommander: no capture manager or settings, the dialog does not open");
        return;
    }
    m_busy = true;
    // Starting the interval now holds back the first preview by 50 ms.
    m_lastPreviewTime = m_now();
    const auto global = settingsRoot->GetGlobal();
    const std::string path = global->GetItemContent("capture_device");
    const std::string config = global->CaptureDeviceSettings(path);

    manager->SelectDevice(path);
    CaptureDeviceInfo selected;
    manager->GetSelectedDevice(selected);
    // Selection is checked by reading the device back, so a camera that is no longer there ends
    // the request before a window exists.
    if (path.empty() || selected.devicePath != path) {
        DebugLog("CroppingBoxCommander: the device \"" + path + "\" can not be selected");
        m_busy = false;
        return;
    }
    // A configuration that does not load is only logged; the preview goes on without it.
    if (!config.empty() && !manager->UnserializeDeviceConfig(config))
        DebugLog("CroppingBoxCommander: the stored configuration of \"" + path + "\" does not load");
    manager->SetVideoAllocator(this, -2);
    manager->StartMonitoring();
    DebugLog("CroppingBoxCommander::onStartBroadcastCmd - Start monitoring");
    // A locked camera does not stop the dialog: the stored crops can still be edited.
    if (!manager->Monitoring())
        DebugLog("CroppingBoxCommander::onStartBroadcastCmd - camera is locked");

    m_window = std::make_unique<CroppingWinBox>();
    CreateHandlers();
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(m_window.get(), request->parent);
    m_window->setAspect(request->aspectWidth, request->aspectHeight);
    m_window->setPreview(storedCrop(*global, "cropping_top"), storedCrop(*global, "cropping_right"),
                         storedCrop(*global, "cropping_left"), storedCrop(*global, "cropping_bottom"));
    m_window->UpdateEdits(true);
    {
        // AddPacket lets frames through only while both flags are set, so they go up last, when
        // the window has its handlers, aspect and crops.
        std::lock_guard<Mutex> lock(m_lock);
        m_previewFlag = true;
        m_wrongFormatLogged = false;
        m_previewing = true;
    }
    m_window->raise();
    // Blocks until closeDialog calls done; the result is 0 for save, 2 for cancel and 3 for close.
    // The teardown below relies on the dialog having ended.
    m_lastResult = m_window->exec();

    manager->StopMonitoring();
    manager->SetVideoAllocator(nullptr, -1);
    DebugLog("CroppingBoxCommander:: Stop monitoring");
    m_repeatTimer.reset();
    // Has to run while the window exists, since it clears the handler pointers held by the
    // controls.
    DestroyHandlers();
    {
        // The capture thread uses m_window under this lock, so the window may only be destroyed
        // while holding it.
        std::lock_guard<Mutex> lock(m_lock);
        m_previewFlag = false;
        m_previewing = false;
        m_window.reset();
    }
    m_busy = false;
}

void CroppingBoxCommander::onQuitCmd() {
    // With no preview running there is no dialog to close.
    if (m_previewing)
        btnClosePressed();
}

void CroppingBoxCommander::onSelectedDeviceChangedCmd() {
    if (m_previewing)
        btnClosePressed();
}

// ---- Controls

void CroppingBoxCommander::CreateHandlers() {
    // Each handler's index is its action code: 0 close, 1 save, 2 cancel, 3 to 10 step buttons
    // clicked, 11 to 18 the same buttons held, 19 released, 20 to 23 the edits. onAction splits
    // them the same way, so both must change together.
    for (int action = 0; action < int(m_handlers.size()); ++action)
        m_handlers[size_t(action)] = std::make_unique<CroppingBoxBtnHandler>(this, action);
    CroppingWinBox& w = *m_window;
    auto handler = [this](int action) { return m_handlers[size_t(action)].get(); };
    w.btnClose->setPressedEvent(handler(0));
    w.btnSave->setPressedEvent(handler(1));
    w.btnCancel->setPressedEvent(handler(2));
    for (int i = 0; i < 8; ++i) {
        // Step button 2, for example, sends 5 when pressed and 13 when held.
        w.stepButtons[size_t(i)]->setPressedEvent(handler(3 + i));
        w.stepButtons[size_t(i)]->setLowPressedEvent(handler(11 + i));
        w.stepButtons[size_t(i)]->setLowReleasedEvent(handler(19));
    }
    Edit* edits[] = {w.editTop, w.editRight, w.editLeft, w.editBottom};
    for (int i = 0; i < 4; ++i) {
        // Typing and leaving the field share one code, so both end in setCropEdit.
        edits[i]->textChangedEvent = handler(20 + i);
        edits[i]->focusLostEvent = handler(20 + i);
    }
    w.outsideCloseEvent = handler(0);
}

void CroppingBoxCommander::DestroyHandlers() {
    // The controls hold plain pointers to the handlers, so these are cleared before the handlers
    // are freed.
    if (m_window) {
        CroppingWinBox& w = *m_window;
        for (Button* button : {w.btnClose, w.btnSave, w.btnCancel})
            button->setPressedEvent(nullptr);
        for (Button* button : w.stepButtons)
            button->setPressedEvent(nullptr)->setLowPressedEvent(nullptr)->setLowReleasedEvent(nullptr);
        for (Edit* edit : {w.editTop, w.editRight, w.editLeft, w.editBottom})
            edit->textChangedEvent = edit->focusLostEvent = nullptr;
        w.outsideCloseEvent = nullptr;
    }
    for (auto& handler : m_handlers)
        handler.reset();
}

void CroppingBoxCommander::onAction(int action) {
    switch (action) {
    case 0:
        btnClosePressed();
        return;
    case 1:
        btnOkPressed();
        return;
    case 2:
        btnCancelPressed();
        return;
    case 19:
        btnCroppingLowReleased();
        return;
    default:
        break;
    }
    // What is left for the last branch are the step codes 3 to 10.
    if (action >= 11 && action <= 18)
        btnCroppingLowPressed(action);
    else if (action >= 20 && action <= 23)
        editCroppingOut(action);
    else
        btnCroppingPressed(action);
}

void CroppingBoxCommander::btnCroppingPressed(int action) {
    if (m_window)
        m_window->setCropButton(action);
}

void CroppingBoxCommander::btnCroppingLowPressed(int action) {
    m_repeatTimer.reset();
    // Turns the held code into the click code of the same button, 13 - 8 = 5, so each repeat acts
    // like a click. Resetting first leaves a single repeat running.
    m_repeatTimer = std::make_unique<CropBtnTimer>(this, action - 8);
}

void CroppingBoxCommander::btnCroppingLowReleased() {
    m_repeatTimer.reset();
}

void CroppingBoxCommander::editCroppingOut(int action) {
    if (m_window)
        m_window->setCropEdit(action);
}

void CroppingBoxCommander::updatePreview() {
    if (m_window)
        m_window->requestRepaint();
}

// ---- Closing

void CroppingBoxCommander::btnOkPressed() {
    closeDialog(0, true);
}

void CroppingBoxCommander::btnCancelPressed() {
    closeDialog(2, false);
}

void CroppingBoxCommander::btnClosePressed() {
    closeDialog(3, false);
}

void CroppingBoxCommander::closeDialog(int result, bool save) {
    CroppingWinBox* window = nullptr;
    {
        // The crops are read and the flags lowered in one locked step, so no frame changes the
        // window in between, and frames arriving before monitoring stops are dropped.
        std::lock_guard<Mutex> lock(m_lock);
        window = m_window.get();
        if (window && save) {
            int crop[4] = {};
            QRect fitted;
            window->getPreview(crop[0], crop[1], crop[2], crop[3], fitted);
            RootServices* services = RootServices::of(this);
            if (settings::QuorvinSettings* root = services ? services->settingsRoot() : nullptr) {
                const auto global = root->GetGlobal();
                for (int i = 0; i < 4; ++i)
                    global->SetItemContent(kCropKeys[i], settings::XmlValue(crop[i]).text());
            }
        }
        m_previewFlag = false;
        m_previewing = false;
    }
    m_repeatTimer.reset();
    // Called with the lock released. The window is still alive here, because onCroppingBoxCmd
    // destroys it only after exec has returned.
    if (window)
        window->done(result);
}

// ---- Frames (capture thread)

VideoFrame* CroppingBoxCommander::showable(VideoFrame* frame) {
    // Takes over the frame and returns it, or a converted one in its place, or null after deleting
    // it. If conversion fails the original stays, and the check below decides; a BGR32 frame can
    // still pass that way.
    if (frame->format != VideoFrame::RGB24 && frame->format != VideoFrame::RGB32) {
        const QSize fitted = m_window->fittedSize();
        RootServices* services = RootServices::of(this);
        if (VideoFrame* converted = ColorspaceConverterCommander::ColorspaceConvertToRgb(
                *frame, fitted.width(), fitted.height(), services ? services->packetMemory() : nullptr)) {
            delete frame;
            frame = converted;
        }
    }
    const bool known =
        frame->format == VideoFrame::RGB24 || frame->format == VideoFrame::RGB32 || frame->format == VideoFrame::BGR32;
    // The caller wraps the raw buffer in a QImage, which does not check its length, so size and
    // buffer are checked here.
    if (!known || frame->width <= 0 || frame->height <= 0 || !ColorspaceConverterCommander::bufferFits(*frame)) {
        // One log line per opened dialog, not one per frame; the flag is cleared on opening.
        if (!m_wrongFormatLogged) {
            DebugLog("Wrong format cropping video frames!!! (%s %dx%d)", VideoFrame::formatName(frame->format),
                     frame->width, frame->height);
            m_wrongFormatLogged = true;
        }
        delete frame;
        return nullptr;
    }
    ColorspaceConverterCommander::ConvertFrameToAnaglyph(*frame);
    return frame;
}

bool CroppingBoxCommander::showSampled(const VideoFrame& frame) {
    // False sends the caller on to the conversion path. The frame stays the caller's in either
    // case.
    if (!CroppingPreviewSampler::handles(frame))
        return false;
    const QSize converted = CroppingPreviewSampler::convertedSize(frame, m_window->fittedSize());
    m_window->setAspect(converted.width(), converted.height());
    m_window->setPreviewRectSize(converted.width(), converted.height());
    QImage image = m_sampler.sample(frame, converted, m_window->fittedSize());
    if (image.isNull())
        return false;
    m_window->setFittedImage(std::move(image), frame.flipped, converted);
    return true;
}

void CroppingBoxCommander::AddPacket(Packet* packet) {
    if (!packet)
        return;
    // Packets are owned here, so each way out deletes them. This first test needs no lock and
    // discards cheaply whatever comes while no preview runs.
    if (packet->kind != Packet::VideoFrameKind || !m_previewing.load()) {
        delete packet;
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    const double now = m_now();
    std::lock_guard<Mutex> lock(m_lock);
    // The flag is tested again under the lock, since the dialog may have closed after the first
    // test.
    if (!m_previewFlag || !m_window || now - m_lastPreviewTime <= kPreviewIntervalMs) {
        delete frame;
        return;
    }
    if (showSampled(*frame)) {
        m_lastPreviewTime = now;
        ++m_previewsShown;
        updatePreview();
        delete frame;
        return;
    }
    frame = showable(frame);
    // showable has already deleted the frame.
    if (!frame)
        return;
    m_window->setAspect(frame->width, frame->height);
    m_window->setPreviewRectSize(frame->width, frame->height);
    m_lastPreviewTime = now;
    // The QImage refers to the frame's own buffer, so the frame is deleted only after setImage.
    // The row length is passed because QImage otherwise assumes rows padded to 4 bytes: 5 RGB24
    // pixels take 15 bytes, but it would step 16.
    const QImage image(reinterpret_cast<const uchar*>(frame->data), frame->width, frame->height,
                       frame->bytesPerLine,
                       frame->format == VideoFrame::RGB24 ? QImage::Format_RGB888 : QImage::Format_ARGB32);
    m_window->setImage(image, frame->flipped);
    ++m_previewsShown;
    updatePreview();
    delete frame;
}
