// The video page: the capture device list, the output size and its aspect, the frame rate, the
// bitrate and the key-frame interval, and the buttons that open the device's dialogs.

#include "gui/preferences/SettingsCommander.h"

#include "gui/preferences/SettingsWindow.h"
#include "gui/preferences/VideoFormatRules.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"

#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "capture/CaptureManager.h"
#include "settings/QuorvinSettings.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace {

// Limits for the values typed on this page. The edit handlers below pass them to
// videoformat::limitTo, and the upper limits of the output size come from videoformat.
constexpr int kMinBitrate = 32;
constexpr int kMaxBitrate = 10000;
constexpr int kMaxKeyFrames = 300;
constexpr double kMinFps = 2.0;
constexpr double kMaxFps = 60.0;

// Certified devices first, then by name in byte order (a prefix before the longer name).
bool deviceLess(const CaptureDeviceInfo& a, const CaptureDeviceInfo& b) {
    // A certified "Zoom" sorts before an uncertified "Alpha", because the name counts only when
    // both flags agree. Two equal entries compare false both ways, as the sort requires.
    if (a.certified != b.certified)
        return a.certified;
    return a.name < b.name;
}

// Empty text, text that is not a whole number and a number too large for int all read as 0, so
// callers see one value for all bad input.
int intOf(const QLineEdit* edit) {
    return edit->text().toInt();
}

} // namespace

void SettingsCommander::UpdateVideoSourceCombo() {
    // Without services or a manager the list stays empty, and the code below then falls back to
    // the "No Camera" entry.
    captureDevices.clear();
    if (RootServices* services = RootServices::of(this)) {
        if (std::shared_ptr<CaptureManager> manager = services->captureManager())
            manager->GetDeviceList(captureDevices);
    }
    // The stable sort keeps the manager's order for devices with equal name and flag, so two
    // identical cameras do not swap numbers by chance.
    std::stable_sort(captureDevices.begin(), captureDevices.end(), deviceLess);
    QComboBox* combo = settingsWindow->comboVideoSource;
    combo->clear();
    int selected = -1;
    // The combo row and the index in captureDevices must stay equal, since the activation handler
    // uses the row to look up the device. The number in front tells devices of the same name
    // apart, and the first matching path wins.
    for (size_t i = 0; i < captureDevices.size(); ++i) {
        combo->addItem(QString::number(i + 1) + QStringLiteral(". ") + QString::fromStdString(captureDevices[i].name));
        if (selected < 0 && captureDevices[i].devicePath == selectedDevicePath)
            selected = int(i);
    }
    combo->addItem(translate(QT_TRANSLATE_NOOP("GlobalCommander", "No Camera")));
    // "No Camera" sits right behind the devices: with three devices in rows 0 to 2 it is row 3.
    // The other handlers compare against this index, so it has to be renewed with each refill.
    noCameraIndex = int(captureDevices.size());
    if (captureDevices.empty() || selectedDevicePath == "none") {
        selected = noCameraIndex;
    } else if (selected < 0) {
        DebugLog("SettingsCommander: the stored device \"%s\" is gone; \"%s\" takes its place",
                 selectedDevicePath, captureDevices[0].devicePath);
        selected = 0;
    }
    combo->setCurrentIndex(selected);
    // Setting the index from code does not emit Qt's activated signal, so the handler is called by
    // hand to bring the buttons, the tooltip and the stored choice in line.
    oncomboVideoSourceActivated(selected);
}

void SettingsCommander::oncomboVideoSourceActivated(int index) {
    ran(__func__, "VIDEO SOURCE");
    SettingsWindow& w = *settingsWindow;
    if (index == noCameraIndex) {
        selectedDevicePath = "none";
        for (QWidget* control : std::initializer_list<QWidget*>{w.btnVideoCropping, w.btnVideoSettings, w.btnVideoInputs,
                                                                 w.comboDeinterlace, w.btnCopySource})
            control->setEnabled(false);
    } else if (index >= 0 && index < int(captureDevices.size())) {
        const CaptureDeviceInfo& device = captureDevices[index];
        selectedDevicePath = device.devicePath;
        // Inputs and Settings exclude each other: a capture card gets the first, any other device
        // the second.
        w.btnVideoInputs->setEnabled(device.isCaptureCard);
        w.btnVideoSettings->setEnabled(!device.isCaptureCard);
        w.btnVideoCropping->setEnabled(true);
        w.comboDeinterlace->setEnabled(device.reserved);
        // Copying the source size would break a locked ratio, so the button needs the lock to be
        // off. oncheckLockRatioPressed applies the same rule when the lock changes.
        w.btnCopySource->setEnabled(!w.checkLockRatio->isChecked());
        // The result is ignored: the warning informs the user but does not undo the choice.
        HDCameraWarning(device);
    }
    w.comboVideoSource->setToolTip(w.comboVideoSource->itemText(index));
    SyncDeviceSettings();

    storeDeviceChoice(selectedDevicePath);
}

void SettingsCommander::storeDeviceChoice(const std::string& devicePath) {
    settings::QuorvinSettings* root = settingsRoot();
    if (!root)
        return;
    auto global = root->GetGlobal();
    // An unchanged path ends here, so refilling the list with the same device selected does not
    // announce a device change.
    if (global->GetItemContent("capture_device") == devicePath)
        return;
    // The setting is written before the command goes out, so whoever handles the command can
    // already read the new path.
    global->SetItemContent("capture_device", devicePath);
    SelectedDeviceChangedCmd changed;
    sendToRoot(changed);
}

bool SettingsCommander::HDCameraWarning(const CaptureDeviceInfo& device) {
    if (device.type != CaptureDeviceInfo::HDCAM_TYPE)
        return false;
    messageBox(
        translate(QT_TRANSLATE_NOOP("GlobalCommander", "Warning")),
        translate(QT_TRANSLATE_NOOP(
            "GlobalCommander",
            "Ostrivane does not support||HD mode for DV cameras.||Please change your DV camera to SD.")));
    return true;
}

void SettingsCommander::SyncDeviceSettings() {
    if (!settingsWindow->checkDeviceRate->isChecked())
        return;
    // The command carries the answer back in its own fields. A time scale of 30000 with a frame
    // duration of 1001 gives about 29.97; a duration of 0 would divide by zero, so 30 is shown
    // instead.
    GetSettingDeviceFpsCmd fps;
    sendToRoot(fps);
    SetVideoFpsText(fps.frameDuration != 0 ? double(fps.timeScale) / double(fps.frameDuration) : 30.0);
}

// Changes the shown text only. frameRate keeps the last rate typed by the user, which
// oncheckDeviceRatePressed needs later.
void SettingsCommander::SetVideoFpsText(double fps) {
    settingsWindow->editVideoTargetFrameRate->lineEdit()->setText(videoformat::videoFpsText(fps));
}

void SettingsCommander::oncheckDeviceRatePressed() {
    SettingsWindow& w = *settingsWindow;
    if (w.checkDeviceRate->isChecked()) {
        SyncDeviceSettings();
        w.editVideoTargetFrameRate->setEnabled(false);
    } else {
        w.editVideoTargetFrameRate->setEnabled(true);
        // Brings back the user's own rate: with 25 typed and a device running at 30, ticking the
        // box shows 30 and clearing it shows 25 again.
        SetVideoFpsText(frameRate);
    }
    ran(__func__, "DEVICE RATE");
}

void SettingsCommander::oneditVideoTargetFrameRateEdited() {
    QLineEdit* editor = settingsWindow->editVideoTargetFrameRate->lineEdit();
    bool changed = false;
    frameRate = videoformat::limitTo(editor->text().toDouble(), kMinFps, kMaxFps, changed);
    SetVideoFpsText(frameRate);
    if (changed)
        editor->selectAll();
    ran(__func__, "FRAME RATE");
}

void SettingsCommander::oneditOutputXEdited() {
    if (limitTypedSide(settingsWindow->editOutputX, videoformat::kMaxWidth))
        setAspectRatioOfHeight();
    ran(__func__, "OUTPUT X edit");
}

void SettingsCommander::oneditOutputYEdited() {
    if (limitTypedSide(settingsWindow->editOutputY, videoformat::kMaxHeight))
        setAspectRatioOfWidth();
    ran(__func__, "OUTPUT Y edit");
}

// The result does not say whether the value was limited. It tells the caller whether the other
// side should be adapted, which is false on a multi-quality level or without settings.
bool SettingsCommander::limitTypedSide(QLineEdit* edit, int max) {
    bool select = false;
    const int typed = intOf(edit);
    const int limited = videoformat::limitTypedSide(typed, max, select);
    if (limited != typed)
        edit->setText(QString::number(limited));
    // This must follow setText, which drops any selection.
    if (select)
        edit->selectAll();
    // The level is asked afresh: on a multi-quality level the other side stays as it is.
    settings::QuorvinSettings* root = settingsRoot();
    return root && !settings::QuorvinSettings::IsMultiQualityLevel(root->GetCurrentSettingsLevel());
}

void SettingsCommander::setAspectRatioOfHeight() {
    SettingsWindow& w = *settingsWindow;
    const int width = intOf(w.editOutputX);
    // With the ratio unlocked the typed sides define the aspect; with it locked the aspect defines
    // the other side.
    if (!w.checkLockRatio->isChecked()) {
        setAspectRatio(width, intOf(w.editOutputY));
        return;
    }
    const QSize size = videoformat::heightFollowsWidth(width, aspectRatio,
                                                       w.comboAspectRatio->currentText() == aspectRatioItems[1].name);
    // The rule may return a different width as well, so the typed side is rewritten when it no
    // longer matches.
    if (size.width() != width)
        w.editOutputX->setText(QString::number(size.width()));
    w.editOutputY->setText(QString::number(size.height()));
}

void SettingsCommander::setAspectRatioOfWidth() {
    SettingsWindow& w = *settingsWindow;
    const int height = intOf(w.editOutputY);
    if (!w.checkLockRatio->isChecked()) {
        setAspectRatio(intOf(w.editOutputX), height);
        return;
    }
    const QSize size = videoformat::widthFollowsHeight(height, aspectRatio,
                                                       w.comboAspectRatio->currentText() == aspectRatioItems[1].name);
    if (size.height() != height)
        w.editOutputY->setText(QString::number(size.height()));
    w.editOutputX->setText(QString::number(size.width()));
}

void SettingsCommander::setAspectRatio(int width, int height) {
    const videoformat::AspectFit fit = videoformat::fitAspect(width, height);
    aspectRatio = fit.ratio;
    if (fit.id == videoformat::AspectCustom)
        setCustomAspectRatioText(fit.ratio);
    // The fit ids count from one and the combo rows from zero, hence the minus one. A custom ratio
    // has its row text renewed first.
    settingsWindow->comboAspectRatio->setCurrentIndex(int(fit.id) - 1);
}

void SettingsCommander::setCustomAspectRatioText(double ratio) {
    // Remembered so that picking the custom row later restores this ratio.
    customAspectRatio = ratio;
    settingsWindow->comboAspectRatio->setItemText(
        2, videoformat::customAspectText(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Custom")), ratio));
}

void SettingsCommander::oncomboAspectRatioActivated(int) {
    SettingsWindow& w = *settingsWindow;
    const QString choice = w.comboAspectRatio->currentText();
    const bool fourThree = choice == aspectRatioItems[0].name;
    aspectRatio = fourThree                            ? videoformat::kRatio4x3
                  : choice == aspectRatioItems[1].name ? videoformat::kRatio16x9
                                                       : customAspectRatio;
    // The width is kept and the height follows it. On multi-quality the size stays untouched and
    // only aspectRatio changes.
    if (!isMultiQuality)
        w.editOutputY->setText(
            QString::number(videoformat::heightForPickedAspect(intOf(w.editOutputX), aspectRatio, fourThree)));
    ran(__func__, "ASPECT RATIO");
}

void SettingsCommander::oncheckLockRatioPressed() {
    SettingsWindow& w = *settingsWindow;
    w.btnCopySource->setEnabled(w.comboVideoSource->currentIndex() != noCameraIndex &&
                                !w.checkLockRatio->isChecked());
    ran(__func__, "LOCK RATIO");
}

void SettingsCommander::onbtnCopySourceClicked(bool) {
    ran(__func__, "COPY SOURCE");
    GetSettingDeviceResolutionCmd resolution;
    sendToRoot(resolution);
    if (resolution.width == 0 || resolution.height == 0) {
        messageBox(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Error opening camera")),
                   translate(QT_TRANSLATE_NOOP("GlobalCommander",
                                               "Your camera might be locked||by another program.")));
        return;
    }
    SettingsWindow& w = *settingsWindow;
    // Each side is cut on its own. The explicit long lets std::min compare operands of different
    // integer types.
    w.editOutputX->setText(QString::number(std::min<long>(resolution.width, videoformat::kMaxWidth)));
    w.editOutputY->setText(QString::number(std::min<long>(resolution.height, videoformat::kMaxHeight)));
    // Takes the same path as a typed height. As the button is enabled only while the ratio is
    // unlocked, this derives the aspect from the copied size and leaves both sides alone.
    oneditOutputYEdited();
}

void SettingsCommander::oneditVideoTargetBitrateEdited() {
    QLineEdit* edit = settingsWindow->editVideoTargetBitrate;
    if (!edit->isEnabled())
        return;
    bool changed = false;
    edit->setText(QString::number(videoformat::limitTo(intOf(edit), kMinBitrate, kMaxBitrate, changed)));
    if (changed)
        edit->selectAll();
    ran(__func__, "VIDEO TARGET BITRATE");
}

void SettingsCommander::oneditKeyframeIntervalEdited() {
    QLineEdit* edit = settingsWindow->editKeyframeInterval;
    const int frames = intOf(edit);
    bool changed = false;
    edit->setText(QString::number(videoformat::limitTo(frames, 1, kMaxKeyFrames, changed)));
    // Zero, negative or unreadable input selects the replacement so that the next key overwrites
    // it; a value above the maximum is replaced without selection.
    if (frames <= 0)
        edit->selectAll();
    ran(__func__, "KEYFRAME INTERVAL");
}

void SettingsCommander::onbtnVideoCroppingClicked(bool) {
    ran(__func__, "VIDEO CROPPING");
    SettingsWindow& w = *settingsWindow;
    if (w.comboVideoSource->currentIndex() == noCameraIndex)
        return;
    CroppingBoxCmd crop;
    crop.parent = settingsWindow;
    const QString choice = w.comboAspectRatio->currentText();
    if (choice == aspectRatioItems[0].name) {
        crop.aspectWidth = 4;
        crop.aspectHeight = 3;
    } else if (choice == aspectRatioItems[1].name) {
        crop.aspectWidth = 16;
        crop.aspectHeight = 9;
    } else {
        // A custom aspect is passed as the plain output size, unreduced: 1000 by 500 goes out as
        // 1000:500.
        crop.aspectWidth = intOf(w.editOutputX);
        crop.aspectHeight = intOf(w.editOutputY);
    }
    sendToRoot(crop);
}

void SettingsCommander::onbtnVideoSettingsClicked(bool) {
    ran(__func__, "VIDEO SETTINGS");
    ShowDeviceConfigCmd show;
    sendToRoot(show);
    // The dialog may have changed the device's frame rate, so the shown rate is read again once it
    // was accepted.
    if (show.accepted)
        SyncDeviceSettings();
}

void SettingsCommander::onbtnVideoInputsClicked(bool) {
    ran(__func__, "VIDEO INPUTS");
    ShowDeviceConfigCmd show;
    sendToRoot(show);
    if (show.accepted)
        SyncDeviceSettings();
}

void SettingsCommander::onfocusOutEventYOccured() {}

void SettingsCommander::oncheckVBRPressed() { ran(__func__, "VBR"); }
