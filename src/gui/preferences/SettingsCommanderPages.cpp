// The tabs and the general, desktop, hot-key and 3D pages, the save-logs button, and the step of a
// save that takes the hot-key edits into the hot-key list.

#include "gui/preferences/SettingsCommander.h"

#include "gui/preferences/PreferencesChoosers.h"
#include "gui/preferences/SettingsWindow.h"
#include "gui/preferences/VideoFormatRules.h"

#include "gui/web/WebView.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/HotKeyData.h"
#include "gui/widgets/Label.h"

#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "settings/QuorvinSettings.h"
#include "settings/ServiceEndpoints.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

// Upper bounds for the numbers typed into the highlight size and restart interval edits; the lower
// bound of both is 1.
constexpr int kMaxHighlight = 100;
constexpr int kMaxRestartHours = 2400;

} // namespace

// Each handler passes its own __func__, which names the function it is written in. Moving it into
// a shared helper would report the helper's name for every tab.
void SettingsCommander::onbtnTabGeneralClicked(bool) { tab(__func__, "TAB GENERAL", SettingsWindow::GeneralPage); }
void SettingsCommander::onbtnTabVideoClicked(bool) { tab(__func__, "TAB VIDEO", SettingsWindow::VideoPage); }
void SettingsCommander::onbtnTabAudioClicked(bool) { tab(__func__, "TAB AUDIO", SettingsWindow::AudioPage); }
void SettingsCommander::onbtnTabDesktopClicked(bool) { tab(__func__, "TAB DESKTOP", SettingsWindow::DesktopPage); }
void SettingsCommander::onbtnTabHotkeysClicked(bool) { tab(__func__, "TAB HOTKEYS", SettingsWindow::HotkeysPage); }
void SettingsCommander::onbtnTab3DLiveClicked(bool) { tab(__func__, "TAB 3DLIVE", SettingsWindow::Live3DPage); }

// The handlers in this group only report the press. What SaveControls stores it reads straight
// from the controls, so nothing needs to be written here and Cancel has nothing to undo for them.
void SettingsCommander::oncheckOnDemandPressed() { ran(__func__, "ON DEMAND"); }
void SettingsCommander::oncheckAutoPilotPressed() { ran(__func__, "AUTO PILOT"); }
void SettingsCommander::oncheckChannelPagePressed() { ran(__func__, "CHANNEL PAGE"); }
void SettingsCommander::oncheckMinimizeWindowPressed() { ran(__func__, "MINIMIZE WINDOW"); }
void SettingsCommander::oncheckQualitySuggestionPressed() { ran(__func__, "Quality Suggestion"); }
void SettingsCommander::oncheckSaveVideoToFilePressed() { ran(__func__, "SAVE VIDEO"); }
void SettingsCommander::oncheckUseHardwareAccelerationPressed() { ran(__func__, "USE HARDWARE"); }
// The hot-key edits hold their own key data. A change takes effect only on Save, where
// isHKSettingsCorrect looks for duplicates and SaveHotKey copies the data into the list.
void SettingsCommander::oneditBroadcastStartChanged() { ran(__func__, "BROADCAST START"); }
void SettingsCommander::oneditBroadcastStopChanged() { ran(__func__, "BROADCAST STOP"); }
void SettingsCommander::oneditZoomInChanged() { ran(__func__, "ZOOM IN"); }
void SettingsCommander::oneditZoomOutChanged() { ran(__func__, "ZOOM OUT"); }
void SettingsCommander::oneditCameraChanged() { ran(__func__, "CAMERA"); }
void SettingsCommander::onedit3DMixChanged() { ran(__func__, "3D"); }
void SettingsCommander::onedit2DMixChanged() { ran(__func__, "2D"); }
void SettingsCommander::oneditCaptureChanged() { ran(__func__, "CAPTURE"); }
void SettingsCommander::oneditMinimizeChanged() { ran(__func__, "MINIMIZE"); }
void SettingsCommander::oneditGreenBracketsChanged() { ran(__func__, "GreenBrackets"); }

// Tells the observer, if one is set, the handler's name, and does not go through ran as its
// neighbours do.
void SettingsCommander::oncheckIphoneStreamPressed() {
    if (m_slotObserver)
        m_slotObserver(__func__);
}

// Belong to no control of this window.
void SettingsCommander::oncheckAeroAlwaysPressed() {}
void SettingsCommander::oncheckAeroNeverPressed() {}
void SettingsCommander::oncheckAeroAskPressed() {}

// The three boxes depend on going live automatically. They are cleared in both directions:
// switching off must not leave a greyed box ticked, since SaveControls would store that tick, and
// switching on starts from three empty boxes that can then be chosen.
void SettingsCommander::oncheckGoLiveAutomaticallyPressed() {
    SettingsWindow& w = *settingsWindow;
    const bool automatic = w.checkGoLiveAutomatically->isChecked();
    for (CheckBox* box : {w.checkOnDemand, w.checkAutoPilot, w.checkChannelPage}) {
        box->setChecked(false);
        box->setEnabled(automatic);
    }
    ran(__func__, "GO LIVE");
}

// A link that cannot be opened is only logged. onbtnConfigureClicked, in contrast, shows a message
// box.
void SettingsCommander::onwebviewPressedOccured() {
    const QByteArray link = settingsWindow->lastClickedLink.toUtf8();
    if (!m_openUrl(link))
        DebugLog("SettingsCommander: the link of the channel page was not opened");
}

// The click is reported before the settings are looked up, so it is reported even when there are
// none and the method stops.
void SettingsCommander::onbtnConfigureClicked(bool) {
    ran(__func__, "CONFIGURE");
    settings::QuorvinSettings* root = settingsRoot();
    if (!root)
        return;
    auto global = root->GetGlobal();
    std::string channel;
    global->GetItemContent(channel, "rtmp_quorvin_channel");
    const std::string account = settings::ServiceEndpoints::read(global).accountHost;
    // The channel name is user text inside a query, so it is percent-encoded: "a&b c" becomes
    // "a%26b%20c". Unencoded, the "&" would end the name and begin another parameter.
    const QByteArray address = QByteArray::fromStdString(account) + "/myaccount/configurechannel?name=" +
                               QUrl::toPercentEncoding(QString::fromStdString(channel));
    if (!m_openUrl(address))
        messageBox(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Error")),
                   translate(QT_TRANSLATE_NOOP("GlobalCommander", "Unable to open web page")));
}

void SettingsCommander::onbtnAboutClicked(bool) {
    AboutCmd about;
    about.referenceWidget = settingsWindow;
    sendToRoot(about);
    ran(__func__, "ABOUT");
}

// repaint() draws before it returns, whereas the update() used by the number edits below only
// queues a redraw.
void SettingsCommander::oncheckShowMousePressed() {
    ran(__func__, "SHOW MOUSE");
    settingsWindow->repaint();
}

// The preview inside the window can be chosen only while the preview itself is on. Its tick is
// left alone when it is greyed, so it comes back unchanged when the preview is switched on again.
void SettingsCommander::oncheckShowPreviewPressed() {
    SettingsWindow& w = *settingsWindow;
    w.checkShowPreviewInWin->setEnabled(w.checkShowPreview->isChecked());
    w.repaint();
    ran(__func__, "SHOW PREVIEW");
}

void SettingsCommander::oncheckShowPreviewInWinPressed() {
    settingsWindow->repaint();
    ran(__func__, "SHOW PREVIEW");
}

void SettingsCommander::oncheckHighlightMousePressed() {
    settingsWindow->repaint();
    ran(__func__, "HIGHLIGHT MOUSE");
}

// Brings the typed number into 1 to 100, writes it back and redraws the highlight at that size.
// Empty or non-numeric text reads as 0 and is handled like a typed 0.
void SettingsCommander::oneditHighlightMouseChanged() {
    SettingsWindow& w = *settingsWindow;
    const int typed = w.editHighlightMouse->text().toInt();
    bool changed = false;
    const int percent = videoformat::limitTo(typed, 1, kMaxHighlight, changed);
    w.editHighlightMouse->setText(QString::number(percent));
    // For 0 or less the edit now holds a number the user did not type. Selecting it lets the next
    // digit replace it instead of being added behind it.
    if (typed <= 0)
        w.editHighlightMouse->selectAll();
    // Scaled from the cursor image itself and not from the last overlay, so going from 100 to 5
    // and back loses no detail. highlightSize already gives both sides, which is why the aspect
    // ratio is not applied a second time.
    const QPixmap& natural = w.highlightCursorImage();
    w.setHighlightOverlay(natural.scaled(videoformat::highlightSize(natural.size(), percent), Qt::IgnoreAspectRatio,
                                         Qt::FastTransformation));
    w.update();
    ran(__func__, "HIGHLIGHT MOUSE");
}

// Keeps the language list usable only while the box is ticked, the same rule LoadControls applies
// when the window is shown.
void SettingsCommander::oncheckLanguagePressed() {
    ran(__func__, "Language check");
    settingsWindow->comboLanguage->setEnabled(settingsWindow->checkLanguage->isChecked());
}

// Asks until the user picks a folder that can be written to or cancels. The folder goes into the
// global settings at once; SaveControls does not write it.
void SettingsCommander::onbtnChooseRecordingLocationClicked(bool) {
    ran(__func__, "Browse recording folder");
    RootServices* services = RootServices::of(this);
    // Without the services the dialog starts in the current directory.
    QString start = QString::fromStdString(services ? services->GetVideoFolderPath() : std::string("."));
    for (;;) {
        const QString folder = m_choosers->chooseFolder(
            translate(QT_TRANSLATE_NOOP("GlobalCommander", "Choose recording folder")), start,
            settingsWindow);
        if (folder.isEmpty())
            return;
        // After a refusal the next dialog opens at the folder just chosen, so the user can pick
        // one near it.
        start = folder;
        // A file of a name of its own, so nothing of the user's is touched; it is removed at once.
        QTemporaryFile probe(folder + QStringLiteral("/.ostrivane_write_probe_XXXXXX"));
        // Creating a file tests the folder for real, including cases that permission bits do not
        // show, such as a read-only mount. QTemporaryFile replaces the X's with a unique ending
        // and deletes the file when probe goes out of scope.
        if (probe.open()) {
            probe.close();
            if (settings::QuorvinSettings* root = settingsRoot())
                root->GetGlobal()->VideoSaveFolder(folder.toStdString());
            return;
        }
        DebugLog("SettingsCommander: no writing access to the chosen recording folder");
        m_choosers->warning(settingsWindow,
                            translate(QT_TRANSLATE_NOOP("GlobalCommander", "Choose recording folder")),
                            translate(QT_TRANSLATE_NOOP("GlobalCommander", "No writing access")));
    }
}

// Changes only the label and backgroundImagePath. The setting itself is written by SaveControls,
// so Cancel keeps the old image, and the next LoadControls puts both back.
void SettingsCommander::onbtnLoadBackgroundClicked(bool) {
    ran(__func__, "LOAD");
    // The user's pictures folder, or the home folder where there is none; never the program's own
    // working folder.
    QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    const QString file =
        m_choosers->chooseFile(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Open Image")), start,
                               QStringLiteral("Image Files (*.png *.jpg *.bmp)"), settingsWindow);
    // A cancelled dialog returns an empty name. Going on with it would clear the path and so
    // switch to the default background.
    if (file.isEmpty())
        return;
    settingsWindow->labelBackground->setText(QFileInfo(file).fileName());
    backgroundImagePath = file.toStdString();
}

// The empty path is how the default background is stored, and LoadControls shows the same word for
// it.
void SettingsCommander::onbtnRemoveBackgroundClicked(bool) {
    ran(__func__, "REMOVE");
    settingsWindow->labelBackground->setText(translate(QT_TRANSLATE_NOOP("GlobalCommander", "default")));
    backgroundImagePath.clear();
}

void SettingsCommander::onbtnClearCacheClicked(bool) {
    // Only the channel page's view caches pages; before its first show there is nothing to clear.
    if (WebView* view = settingsWindow->webview)
        view->page()->profile()->clearHttpCache();
    if (m_slotObserver)
        m_slotObserver(__func__);
}

// Works like the highlight size edit, with 1 to 2400 as the range: 5000 becomes 2400, and 0 or
// empty text becomes a selected 1.
void SettingsCommander::oneditRestartStreamIntervalChanged() {
    Edit* edit = settingsWindow->editRestartStreamInterval;
    const int typed = edit->text().toInt();
    bool changed = false;
    edit->setText(QString::number(videoformat::limitTo(typed, 1, kMaxRestartHours, changed)));
    if (typed <= 0)
        edit->selectAll();
    settingsWindow->update();
    ran(__func__, "SETTINGS: RESTRAT INTERVAL");
}

void SettingsCommander::oneditUvCalibrationChanged() {
    Edit* edit = settingsWindow->editUvCalibration;
    edit->setText(videoformat::uvCalibrationText(edit->text()));
    settingsWindow->update();
    ran(__func__, "SettingsCommander: UV CALIBRATION");
}

void SettingsCommander::onbtnSaveLogsClicked(bool) {
    if (m_saveLogs())
        informationBox(
            translate(QT_TRANSLATE_NOOP("GlobalCommander", "Save Logs")),
            translate(QT_TRANSLATE_NOOP(
                "GlobalCommander", "Your logs has been saved to the desktop as||\"OstrivaneLogs.zip\".")));
    else
        messageBox(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Error")),
                   translate(QT_TRANSLATE_NOOP("GlobalCommander", "Unable to save the logs")));
    ran(__func__, "SAVE ALL LOGS");
}

// The orientation has a meaning only for 3D streaming, so its list follows the box as it does in
// LoadControls.
void SettingsCommander::oncheck3DLivePressed() {
    settingsWindow->combo3DOrientation->setEnabled(settingsWindow->check3DLive->isChecked());
    ran(__func__, "3D LIVE");
}

// Copies the key and the default key of one edit into its slot of the caller's list, which must
// already have its full length. It returns false for an empty text, missing key data or an index
// outside the list, and then leaves the list untouched; only the empty text brings up a message.
bool SettingsCommander::SaveHotKey(EditHotKey* edit, int index, std::vector<settings::ShortCutParameters>& keys) {
    if (edit->text().isEmpty()) {
        messageBox(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Error")),
                   translate(QT_TRANSLATE_NOOP("GlobalCommander", "Empty hotkey")));
        return false;
    }
    const HotKeyData* data = edit->getHotKeyData();
    if (!data || index < 0 || index >= int(keys.size()))
        return false;
    settings::ShortCutParameters& key = keys[index];
    key.keyCode = data->getKeyCode();
    // The Qt modifier flags are stored as one 32-bit number: Shift (0x02000000) with Ctrl
    // (0x04000000) gives 0x06000000.
    key.modifiers = uint32_t(data->getKeyModif().toInt());
    key.defaultKeyCode = data->getDefaultKeyCode();
    key.defaultModifiers = uint32_t(data->getDefaultKeyModif().toInt());
    return true;
}
