// Filling the preferences window's controls from the settings, each time it is shown.

#include "gui/preferences/SettingsCommander.h"

#include "gui/preferences/AudioFormatRules.h"
#include "gui/preferences/SettingsWindow.h"
#include "gui/preferences/VideoFormatRules.h"

#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Slider.h"

#include "Control/DebugLog.h"
#include "settings/LanguageEntry.h"
#include "settings/QuorvinSettings.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// These numbers are stored under "effect_render_mothod" and carried as item data in the render
// method list, so changing one changes the meaning of settings already saved.
constexpr int kOpenGlRenderer = 3;
constexpr int kSoftwareRenderer = 2;
constexpr int kSimpleRenderer = 1;
// Fallback when no method is stored. It equals none of the three offered methods, so LoadControls
// finds no match and selects the first row: OpenGl where that is offered, otherwise Software.
constexpr int kDefaultRenderer = 4;

// Uses false as the fallback. Settings that need another one, such as "antilag_use" with true, are
// read through GetItemValue<bool> with their own default instead.
bool plainBool(settings::SettingsBase& section, const char* key) {
    return section.GetItemValue(key).ToBool(false);
}

int plainInt(settings::SettingsBase& section, const char* key) {
    return int(section.GetItemValue(key).ToInt(0));
}

// Takes what follows the last slash: "/home/u/sky.png" gives "sky.png", a path without a slash
// comes back whole, and one that ends in a slash gives an empty name.
QString fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

// Refills the controls from the current level's sections and the global one. It also takes the
// state that the way out depends on: isMultiQuality steers validation and saving, while
// loadedDevicePath, loadedAudioMaster and loadedChannels are the copies that dropEdits writes
// back. Because it runs at each show, the lists it fills are cleared first; without that they
// would grow by one set of entries each time.
void SettingsCommander::LoadControls() {
    DebugLog("SettingsCommander:: LoadControls");
    settings::QuorvinSettings* root = settingsRoot();
    if (!root || !settingsWindow)
        return;
    SettingsWindow& w = *settingsWindow;
    const int level = root->GetCurrentSettingsLevel();
    auto global = root->GetGlobal();
    auto general = root->GetGeneralLevel(level);
    auto h264 = root->GetH264Level(level);

    w.checkGoLiveAutomatically->setChecked(plainBool(*global, "autolive"));
    w.checkOnDemand->setChecked(plainBool(*global, "vod"));
    w.checkAutoPilot->setChecked(plainBool(*global, "autopilot"));
    w.checkChannelPage->setChecked(plainBool(*global, "autorecord"));
    w.checkIphoneStream->setChecked(plainBool(*general, "iphone_stream"));
    w.checkAntiLag->setChecked(global->GetItemValue<bool>("antilag_use", true));

    // Set before the first control that depends on it. isSettingsCorrect and SaveControls read the
    // same member later, so the fields shown as "--" here are the ones they leave out.
    isMultiQuality = settings::QuorvinSettings::IsMultiQualityLevel(level);
    w.comboDeinterlace->clear();
    w.comboDeinterlace->addItem(translate(QT_TRANSLATE_NOOP("GlobalCommander", "No")), false);
    w.comboDeinterlace->addItem(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Yes")), true);
    w.checkLockRatio->setChecked(plainBool(*global, "keep_ratio"));
    w.checkLockRatio->setEnabled(!isMultiQuality);
    w.checkAutoCrop->setChecked(plainBool(*global, "camera_auto_crop"));

    const int width = general->Widget_width();
    const int height = general->Widget_height();
    // A multi-quality level has no single size to show. The dashes are not a number, which is
    // harmless because SaveControls stores the width and height fields only for a single-quality
    // level.
    w.editOutputX->setText(isMultiQuality ? QStringLiteral("--") : QString::number(width));
    w.editOutputY->setText(isMultiQuality ? QStringLiteral("--") : QString::number(height));
    w.editOutputX->setEnabled(!isMultiQuality);
    w.editOutputY->setEnabled(!isMultiQuality);

    // SaveControls recognises the first two entries by their names as 4:3 and 16:9 and takes any
    // other text for a custom ratio, so the list has to be filled from the same aspectRatioItems.
    w.comboAspectRatio->clear();
    for (const AspectRatioItem& item : aspectRatioItems)
        w.comboAspectRatio->addItem(item.name);
    setCustomAspectRatioText(aspectRatioItems[2].ratio);
    setAspectRatio(width, height);
    w.comboAspectRatio->setEnabled(true);

    // Kept in the member even when the device sets the rate. SaveControls replaces it from the
    // editor only when that box is clear, so the stored rate survives a save made with the
    // device's rate.
    frameRate = general->Frames_per_second();
    const bool deviceRate = plainBool(*global, "device_rate");
    w.checkDeviceRate->setChecked(deviceRate);
    w.editVideoTargetFrameRate->setEnabled(!deviceRate);
    if (!deviceRate)
        SetVideoFpsText(frameRate);
    w.comboDeinterlace->setCurrentIndex(plainBool(*global, "deinterlace") ? 1 : 0);
    w.checkAllowSpiking->setChecked(global->GetItemValue<bool>("allow_skiping", false));
    w.checkShowColorCorrection->setChecked(global->GetItemValue<bool>("show_color_correction_window", false));

    // The validator judges bitrates and would not accept "--", so it is detached before the dashes
    // go in and attached again for a single-quality level. It is a member of the window and only
    // its address is handed over.
    if (isMultiQuality) {
        w.editVideoTargetBitrate->setValidator(nullptr);
        w.editVideoTargetBitrate->setText(QStringLiteral("--"));
    } else {
        w.editVideoTargetBitrate->setValidator(&w.bitrateValidator);
        w.editVideoTargetBitrate->setText(QString::number(plainInt(*h264, "video_bitrate")));
    }
    w.editVideoTargetBitrate->setEnabled(!isMultiQuality);
    w.editKeyframeInterval->setText(QString::number(plainInt(*general, "keyFramesEvery")));
    w.editKeyframeInterval->setEnabled(!isMultiQuality);
    w.checkUseLogServer->setChecked(plainBool(*global, "publish_to_test_server"));

    selectedDevicePath = global->GetItemContent("capture_device");
    UpdateVideoSourceCombo();
    // After the rebuild, which may have replaced a device that is gone: that is no edit to undo.
    loadedDevicePath = global->GetItemContent("capture_device");
    // Copy for dropEdits, which writes it back on Cancel or Close.
    loadedAudioMaster = global->GetItemContent("AudioMasterVolume");

    const int rate = plainInt(*general, "audio_samples_per_seconds");
    // Each entry carries its rate as item data, and "Auto", offered only for a multi-quality
    // level, carries 0. The list has to be complete before the index for the stored rate is
    // chosen.
    w.comboSamplingRate->clear();
    if (isMultiQuality)
        w.comboSamplingRate->addItem(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Auto")), 0);
    for (int offered : audioformat::kOfferedRates)
        w.comboSamplingRate->addItem(QString::number(offered), offered);
    SetAudioSampleRateComboIndex(rate);

    const int channels = general->Audio_num_channels();
    w.comboAudioChannels->clear();
    w.comboAudioChannels->addItem(stereoText);
    w.comboAudioChannels->addItem(monoText);
    // Row 0 is stereo and row 1 is mono; a stored count other than 2 is shown as mono.
    // loadedChannels keeps the count as it was read, not as it is shown.
    w.comboAudioChannels->setCurrentIndex(channels == 2 ? 0 : 1);
    loadedChannels = channels;
    LoadAudioBitrate(rate, channels);
    w.comboAudioTargetBitrate->setEnabled(!isMultiQuality);
    w.comboAudioChannels->setEnabled(true);

    w.sliderCameraAudio->setValue(int(global->GetItemValue("AudioVolCam").ToUInt(0)));
    w.sliderScreenAudio->setValue(int(global->GetItemValue("AudioVolScreen").ToUInt(0)));
    w.checkCameraAudio->setChecked(plainBool(*global, "AudioMuteCam"));
    w.checkScreenAudio->setChecked(plainBool(*global, "AudioMuteScreen"));
    w.checkAutoMix->setChecked(global->GetItemValue<bool>("AudioAutoMix", true));
    w.checkAudioMaster->setChecked(plainBool(*global, "AudioMasterVolume"));
    w.checkShowMouse->setChecked(plainBool(*global, "g_recordcursor"));
    w.checkShowPreview->setChecked(plainBool(*global, "display_prewiev_result"));
    w.checkShowPreviewInWin->setChecked(plainBool(*global, "display_prewiev_in_win_result"));
    w.checkHighlightMouse->setChecked(plainBool(*global, "g_highlightcursor"));
    w.editHighlightMouse->setText(QString::number(plainInt(*global, "g_highlightsize")));
    w.editRestartStreamInterval->setText(QString::number(plainInt(*global, "restart_stream_interval")));
    w.checkMinimizeWindow->setChecked(plainBool(*global, "minimizeOnStart"));
    w.checkSaveVideoToFile->setChecked(global->GetItemValue<bool>("savetofile", true));
    w.checkRecordOnlyHighest->setChecked(global->GetItemValue<bool>("record_only_highest", false));
    w.checkQualitySuggestion->setChecked(plainBool(*global, "neverresolutionscreen"));
    w.checkStartCapture2ndMonitor->setChecked(plainBool(*global, "start_capture_2nd_mon"));
    // With a single monitor the box is greyed but keeps its stored tick, so a save on such a
    // machine does not lose the choice.
    w.checkStartCapture2ndMonitor->setEnabled(m_monitorCount() > 1);
    w.checkRestartStream->setChecked(plainBool(*global, "restart_stream"));

    const std::string background = global->EffectBackGroundImagePath();
    // The label shows only the file name, while backgroundImagePath holds the full path, and that
    // is what SaveControls stores. An empty path stands for the default background.
    w.labelBackground->setText(background.empty() ? translate(QT_TRANSLATE_NOOP("GlobalCommander", "default"))
                                                  : fileNameOf(background));
    backgroundImagePath = background;

    const bool languageSelection = global->GetItemValue<bool>("language_selection", false);
    w.checkLanguage->setChecked(languageSelection);
    w.comboLanguage->setEnabled(languageSelection);
    const int language = settings::LanguageNumberById(QString::fromStdString(global->LanguageId()));
    // An id that leads to a number outside the language list selects the first entry, so the list
    // is not left without a selection.
    w.comboLanguage->setCurrentIndex(language >= 0 && language < settings::g_language_list_size ? language : 0);

    w.comboEffectRenderMethod->clear();
    int selected = -1;
    // Adds one method and remembers its row if it is the stored one. Row and method number differ:
    // a stored 2 is row 1 when OpenGl is offered and row 0 when it is not.
    const auto renderer = [&](const char* name, int method) {
        w.comboEffectRenderMethod->addItem(tr(name), method);
        if (global->GetItemValue<int>("effect_render_mothod", kDefaultRenderer) == method)
            selected = w.comboEffectRenderMethod->count() - 1;
    };
    // After a recorded OpenGL crash the entry is left out altogether. A stored 3 then matches
    // nothing and the first row, Software, is selected.
    if (!global->GetItemValue<bool>("opengl_crash_fail", false))
        renderer(QT_TRANSLATE_NOOP("SettingsCommander", "OpenGl"), kOpenGlRenderer);
    renderer(QT_TRANSLATE_NOOP("SettingsCommander", "Software"), kSoftwareRenderer);
    renderer(QT_TRANSLATE_NOOP("SettingsCommander", "Simple"), kSimpleRenderer);
    w.comboEffectRenderMethod->setCurrentIndex(selected > -1 ? selected : 0);

    const std::vector<settings::ShortCutParameters> keys = global->Shortcuts();
    // The stored list may be shorter than the number of edits; those beyond its end keep the data
    // they already have.
    for (const auto& [edit, index] : hotKeyEdits()) {
        if (index < int(keys.size()))
            edit->setHotKeyData(keys[index]);
    }
    markRefusedHotKeys();

    const bool live3d = global->GetItemValue<bool>("enable_3d_streaming", false);
    w.check3DLive->setChecked(live3d);
    w.combo3DOrientation->setEnabled(live3d);
    // Looked up by item data, because the stored number is an orientation and not a row. If no
    // entry carries it, findData gives -1 and the combo shows no selection.
    w.combo3DOrientation->setCurrentIndex(
        w.combo3DOrientation->findData(global->GetItemValue<int>("orientation_3d", 1), Qt::UserRole, Qt::MatchExactly));
}

// Asks for the hot key controller through a command and reads the answer from that same command,
// so it has to be handled before sendToRoot returns. Without a controller no key counts as
// refused.
void SettingsCommander::markRefusedHotKeys() {
    GetHotKeysControllerCmd ask;
    sendToRoot(ask);
    for (const auto& [edit, index] : hotKeyEdits()) {
        const bool refused = ask.controller && ask.controller->isRefused(unsigned(index));
        // The empty tool tip matters as well: it removes the mark of an earlier show once the key
        // is no longer refused.
        edit->setToolTip(refused
                             ? translate(QT_TRANSLATE_NOOP("GlobalCommander", "In use by another program"))
                             : QString());
        if (refused)
            DebugLog("SettingsCommander: the hot key %d is in use by another program", index);
    }
}
