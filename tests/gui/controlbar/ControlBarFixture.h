#pragma once

#include "gui/controlbar/BroadcastDialogCommander.h"
#include "gui/controlbar/ChangeDesktopResolutionCmd.h"
#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/widgets/DesktopHandlerQT.h"
#include "gui/widgets/ScreenSource.h"
#include "gui/widgets/ToolkitFonts.h"
#include "monitoring/GuiStressTarget.h"
#include "platform/desktop/GlobalKeyGrabber.h"
#include "support/root/RecordingGrabber.h"
#include "support/root/RecordingRoot.h"

#include "Control/CommandCatalogue.h"

#include <QWidget>

#include <memory>
#include <set>
#include <vector>

// Answers what the control bar asks of the main window's commander: the hot-key controller and the
// main window; counts go-live presses from the stress test.
class FakeMainDialog : public CommandTarget, public GuiStressTarget {
public:
    explicit FakeMainDialog(CommandTarget* parent) : CommandTarget(parent, "MainDialogCommander") {
        auto owned = std::make_unique<RecordingGrabber>();
        grabber = owned.get();
        controller = std::make_unique<HotKeyControllerMac>(std::move(owned));
        window.setGeometry(100, 100, 400, 300);
    }
    void execCommand(Command* command) override {
        switch (command->type()) {
        case GetHotKeysControllerCmd::kTypeId:
            static_cast<GetHotKeysControllerCmd*>(command)->controller = controller.get();
            break;
        case GetMainWindowCmd::kTypeId: static_cast<GetMainWindowCmd*>(command)->mainWindow = &window; break;
        case GetVisibleWindowsCmd::kTypeId: static_cast<GetVisibleWindowsCmd*>(command)->windows = visible; break;
        default: break;
        }
    }
    void pressGoLive() override { ++goLives; }

    RecordingGrabber* grabber = nullptr;
    std::unique_ptr<HotKeyControllerMac> controller;
    QWidget window;
    int visible = 0;
    int goLives = 0;
};

// A list of monitors a test can change between calls.
class TestScreens : public ScreenSource {
public:
    QList<Screen> screens() const override { return list; }
    int primaryScreen() const override { return 0; }
    QList<Screen> list;
};

// The control-bar commander on a recording root, with the fake main dialog, an injected clock and
// injected monitors, initialised.
struct ControlBarBench {
    ControlBarBench() : mainDialog(&root), bar(&root, "ControlBarDialogCommander") {
        installToolkitFonts();
        screens->list = {{QRect(0, 0, 1440, 900), QRect(0, 22, 1440, 878)}};
        root.addCommandTarget(&mainDialog);
        root.addCommandTarget(&bar);
        bar.setTimeSource([this] { return now; });
        bar.setDesktopFactory([this] { return std::make_shared<DesktopHandlerQT>(screens); });
        root.keepExecuted<CaptureAreaCmd>();
        root.keepExecuted<BroadcastingModeCmd>();
        root.keepExecuted<TestCmd>();
        bar.initialize();
    }
    void start() {
        StartBroadcastCmd command;
        root.execCommand(&command);
    }
    void stop() {
        StopBroadcastCmd command;
        root.execCommand(&command);
    }
    // Stores a hot key as the preferences do (Qt modifier flags, native key code).
    void storeKey(const char* item, int code, Qt::KeyboardModifiers modifiers) {
        root.settings().GetGlobal()->WriteShKey(item, {uint32_t(modifiers.toInt()), code, 0, 0});
    }

    double now = 1000.0;
    std::shared_ptr<TestScreens> screens = std::make_shared<TestScreens>();
    RecordingRoot root;
    FakeMainDialog mainDialog;
    BroadcastDialogCommander bar;
};
