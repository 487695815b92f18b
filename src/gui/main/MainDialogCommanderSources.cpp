/*
 * Fills the video source list, keeps the chosen device in step with the settings and handles the
 * buttons that choose what is captured. The combo's rows, videoDevices and noCameraRow are set in
 * one go, so a device's row is also its index in videoDevices until the next fill.
 * m_devicePathToSelect carries the choice from one fill to the next, and storeSelectedDevice()
 * copies it to the settings and announces a change. Both a refill and a pick by the user pass
 * through UpdateVideoSourceComboButton(), which adapts the window to the device.
 */
#include "gui/main/MainDialogCommander.h"

#include "gui/main/MainWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/StyledComboBox.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/RootServices.h"
#include "capture/CaptureManager.h"
#include "settings/QuorvinSettings.h"
#include "settings/XmlValue.h"

#include <algorithm>

namespace {

// Takes the place of a device path in m_devicePathToSelect and "capture_device" when no camera is
// chosen.
constexpr const char* kNoDevice = "none";
constexpr int kCardListWidth = 214;
constexpr int kCameraListWidth = 329;

// Certified devices first; within each group by the bytes of the names, a prefix first.
bool CaptureDeviceInfoLess(const CaptureDeviceInfo& a, const CaptureDeviceInfo& b) {
    if (a.certified != b.certified)
        return a.certified;
    return a.name < b.name;
}

} // namespace

void MainDialogCommander::UpdateVideoSourceCombo() {
    if (!m_mainWindow || !m_mainWindow->comboVideoSource)
        return;
    assertOnGuiThread("MainDialogCommander::UpdateVideoSourceCombo");
    // Cleared first, so without a capture manager the list is empty and is handled below as no
    // camera, instead of showing the devices of the last fill.
    videoDevices.clear();
    RootServices* root = RootServices::of(this);
    if (const std::shared_ptr<CaptureManager> manager = root ? root->captureManager() : nullptr)
        manager->GetDeviceList(videoDevices);
    // Sorting has to come before the rows are added, because the row is later used as an index.
    // Devices equal in certification and name keep the order in which the manager listed them.
    std::stable_sort(videoDevices.begin(), videoDevices.end(), CaptureDeviceInfoLess);

    ComboBox& combo = *m_mainWindow->comboVideoSource;
    combo.clear();
    int selected = -1;
    const CaptureDeviceInfo* chosen = nullptr;
    for (size_t i = 0; i < videoDevices.size(); ++i) {
        const CaptureDeviceInfo& device = videoDevices[i];
        const QString text =
            QString::number(i + 1) + QStringLiteral(". ") + QString::fromStdString(device.name);
        if (device.certified)
            combo.addItem(text, m_certifiedIcon, QString());
        else
            combo.addItem(text, QString());
        // chosen points into videoDevices, so the vector must not change before the last use of
        // chosen below.
        if (device.devicePath == m_devicePathToSelect) {
            selected = int(i);
            chosen = &device;
        }
    }
    combo.addItem(translate(QT_TRANSLATE_NOOP("GlobalCommander", "No Camera")), QString());
    // The row after the last device: three devices take rows 0 to 2 and this is 3. Without devices
    // it is 0.
    noCameraRow = int(videoDevices.size());

    QString toolTip;
    // An empty list forces the choice of no camera even if a device path was remembered.
    if (videoDevices.empty() || m_devicePathToSelect == kNoDevice) {
        selected = noCameraRow;
        m_devicePathToSelect = kNoDevice;
        chosen = nullptr;
        toolTip = translate(QT_TRANSLATE_NOOP("GlobalCommander", "No Camera"));
    } else {
        // The remembered path is not in the list, so the first row is taken, which the sort makes
        // a certified device if there is one. The path is updated too, so that
        // storeSelectedDevice() stores what is shown.
        if (!chosen) {
            selected = 0;
            chosen = &videoDevices.front();
            m_devicePathToSelect = chosen->devicePath;
        }
        toolTip = QString::fromStdString(chosen->name);
    }
    combo.setCurrentRow(selected);
    combo.setToolTip(toolTip);
    // For no camera chosen is null, which makes both flags false.
    UpdateVideoSourceComboButton(chosen && chosen->certified, chosen && chosen->isCaptureCard);
    deviceListChanged = false;
    storeSelectedDevice();
}

// Uses m_mainWindow and its combo without testing them, so callers test the window first. Each
// call loads the promotion page again, even if the same device is picked twice.
void MainDialogCommander::UpdateVideoSourceComboButton(bool certified, bool card) {
    loadWebViewAd(certified);
    ComboBox& combo = *m_mainWindow->comboVideoSource;
    combo.button()->setRightIcon(certified ? m_certifiedIcon : QIcon());
    combo.m_listWidth = card ? kCardListWidth : kCameraListWidth;
    // The closed combo takes the same width as its list: 214 for a capture card, 329 otherwise.
    combo.resize(combo.m_listWidth, combo.height());
    combo.repaint();
    combo.correctListViewImage();
    m_mainWindow->showInputSource(card);
}

void MainDialogCommander::storeSelectedDevice() {
    settings::QuorvinSettings* store = settingsStore();
    if (!store)
        return;
    auto global = store->GetGlobal();
    // An unchanged choice ends here, so a refill that finds the same device runs no command.
    if (global->GetItemContent("capture_device") == m_devicePathToSelect)
        return;
    global->SetItemContent("capture_device", m_devicePathToSelect);
    // The command is given no device, so the setting is written before it runs and a handler can
    // read the new path there.
    SelectedDeviceChangedCmd changed;
    runAtTop(changed);
}

void MainDialogCommander::oncomboVideoSourceOccured() {
    assertOnGuiThread("MainDialogCommander::oncomboVideoSourceOccured");
    DebugLog("Combo video source selected");
    if (!m_mainWindow)
        return;
    const int row = m_mainWindow->comboVideoSource->currentRow();
    // Tested before the device range because noCameraRow lies just past it. A row outside both
    // leaves the remembered path as it was.
    if (row == noCameraRow) {
        m_devicePathToSelect = kNoDevice;
        UpdateVideoSourceComboButton(false, false);
    } else if (row >= 0 && size_t(row) < videoDevices.size()) {
        const CaptureDeviceInfo& device = videoDevices[size_t(row)];
        m_devicePathToSelect = device.devicePath;
        UpdateVideoSourceComboButton(device.certified, device.isCaptureCard);
        HDCameraWarning();
    }
    storeSelectedDevice();
}

void MainDialogCommander::onbtnInputSourcesClicked(bool) {
    assertOnGuiThread("MainDialogCommander::onbtnInputSourcesClicked");
    if (!m_mainWindow)
        return;
    // The window is tested before the tray menu is turned off, so a call that gets this far also
    // reaches the line that turns it on again.
    m_mainWindow->enableTrayIconMenu(false, false);
    ShowDeviceConfigCmd config;
    // Preset to false, so a command that no handler answers counts as not accepted.
    config.accepted = false;
    runAtTop(config);
    if (config.accepted) {
        if (settings::QuorvinSettings* store = settingsStore())
            store->GetGlobal()->SetItemContent("device_rate", "true");
    }
    m_mainWindow->enableTrayIconMenu(true, false);
}

void MainDialogCommander::onbtnScreenClicked(bool) {
    assertOnGuiThread("MainDialogCommander::onbtnScreenClicked");
    DebugLog("Button screen pressed");
    // Both commands run even without a settings store; only the stored "capture_game" item depends
    // on it.
    DisableGameModeCmd game;
    runAtTop(game);
    StartRepaintTimerCmd repaint;
    runAtTop(repaint);
    if (settings::QuorvinSettings* store = settingsStore()) {
        store->GetGlobal()->SetItemContent("capture_game", "false");
        store->Save();
    }
}

void MainDialogCommander::onbtnCameraClicked(bool checked) {
    assertOnGuiThread("MainDialogCommander::onbtnCameraClicked");
    DebugLog("Button camera pressed");
    if (settings::QuorvinSettings* store = settingsStore())
        store->GetGlobal()->SetItemContent("capture_webcam", checked ? "true" : "false");
}

void MainDialogCommander::onbtnGameClicked(bool) {
    assertOnGuiThread("MainDialogCommander::onbtnGameClicked");
    settings::QuorvinSettings* store = settingsStore();
    if (!m_mainWindow || !store || store->GetCurrentSettingsLevel() == settings::LEVEL_CUSTOM)
        return;
    QComboBox& quality = *m_mainWindow->comboQuality;
    for (int row = 0; row < quality.count(); ++row) {
        if (quality.itemData(row).toInt() == settings::LEVEL_GAME) {
            quality.setCurrentIndex(row);
            oncomboQualityActivated(row);
            return;
        }
    }
}
