/*
 * Turns commands from the tree into changes of the control bar, the capture frame and the big
 * preview, and sends the user's clicks back as commands through the top of the tree. initialize
 * has to come before the handlers that use the windows: it builds them and then binds their
 * buttons to handler members of this object. Two atomic flags decide which window receives preview
 * pictures, and a click on either preview swaps them. The destructor first shuts the preview
 * thread out, then takes the parts down in order.
 */
#include "gui/controlbar/BroadcastDialogCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "gui/controlbar/BroadcastWindow.h"
#include "gui/controlbar/ChangeDesktopResolutionCmd.h"
#include "gui/controlbar/CornerWindow.h"
#include "gui/controlbar/CornerWindowsContainer.h"
#include "gui/controlbar/PreviewWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/Label.h"
#include "settings/QuorvinSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimerEvent>

namespace {

// The order the corner pieces are made in.
constexpr int kCornerTypes[] = {0, 1, 3, 2, 6, 7, 8, 9, 10, 11, 12, 13, 4, 5};

} // namespace

BroadcastDialogCommander::BroadcastDialogCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_corners(std::make_unique<CornerWindowsContainer>()),
      m_now(&GetSystemTimeMillisec), m_makeDesktop(&DesktopHandler::CreateInstance) {
    m_commander_id = kCommanderId;
    m_lastTickTime = m_now();
}

BroadcastDialogCommander::~BroadcastDialogCommander() {
    {
        // Waits for a picture that is just being handed on. The lock is released before the
        // windows are destroyed, so it is m_previewsGone that keeps a later PreviewCmd away from
        // them.
        std::lock_guard<std::mutex> lock(m_previewLock);
        m_previewsGone = true;
        m_previewInBar.store(false);
        m_previewInWindow.store(false);
    }
    m_trackedWindow = nullptr;
    m_screenWatch.reset();
    // The tick ends while the bar and the frame pieces still exist.
    m_barTimer.reset();
    // The container names the pieces without owning them.
    m_corners->movedHandler = nullptr;
    // Emptied before the pieces are destroyed on the next line, so the container is not left
    // naming dead ones.
    m_corners->Clear();
    m_cornerPieces.clear();
    m_bar.reset();
    m_previewWindow.reset();
}

void BroadcastDialogCommander::setTimeSource(TimeSource now) {
    m_now = std::move(now);
    // Read again from the new source, so that a later difference does not mix two clocks.
    m_lastTickTime = m_now();
}

void BroadcastDialogCommander::setDesktopFactory(DesktopFactory factory) {
    m_makeDesktop = std::move(factory);
    // The factory is called at once, and initialize calls it again and dereferences the result, so
    // it must not return null.
    m_corners->setDesktop(m_makeDesktop());
}

QWidget* BroadcastDialogCommander::controlBarWindow() const {
    return m_bar.get();
}

void BroadcastDialogCommander::execThroughRoot(Command* command) {
    // If this commander is itself the top, nothing is executed, since the command would come
    // straight back to execCommand. The caller then finds the answer fields of its command as it
    // set them up.
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(command);
}

void BroadcastDialogCommander::initialize() {
    int width = 0;
    int height = 0;
    RootServices* services = RootServices::of(this);
    if (services && services->settingsRoot()) {
        auto general = services->settingsRoot()->GetGeneralLevel();
        width = general->Widget_width();
        height = general->Widget_height();
    }
    ShowInitializingProgressCmd progress;
    progress.text =
        services ? services->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Broadcasting Window"))
                 : QStringLiteral("Initialize Broadcasting Window");
    execThroughRoot(&progress);

    m_bar = std::make_unique<BroadcastWindow>();
    m_previewWindow = std::make_unique<PreviewWindow>();
    QRect desktop(0, 0, 0, 0);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        desktop = screen->virtualGeometry();
    // Centres the preview by the size of the whole virtual desktop, not of one monitor: 1920 x
    // 1080 with an 800 x 600 widget gives the position 560, 240. Without settings both sizes are
    // still 0 and are raised to 1.
    m_previewWindow->setGeometry((desktop.width() - width) / 2, (desktop.height() - height) / 2,
                                 std::max(1, width), std::max(1, height));
    InitializeStatusImages();

    // CreateCornerWindow
    if (services)
        m_corners->setCaptureLock(services->desktopCaptureLock());
    for (int type : kCornerTypes)
        m_cornerPieces.push_back(std::make_unique<CornerWindow>(type, m_corners.get()));
    m_corners->ApplyRegion(m_makeDesktop()->GetVirtualScreenRect());

    // CreateHandlers
    m_bar->btnStop->setPressedEvent(&m_stop);
    m_bar->btnAudioMixer->setPressedEvent(&m_audioMixer);
    m_bar->btnAudio->setLowPressedEvent(&m_audioMixer);
    m_bar->btnCamera->setPressedEvent(&m_camera);
    m_bar->btn2DMix->setPressedEvent(&m_mix2D);
    m_bar->btn3DMix->setPressedEvent(&m_mix3D);
    m_bar->btnScreen->setPressedEvent(&m_screen);
    m_bar->btnZoomIn->setLowPressedEvent(&m_zoomInPressed)->setLowReleasedEvent(&m_zoomInReleased);
    m_bar->btnZoomOut->setLowPressedEvent(&m_zoomOutPressed)->setLowReleasedEvent(&m_zoomOutReleased);
    m_bar->btnMinimize->setPressedEvent(&m_minimize);
    m_bar->closeRequestedEvent = &m_closeRequested;
    m_corners->movedHandler = &m_regionMoved;
    m_previewWindow->SetLeftClickHandler(&m_previewClick);
    m_bar->preview->SetLeftClickHandler(&m_previewClick);
    watchScreens();

    // Sent last, so that whoever takes the commander from this command finds its windows built and
    // bound.
    TestCmd test;
    test.commander = this;
    test.role = 3;
    execThroughRoot(&test);
}

// A screen that comes, goes or changes re-places the bar through the tree, as a resolution change.
void BroadcastDialogCommander::watchScreens() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The context object of every connection made below: destroying it cuts them all, which is how
    // the destructor stops screen signals from reaching this object. A second call replaces the
    // old connections instead of doubling them.
    m_screenWatch = std::make_unique<QObject>();
    QObject* watch = m_screenWatch.get();
    const auto changed = [this] {
        if (RootServices* services = RootServices::of(this))
            services->execCommandInQtThread(std::make_unique<ChangeDesktopResolutionCmd>());
    };
    const auto follow = [watch, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, watch, changed);
        QObject::connect(screen, &QScreen::availableGeometryChanged, watch, changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(app, &QGuiApplication::screenAdded, watch, [follow, changed](QScreen* screen) {
        // The loop above covered only the screens present at that time, so a new one needs its own
        // geometry connections before the change is announced.
        follow(screen);
        changed();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, watch, changed);
}

void BroadcastDialogCommander::execCommand(Command* command) {
    // Writes an enter and a leave line around a handler. Read-outs, preview pictures, status lines
    // and connection notices are run without it and so add no such lines.
    const auto logged = [&](auto&& handler) {
        logHandlerEnter(command);
        handler();
        logHandlerLeave(command);
    };
    switch (command->type()) {
    case QuitCmd::kTypeId: logged([&] { onQuitCmd(); }); break;
    case StartBroadcastCmd::kTypeId: logged([&] { onStartBroadcastCmd(); }); break;
    case StopBroadcastCmd::kTypeId: logged([&] { onStopBroadcastCmd(); }); break;
    case ControlBarSetInfoCmd::kTypeId: onControlBarSetInfoCmd(command); break;
    case PreviewCmd::kTypeId: onPreviewCmd(command); break;
    case ChangeDesktopResolutionCmd::kTypeId: logged([&] { onChangeDesktopResolutionCmd(); }); break;
    case MinimizeButtonPressedCmd::kTypeId: logged([&] { onMinimizeButtonPressedCmd(); }); break;
    case BroadcastingModeCmd::kTypeId: logged([&] { onBroadcastingModeCmd(command); }); break;
    case MinimizeAllWindowsCmd::kTypeId: logged([&] { onMinimizeAllWindowsCmd(); }); break;
    case BroadcastStatusMessageCmd::kTypeId: onBroadcastStatusMessageCmd(command); break;
    case NotifyConnectionLostCmd::kTypeId:
        onConnectionNotice(static_cast<NotifyConnectionLostCmd*>(command)->level, true);
        break;
    case NotifyConnectionLostReconnectSuccessfullCmd::kTypeId:
        onConnectionNotice(static_cast<NotifyConnectionLostReconnectSuccessfullCmd*>(command)->level, false);
        break;
    // On the recorder's thread: only the flag; the next status or read-out shows it.
    case LocalFileNameCmd::kTypeId:
        m_recordingFailed.store(false);
        break;
    default: break;
    }
}

void BroadcastDialogCommander::ReceivePacket(Packet*, int) {}

void BroadcastDialogCommander::onQuitCmd() {
    if (m_bar)
        m_bar->closeForQuit();
    m_corners->Close();
    // A preview left open would keep the program from ending with its last window; its close
    // means a click, so it is hidden.
    m_previewInWindow.store(false);
    if (m_previewWindow)
        m_previewWindow->hide();
}

void BroadcastDialogCommander::onControlBarSetInfoCmd(Command* command) {
    const auto* info = static_cast<ControlBarSetInfoCmd*>(command);
    if (!m_bar)
        return;
    // A NaN compares false: the read-out stays.
    if (info->frameRate >= 0.0)
        m_bar->setFPS(info->frameRate);
    if (info->bandwidth >= 0)
        m_bar->setBandWidth(info->bandwidth);
    // A negative number leaves its read-out as it is. For the time, seconds alone decides, and
    // hours and minutes are then taken unchecked.
    if (info->seconds >= 0)
        m_bar->setTime(info->hours, info->minutes, info->seconds);
    if (info->processorLoad >= 0)
        m_bar->setCPU(info->processorLoad);
    // A recording that failed and then opened its next file shows on the next read-out.
    if (m_barActive && m_monitorStatus == 0 && m_shownStatus.cacheKey() != calmStatusImage().cacheKey()) {
        // cacheKey compares the identity of the images, not their pixels, so the line is redrawn
        // only when a different image is due. While the monitor reports a problem (status other
        // than 0) its line stays.
        showStatus(calmStatusImage());
        m_bar->lblStatus->repaint();
    }
}

void BroadcastDialogCommander::onPreviewCmd(Command* command) {
    const auto* preview = static_cast<PreviewCmd*>(command);
    if (preview->kind != 2)
        return;
    if ((preview->bitsPerPixel != 24 && preview->bitsPerPixel != 32) || !preview->data || preview->width <= 0 ||
        preview->height <= 0) {
        // Refused before the lock is taken. The log is rate limited because a source with a wrong
        // format could send one such picture after another.
        m_droppedPicture.log("BroadcastDialogCommander: preview picture %dx%d, %d bits, %s: dropped", preview->width,
                             preview->height, preview->bitsPerPixel, preview->data ? "pixels" : "no pixels");
        return;
    }
    // Held across both setImage calls. m_previewsGone has to be tested before the window pointers,
    // because the destructor resets those outside the lock.
    std::lock_guard<std::mutex> lock(m_previewLock);
    if (m_previewsGone)
        return;
    if (m_previewInBar.load() && m_bar)
        m_bar->preview->setImage(preview->data, preview->width, preview->height, preview->bitsPerPixel,
                                 preview->flip, true, 0);
    if (m_previewInWindow.load() && m_previewWindow)
        m_previewWindow->setImage(preview->data, preview->width, preview->height, preview->bitsPerPixel,
                                  preview->flip, false, 3);
}

// Moves the preview between the bar and the big window; with neither flag set, the big window
// opens. Pictures keep arriving on another thread while the flags change one after the other: on
// the way to the window one picture may reach both places, on the way back one may reach neither.
void BroadcastDialogCommander::onPreviewLeftClick() {
    if (m_previewInWindow.load()) {
        m_previewInWindow.store(false);
        m_previewWindow->hide();
        m_previewInBar.store(true);
        m_bar->preview->show();
    } else {
        m_previewInWindow.store(true);
        m_previewWindow->show();
        m_previewInBar.store(false);
        m_bar->preview->hide();
    }
    // The flag is read after the swap, so the bar's layout follows the new place of the preview.
    m_bar->showPreview(m_previewInBar.load());
    AlignControls(m_previewInBar.load());
    m_bar->setVisible(false);
    m_bar->setVisible(true);
}

void BroadcastDialogCommander::onMinimizeButtonPressedCmd() {
    if (!m_barActive)
        return;
    // A hidden bar comes back whole: shown minimised it would stay out of sight.
    if (m_bar->isMinimized() || m_bar->isHidden()) {
        m_bar->showNormal();
        m_bar->raise();
    } else
        m_bar->showMinimized();
    // Done after either branch, so the button is back to normal whether the bar was restored or
    // minimised.
    SetButtonState(ButtonMinimize, Button::StateNormal);
}

void BroadcastDialogCommander::onBarCloseRequested() {
    DebugLog("BroadcastDialogCommander: the control bar was asked to close");
    RootServices* services = RootServices::of(this);
    if (!m_barActive || !services)
        return;
    MessageBoxCmd ask(
        services->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Stop broadcasting?")),
        services->translate(QT_TRANSLATE_NOOP(
            "GlobalCommander", "The control bar stays while you are live.||Stop the broadcast now?")),
        MessageBoxCmd::YesNo, false, 0);
    execThroughRoot(&ask);
    // The broadcast may have ended while the question was open, so m_barActive is tested a second
    // time before stopping.
    if (ask.answer == int(MessageBoxAnswer::Yes) && m_barActive)
        onBtnStopPressed();
}

void BroadcastDialogCommander::onMinimizeAllWindowsCmd() {
    DebugLog("Menu show pressed");
    if (!m_bar || (!m_bar->isMinimized() && !m_bar->isHidden()))
        return;
    GetVisibleWindowsCmd visible;
    execThroughRoot(&visible);
    // 0x08 is the control bar's bit in the window mask. A hidden bar gets past the early return
    // above but is not shown here; only a minimised one is restored.
    if ((visible.windows & 0x08) && m_bar->isMinimized())
        m_bar->showNormal();
}

void BroadcastDialogCommander::onGrabbedAreaMoved() {
    const QRect region = m_corners->GetRegion();
    CaptureAreaCmd area;
    area.left = region.left();
    area.top = region.top();
    // QRect's right and bottom are the last pixels inside the rectangle, so one is added: left 100
    // and right 739 make a width of 640.
    area.width = region.right() - region.left() + 1;
    area.height = region.bottom() - region.top() + 1;
    execThroughRoot(&area);
}

BroadcastDialogCommanderTimer::~BroadcastDialogCommanderTimer() {
    // 0 is the value before start and also what startTimer returns on failure, so there is then
    // nothing to kill.
    if (timerId != 0)
        killTimer(timerId);
}

void BroadcastDialogCommanderTimer::timerEvent(QTimerEvent* event) {
    // Ticks only for the timer begun in start. owner is a plain pointer, which holds because the
    // commander owns this object and destroys it early in its own destructor.
    if (event->timerId() == timerId)
        owner->OnTimerEvent();
}
