// Signing out, leaving the program and keeping or deleting the recording of a finished broadcast.

#include "gui/main/MainDialogCommander.h"

#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainPageAddresses.h"
#include "gui/main/MainWindow.h"
#include "gui/main/RecordingServiceRequest.h"
#include "gui/widgets/ApplicationWindows.h"
#include "gui/widgets/ImageUtils.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/RootServices.h"
#include "settings/Base64.h"
#include "settings/QuorvinSettings.h"
#include "settings/ServiceEndpoints.h"
#include "settings/XmlValue.h"

#include <QApplication>

namespace {

constexpr unsigned kStartHotKey = 1;

settings::QuorvinSettings* storeOf(CommandTarget* commander) {
    RootServices* root = RootServices::of(commander);
    return root ? root->settingsRoot() : nullptr;
}

} // namespace

void MainDialogCommander::onbtnSignoutClicked(bool) {
    onmenuLogoffOccured();
}

void MainDialogCommander::onmenuLogoffOccured() {
    assertOnGuiThread("MainDialogCommander::onmenuLogoffOccured");
    DebugLog("Menu logoff pressed");
    if (settings::QuorvinSettings* store = storeOf(this)) {
        auto global = store->GetGlobal();
        global->User_name(std::string());
        global->Password(std::string());
        global->SetItemContent("rtmp_quorvin_channel", std::string());
        // The next sign-in only finds "Remember me" ticked.
        global->SetItemContent("remember_user", "true");
        store->Save();
    }
    if (m_hotKeyController)
        m_hotKeyController->unregisterHotKey(kStartHotKey);
    ShowWindowsCmd login;
    login.windows = LOGIN_WINDOW;
    runAtTop(login);
    ShowTrayIconCmd tray;
    tray.show = false;
    runAtTop(tray);
}

void MainDialogCommander::onbtnCloseClicked(bool) {
    DebugLog("Button close pressed");
    onbtnExitPressed();
}

void MainDialogCommander::onbtnExitPressed() {
    onbtnExitClicked(false);
}

void MainDialogCommander::onbtnExitClicked(bool) {
    assertOnGuiThread("MainDialogCommander::onbtnExitClicked");
    DebugLog("Button exit pressed");
    QApplication::setQuitOnLastWindowClosed(true);
    if (settings::QuorvinSettings* store = storeOf(this))
        store->Save();
    if (m_hotKeyController)
        m_hotKeyController->unregisterHotKey(kStartHotKey);
    QuitCmd quit;
    runAtTop(quit);
    // Closing the last shown window ends the event loop; with every window hidden already (the
    // tray's Exit) nothing closes.
    endLoopWhenNoWindowOpen();
}

void MainDialogCommander::SaveRecording() {
    assertOnGuiThread("MainDialogCommander::SaveRecording");
    settings::QuorvinSettings* store = storeOf(this);
    if (!store)
        return;
    auto global = store->GetGlobal();
    if (global->GetItemValue<bool>("rtmp_preview_only", false) ||
        !global->GetItemValue<bool>("autorecord", false))
        return;

    QString name;
    QString action = QStringLiteral("add");
    if (global->GetItemValue<bool>("capture_game", false)) {
        GameHookedProcessCmd game;
        runAtTop(game);
        name = QString::fromStdString(game.processName);
        if (name.isEmpty()) {
            DebugLog("MainDialogCommander: the game's name is not known, the recording is not saved");
            return;
        }
    } else {
        // No parent: the dialog has no window-type bit of its own, so under the main window (hidden
        // while live) it would be a child widget nobody sees, and its modal run would never end.
        SaveRecordingWindowCmd ask;
        runAtTop(ask);
        // 0 with a name keeps the recording, 1 deletes it; a dialog closed without a name, or any
        // other answer, leaves everything as it is.
        if (ask.result == 1) {
            action = QStringLiteral("remove");
        } else if (ask.result != 0 || ask.name.isEmpty()) {
            DebugLog("MainDialogCommander: the recording dialog gave no name (answer %d), nothing is saved",
                     ask.result);
            return;
        }
        name = ask.name;
    }
    ReplaceInvalidFileNameSymbols(name, QLatin1Char('_'));

    // A missing item, or one a read left empty, is written true.
    std::string saveToFile;
    if (!global->GetItemContent(saveToFile, "savetofile") || saveToFile.empty()) {
        saveToFile = "true";
        global->SetItemContent("savetofile", saveToFile);
    }
    if (settings::XmlValue(saveToFile).ToBool(false)) {
        // Also for a deletion: the local copy keeps the name while the service's copy goes.
        RenameLocalFileCmd rename;
        rename.name = name;
        runAtTop(rename);
    }

    std::string password;
    settings::Base64Encode(global->Password(), password);
    const RecordingServiceRequest::Fields fields{
        QString::fromStdString(global->GetItemContent("rtmp_quorvin_channel")),
        QString::fromStdString(global->User_name()), QString::fromStdString(password), action, name};
    QString refusal;
    const QUrl address = RecordingServiceRequest::address(
        QString::fromStdString(settings::ServiceEndpoints::read(global).recordingHost), fields, &refusal);
    if (address.isEmpty()) {
        DebugLog("MainDialogCommander: no recording request: %s", qPrintable(refusal));
        return;
    }
    if (!m_networkManager)
        return;
    DebugLog("MainDialogCommander: recording request %s", qPrintable(MainPageAddresses::masked(address)));
    RecordingServiceRequest::send(*m_networkManager, address, m_recordingServiceTimeoutMs);
}
