/*
 * Turns commands about windows into hide and show calls on the windows that its child commanders
 * own or reach. CreateChilds makes one child per slot and keeps typed pointers to them, and
 * execCommand picks a handler by command type before passing the command to the base class. A
 * ShowWindowsCmd names the complete set to leave on screen, so hideWindows runs first and
 * showWindows second, both finding widgets through windowOf. The broadcasting, activation and
 * waiting handlers build such a command instead of touching windows themselves. A typed pointer is
 * null when its slot holds another kind of child, so handlers check before use.
 */
#include "gui/main/UICommander.h"

#include "gui/account/AboutDialogCommander.h"
#include "gui/account/LoginCommander.h"
#include "gui/account/LoginWindow.h"
#include "gui/account/UpdateBoxCommander.h"
#include "gui/adjust/AudioMixerCommander.h"
#include "gui/adjust/ColorCorrectionWindowCommander.h"
#include "gui/adjust/CroppingBoxCommander.h"
#include "gui/controlbar/BroadcastDialogCommander.h"
#include "gui/controlbar/CornerWindowsContainer.h"
#include "gui/controlbar/PreviewWindow.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainDialogCommander.h"
#include "gui/main/MainWindow.h"
#include "gui/preferences/DeviceConfigWndCommander.h"
#include "gui/preferences/SaveRecordingWindowCommander.h"
#include "gui/preferences/SettingsCommander.h"
#include "gui/preferences/SettingsWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/MessageBoxCommander.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/WaitingWindow.h"
#include "monitoring/suggestions/MemorySuggestionCommander.h"
#include "monitoring/suggestions/QualitySuggestionCommander.h"
#include "monitoring/suggestions/SuggestionWindow.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/Packet.h"
#include "Control/RootServices.h"
#include "settings/QuorvinSettings.h"
#include "settings/XmlValue.h"

#include <QWidget>

namespace {

struct WindowBit {
    int bit;
    const char* name;
};

// The order windows are hidden and then shown in.
constexpr WindowBit kWindowOrder[] = {
    {WAITING_WINDOW, "WAITING_WINDOW"},         {LOGIN_WINDOW, "LOGIN_WINDOW"},
    {MAIN_WINDOW, "MAIN_WINDOW"},               {SETTINGS_WINDOW, "SETTINGS_WINDOW"},
    {CONTROL_BAR_WINDOW, "CONTROL_BAR_WINDOW"}, {PREVIEW_WINDOW, "PREVIEW_WINDOW"},
    {CORNER_WINDOWS, "CORNER_WINDOWS"},
};
// 0x7F keeps bits 0 to 6 of a requested mask and drops the rest before anything is hidden or
// shown.
constexpr int kShowableWindows = 0x7F;

// Registration slot of each child, in teardown order.
constexpr WindowCommanderFactory::Slot kTeardownOrder[] = {
    WindowCommanderFactory::Login,        WindowCommanderFactory::Settings,
    WindowCommanderFactory::MainDialog,   WindowCommanderFactory::MessageBox,
    WindowCommanderFactory::UpdateBox,    WindowCommanderFactory::Cropping,
    WindowCommanderFactory::DeviceConfig, WindowCommanderFactory::AudioMixer,
    WindowCommanderFactory::ColorCorrection, WindowCommanderFactory::ControlBar,
    WindowCommanderFactory::QualitySuggestion, WindowCommanderFactory::MemorySuggestion,
    WindowCommanderFactory::About,        WindowCommanderFactory::SaveRecording,
};
static_assert(std::size(kTeardownOrder) == WindowCommanderFactory::kSlots);

// Qt also counts minimised and covered windows as visible.
bool visible(const QWidget* window) {
    return window && window->isVisible();
}

void clickIfThere(Button* button) {
    if (button)
        button->click();
}

} // namespace

UICommander::UICommander(CommandTarget* parent, const char* name, WindowCommanderFactory::Slots commanders)
    : CommandTarget(parent, name) {
    DebugLog("Creating UICommander");
    CreateChilds(commanders);
    DebugLog("Creating UICommander Done");
}

// m_children is already in teardown order. Each child is unregistered before it is deleted, so the
// target list does not hold a dead pointer while the remaining children go.
UICommander::~UICommander() {
    for (std::unique_ptr<CommandTarget>& child : m_children) {
        removeCommandTarget(child.get());
        child.reset();
    }
}

void UICommander::CreateChilds(WindowCommanderFactory::Slots& commanders) {
    std::vector<std::unique_ptr<CommandTarget>> made;
    // A slot without a maker still gets a plain CommandTarget, so positions stay aligned with the
    // Slot values used as indexes below.
    for (WindowCommanderSlot& slot : commanders)
        made.push_back(slot.make ? slot.make(this, slot.name) : std::make_unique<CommandTarget>(this, slot.name));
    for (const std::unique_ptr<CommandTarget>& child : made) {
        m_registered.push_back(child.get());
        addCommandTarget(child.get());
    }
    using F = WindowCommanderFactory;
    // The casts give null for a placeholder child. With no real login commander, for instance,
    // m_login is null, windowOf(LOGIN_WINDOW) returns null and showWindows logs that there is no
    // such window.
    m_messageBox = dynamic_cast<MessageBoxCommander*>(m_registered[F::MessageBox]);
    m_updateBox = dynamic_cast<UpdateBoxCommander*>(m_registered[F::UpdateBox]);
    m_mainDialog = dynamic_cast<MainDialogCommander*>(m_registered[F::MainDialog]);
    m_login = dynamic_cast<LoginCommander*>(m_registered[F::Login]);
    m_settings = dynamic_cast<SettingsCommander*>(m_registered[F::Settings]);
    m_controlBar = dynamic_cast<BroadcastDialogCommander*>(m_registered[F::ControlBar]);
    m_qualitySuggestion = dynamic_cast<QualitySuggestionCommander*>(m_registered[F::QualitySuggestion]);
    m_memorySuggestion = dynamic_cast<MemorySuggestionCommander*>(m_registered[F::MemorySuggestion]);
    m_about = dynamic_cast<AboutDialogCommander*>(m_registered[F::About]);
    m_cropping = dynamic_cast<CroppingBoxCommander*>(m_registered[F::Cropping]);
    m_deviceConfig = dynamic_cast<DeviceConfigWndCommander*>(m_registered[F::DeviceConfig]);
    m_audioMixer = dynamic_cast<AudioMixerCommander*>(m_registered[F::AudioMixer]);
    m_colorCorrection = dynamic_cast<ColorCorrectionWindowCommander*>(m_registered[F::ColorCorrection]);
    m_saveRecording = dynamic_cast<SaveRecordingWindowCommander*>(m_registered[F::SaveRecording]);
    // Ownership moves from slot order into teardown order; m_registered keeps the slot order with
    // plain pointers to the same objects.
    for (F::Slot slot : kTeardownOrder)
        m_children.push_back(std::move(made[size_t(slot)]));
}

void UICommander::execCommand(Command* command) {
    void (UICommander::*handler)(Command*) = nullptr;
    switch (command->type()) {
    case StartBroadcastCmd::kTypeId: handler = &UICommander::onStartBroadcastCmd; break;
    case ShowBroadcastingUiCmd::kTypeId: handler = &UICommander::onShowBroadcastingUiCmd; break;
    case StopBroadcastCmd::kTypeId: handler = &UICommander::onStopBroadcastCmd; break;
    case ShowWindowsCmd::kTypeId: handler = &UICommander::onShowWindowsCmd; break;
    case kApplicationActivateType: handler = &UICommander::onApplicationActivateCmd; break;
    case StartRepaintTimerCmd::kTypeId: handler = &UICommander::onStartRepaintTimerCmd; break;
    case kStopRepaintTimerType: handler = &UICommander::onStopRepaintTimerCmd; break;
    case GetVisibleWindowsCmd::kTypeId: handler = &UICommander::onGetVisibleWindowsCmd; break;
    case kShowWaitingWndType: handler = &UICommander::onShowWaitingWndCmd; break;
    default: break;
    }
    if (handler) {
        logHandlerEnter(command);
        (this->*handler)(command);
        logHandlerLeave(command);
    }
    // Runs for handled commands too, so handling one here does not end its way through the base
    // class.
    CommandTarget::execCommand(command);
}

void UICommander::ReceivePacket(Packet* packet, int inputPin) {
    // The packet is passed on unchanged, with the input pin's number used as the output pin.
    SendPacket(packet, inputPin);
}

void UICommander::onStartBroadcastCmd(Command*) {
    DebugLog("UICommander::onStartBroadcastCmd");
}

void UICommander::onStopBroadcastCmd(Command*) {
    DebugLog("UICommander::onStopBroadcastCmd");
}

// Null means either that the commander is absent or that it has no such window. CORNER_WINDOWS
// also gives null, as no single widget stands for it; callers treat that bit separately.
QWidget* UICommander::windowOf(int bit) const {
    switch (bit) {
    case WAITING_WINDOW: return m_mainDialog ? m_mainDialog->waitingWindow() : nullptr;
    case LOGIN_WINDOW: return m_login ? m_login->window() : nullptr;
    case MAIN_WINDOW: return m_mainDialog ? m_mainDialog->mainWindow() : nullptr;
    case SETTINGS_WINDOW: return m_settings ? m_settings->settingsWindow : nullptr;
    case CONTROL_BAR_WINDOW: return m_controlBar ? m_controlBar->controlBarWindow() : nullptr;
    case PREVIEW_WINDOW: return m_controlBar ? m_controlBar->previewWindow() : nullptr;
    default: return nullptr;
    }
}

void UICommander::onShowWindowsCmd(Command* command) {
    assertOnGuiThread("UICommander::onShowWindowsCmd");
    const int mask = static_cast<ShowWindowsCmd*>(command)->windows;
    m_shownWindows = mask;
    // Both calls take the same mask: the first hides what is not in it, the second shows what is.
    // A mask of 0 therefore hides every window in kWindowOrder.
    hideWindows(mask & kShowableWindows);
    showWindows(mask & kShowableWindows);
}

void UICommander::hideWindows(int mask) {
    for (const WindowBit& window : kWindowOrder) {
        if (mask & window.bit)
            continue;
        if (window.bit == CORNER_WINDOWS) {
            if (m_controlBar)
                m_controlBar->hideCaptureFrame();
            continue;
        }
        QWidget* widget = windowOf(window.bit);
        if (!widget)
            continue;
        // Full screen is left before hiding, so that the preview does not come back in full screen
        // at the next show().
        if (window.bit == PREVIEW_WINDOW && widget->isFullScreen())
            widget->showNormal();
        widget->hide();
        if (window.bit == MAIN_WINDOW) {
            // During a broadcast the tray menu stays usable although the main window is hidden,
            // since it can then be the way to Stop. With state 0, or without services, all its
            // actions are switched off until showMainWindow enables them again.
            auto* services = RootServices::of(this);
            if (!services || services->broadcastState() == 0)
                m_mainDialog->mainWindow()->enableTrayIconMenu(false, false);
        }
        if (window.bit == WAITING_WINDOW)
            DebugLog("Hide WAITING_WINDOW");
    }
}

void UICommander::showWindows(int mask) {
    // An installed source takes the place of the real desktop handler; the shared pointer keeps
    // the handler alive for the whole loop.
    std::shared_ptr<DesktopHandler> desktop = m_desktopSource ? m_desktopSource() : DesktopHandler::CreateInstance();
    for (const WindowBit& window : kWindowOrder) {
        if (!(mask & window.bit))
            continue;
        QWidget* widget = windowOf(window.bit);
        // The corner windows have no widget from windowOf, so the control bar commander decides
        // whether they can be shown.
        const bool exists = window.bit == CORNER_WINDOWS ? m_controlBar != nullptr : widget != nullptr;
        if (!exists) {
            DebugLog("UICommander: no %s to show", window.name);
            continue;
        }
        switch (window.bit) {
        case WAITING_WINDOW:
            widget->update();
            centre(widget, *desktop);
            widget->show();
            DebugLog("Show WAITING_WINDOW");
            break;
        case LOGIN_WINDOW:
            centre(widget, *desktop);
            m_login->LoadControls();
            widget->show();
            widget->update();
            break;
        case MAIN_WINDOW:
            showMainWindow();
            break;
        case SETTINGS_WINDOW:
            centre(widget, *desktop);
            showSettingsWindow();
            break;
        case CORNER_WINDOWS:
            m_controlBar->showCaptureFrame();
            break;
        default:
            widget->show();
            widget->update();
            break;
        }
        // Ends as the last window in kWindowOrder that could be shown: MAIN_WINDOW with
        // CONTROL_BAR_WINDOW leaves CONTROL_BAR_WINDOW. An absent window or an empty mask leaves
        // the earlier value, which onApplicationActivateCmd uses.
        m_lastShownWindow = window.bit;
    }
}

void UICommander::centre(QWidget* window, DesktopHandler& desktop) {
    QList<DesktopHandler::MonitorInfo> monitors;
    desktop.GetMonitorInfoList(monitors);
    // With no monitor reported the window keeps its position.
    if (monitors.isEmpty())
        return;
    desktop.CenterWindowToMonitor(window, m_mainDialog ? m_mainDialog->mainWindow() : nullptr);
}

// Expects m_mainDialog and its main window to exist; showWindows has checked both through
// windowOf.
void UICommander::showMainWindow() {
    MainWindow* main = m_mainDialog->mainWindow();
    if (main->isMinimized())
        main->showNormal();
    else
        main->show();
    m_mainDialog->LoadControls();
    // First-time page setup, skipped once currentPage is no longer PageNone. The clicks run the
    // tab buttons' own handlers and finish on the broadcast tab, so that is the one left chosen.
    if (main->currentPage == MainWindow::PageNone) {
        main->currentPage = MainWindow::PageBroadcast;
        main->showPage(MainWindow::PageBroadcast);
        main->hidePage(MainWindow::PageChat);
        main->hidePage(MainWindow::PagePlayer);
        main->hidePage(MainWindow::PagePromote);
        clickIfThere(main->btnTabBroadcast);
        clickIfThere(main->btnTabChat);
        clickIfThere(main->btnTabBroadcast);
        if (main->comboChannel && main->comboChannel->isHidden())
            main->comboChannel->show();
    }
    main->update();
    auto* services = RootServices::of(this);
    // Reverses the switching off done in hideWindows and fits the entries to the current broadcast
    // state.
    main->enableTrayIconMenu(true, services && services->broadcastState() != 0);
}

void UICommander::showSettingsWindow() {
    SettingsWindow* window = m_settings->settingsWindow;
    m_settings->LoadControls();
    window->show();
    // Page 0 stands for no page chosen yet. Setting 1 here makes later calls keep whatever page is
    // current.
    if (window->currentPage == 0) {
        window->currentPage = 1;
        window->showPage(1);
        window->hidePage(3);
        window->hidePage(4);
        window->hidePage(5);
        window->hidePage(2);
        clickIfThere(window->btnTabGeneral);
    }
    window->update();
}

// The answer goes back in the command's own `windows` field, so the sender must keep the command
// alive and read it after execCommand returns. The preview and the corner windows are not
// reported.
void UICommander::onGetVisibleWindowsCmd(Command* command) {
    assertOnGuiThread("UICommander::onGetVisibleWindowsCmd");
    int windows = 0;
    if (visible(windowOf(WAITING_WINDOW)))
        windows |= WAITING_WINDOW;
    if (visible(windowOf(LOGIN_WINDOW)))
        windows |= LOGIN_WINDOW;
    if (visible(windowOf(MAIN_WINDOW)))
        windows |= MAIN_WINDOW;
    // Two windows are not judged by Qt visibility: settings goes by its own isShown flag and the
    // message box by whether its commander is busy.
    if (m_settings && m_settings->settingsWindow && m_settings->settingsWindow->isShown)
        windows |= SETTINGS_WINDOW;
    if (m_messageBox && m_messageBox->isBusy())
        windows |= MESSAGE_BOX_WINDOW;
    if (visible(windowOf(CONTROL_BAR_WINDOW)))
        windows |= CONTROL_BAR_WINDOW;
    if (m_updateBox && visible(m_updateBox->updateWindow()))
        windows |= UPDATE_BOX_WINDOW;
    if (m_qualitySuggestion && visible(m_qualitySuggestion->suggestionWindow()))
        windows |= QUALITY_SUGGESTION_WINDOW;
    if (m_memorySuggestion && visible(m_memorySuggestion->suggestionWindow()))
        windows |= MEMORY_SUGGESTION_WINDOW;
    static_cast<GetVisibleWindowsCmd*>(command)->windows = windows;
}

void UICommander::onShowBroadcastingUiCmd(Command*) {
    DebugLog("UICommander::onShowBroadcastingUiCmd");
    RootServices* services = RootServices::of(this);
    if (!services)
        return;
    bool minimize = false;
    if (settings::QuorvinSettings* settings = services->settingsRoot())
        minimize = settings::XmlValue(settings->GetGlobal()->GetItemContent("minimizeOnStart")).ToBool(false);
    // Minimising on start leaves out the main window, and game mode leaves out the control bar,
    // corner windows and preview. With both on, the mask is 0 and every window in kWindowOrder is
    // hidden. The preview also needs both of its settings to be true.
    int mask = minimize ? 0 : MAIN_WINDOW;
    if (!services->gameMode()) {
        mask |= CONTROL_BAR_WINDOW | CORNER_WINDOWS;
        if (services->globalBoolSetting("display_prewiev_result", false) &&
            services->globalBoolSetting("display_prewiev_in_win_result", false))
            mask |= PREVIEW_WINDOW;
    }
    // onShowWindowsCmd asserts the GUI thread, so the command is handed over to run there, along
    // with its ownership.
    auto show = std::make_unique<ShowWindowsCmd>();
    show->windows = mask;
    services->execCommandInQtThread(std::move(show));
}

// Both commands start at the top of the command tree and live on the stack, so the query must be
// answered before execCommand returns. A minimised window still counts as visible, in which case
// nothing is shown.
void UICommander::onApplicationActivateCmd(Command*) {
    CommandTarget* root = RootServices::topOf(this);
    GetVisibleWindowsCmd query;
    root->execCommand(&query);
    if (query.windows != 0)
        return;
    ShowWindowsCmd show;
    // One window bit at most: of several windows shown together, the last one comes back.
    show.windows = m_lastShownWindow;
    root->execCommand(&show);
}

void UICommander::onShowWaitingWndCmd(Command*) {
    ShowWindowsCmd show;
    show.windows = WAITING_WINDOW;
    // Calls the handler directly, so this ShowWindowsCmd does not travel through execCommand.
    // Every other window in kWindowOrder is hidden.
    onShowWindowsCmd(&show);
}
