// Leaving the preferences window: Save validates, writes every control, moves a changed preset
// into the custom level and applies the video values; Cancel and Close drop the edits.

#include "gui/preferences/SettingsCommander.h"

#include "gui/preferences/AudioFormatRules.h"
#include "gui/preferences/SettingsWindow.h"
#include "gui/preferences/VideoFormatRules.h"

#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/HotKeyData.h"
#include "gui/widgets/Slider.h"

#include "Control/BroadcastState.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "platform/desktop/HotKeyCodes.h"
#include "settings/LanguageEntry.h"
#include "settings/QuorvinSettings.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

constexpr int kMainWindow = 0x04;
// Key code of an edit without a key; the duplicate check skips it.
constexpr int kNoKey = -1;
// The fixed debug keys of the main window, Shift+Ctrl+Alt+D and Shift+Ctrl+Alt+I (X keysyms).
constexpr uint32_t kDebugKeysyms[] = {0x0064, 0x0069};
constexpr Qt::KeyboardModifiers kDebugModifiers{Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier};

void storeBool(settings::SettingsBase& section, const char* key, bool value) {
    section.SetItemValue(key, settings::XmlValue(value));
}

void storeInt(settings::SettingsBase& section, const char* key, int value) {
    section.SetItemValue(key, settings::XmlValue(value));
}

// Both bounds belong to the range. ok is needed because toInt also gives 0 for text that is no
// number. With 32 to 10000, "32" passes, while "31", "32k" and "" fail.
bool readInt(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= low && value <= high;
}

// Relies on the order of the state constants: whatever lies between BROADCAST_STARTING and
// BROADCAST_RECONNECT_PENDING counts as running. A new state has to be placed inside or outside
// that span accordingly.
bool broadcastRuns(int state) {
    return state >= BROADCAST_STARTING && state <= BROADCAST_RECONNECT_PENDING;
}

} // namespace

// Collects one line for each failed check instead of stopping at the first, so that the user sees
// everything to correct in one box. It only reads the controls; message is empty when the result
// is true.
bool SettingsCommander::isSettingsCorrect(QString& message) {
    SettingsWindow& w = *settingsWindow;
    message.clear();
    bool result = true;
    const auto fail = [&](const QString& line) {
        message += line + QStringLiteral("\r\n");
        result = false;
    };
    // With the device's rate the editor shows what the device delivers, which is not saved.
    if (!w.checkDeviceRate->isChecked()) {
        bool ok = false;
        const double fps = w.editVideoTargetFrameRate->lineEdit()->text().toDouble(&ok);
        if (!ok || fps < 2.0 || fps > 60.0)
            fail(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Target frame rate should be in range %1-%2"))
                     .arg(2)
                     .arg(60));
    }
    // The fields below show "--" or are disabled for a multi-quality level and are not saved, so
    // checking them would refuse each such save.
    if (isMultiQuality)
        return result;
    if (!readInt(w.editVideoTargetBitrate->text(), 32, 10000))
        fail(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Bitrate should be in range %1-%2"))
                 .arg(32)
                 .arg(10000));
    if (!readInt(w.editKeyframeInterval->text(), 1, 300))
        fail(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Keyframe interval should be in range %1-%2"))
                 .arg(1)
                 .arg(300));
    // Width and height share one condition, so a size that is wrong on both sides still gives a
    // single line.
    if (!readInt(w.editOutputX->text(), 64, videoformat::kMaxWidth) ||
        !readInt(w.editOutputY->text(), 64, videoformat::kMaxHeight))
        fail(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Resolution should be in range %1x%2 - %3x%4"))
                 .arg(64)
                 .arg(64)
                 .arg(1600)
                 .arg(1200));
    return result;
}

// Compares each hot key with those seen before it. The list starts with the main window's two
// debug keys, so an edit that uses one of them is refused just like a real duplicate.
bool SettingsCommander::isHKSettingsCorrect(QString& message) {
    message.clear();
    std::vector<std::pair<int, Qt::KeyboardModifiers>> taken;
    // The debug keys are given as keysyms and turned into the key codes the edits use; otherwise
    // the comparison below would mix two numberings.
    for (uint32_t keysym : kDebugKeysyms)
        taken.emplace_back(hotkeycodes::codeFromKeysym(keysym), kDebugModifiers);
    for (const auto& [edit, index] : hotKeyEdits()) {
        const HotKeyData* data = edit->getHotKeyData();
        // Edits without a key are passed over; otherwise two of them would count as duplicates of
        // each other.
        if (!data || data->getKeyCode() == kNoKey)
            continue;
        const std::pair<int, Qt::KeyboardModifiers> key{data->getKeyCode(), data->getKeyModif()};
        for (const auto& other : taken) {
            // Code and modifiers both have to match: Ctrl+A and Ctrl+Shift+A may stand side by
            // side.
            if (other == key) {
                message = translate(QT_TRANSLATE_NOOP("GlobalCommander", "Hotkeys is duplicate"));
                return false;
            }
        }
        taken.push_back(key);
    }
    return true;
}

// Runs in a fixed order: check the input, write the controls, move a changed preset to the custom
// level, ask which video values are possible, apply or postpone them, write those values back and
// save. It returns false when the save is refused, and onbtnSaveClicked then keeps the window
// open.
bool SettingsCommander::SaveControls() {
    settings::QuorvinSettings* root = settingsRoot();
    if (!root || !settingsWindow)
        return false;
    SettingsWindow& w = *settingsWindow;

    // Everything is checked before anything is written: a refused save leaves the settings as
    // they were, in memory and on disk.
    QString message;
    if (!isSettingsCorrect(message)) {
        messageBox(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Warning")), message);
        return false;
    }
    // SaveHotKey makes the same test, but only after most settings have been written. Here it
    // comes early enough to refuse the save with nothing changed.
    for (const auto& [edit, index] : hotKeyEdits()) {
        if (edit->text().isEmpty()) {
            messageBox(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Error")),
                       translate(QT_TRANSLATE_NOOP("GlobalCommander", "Empty hotkey")));
            return false;
        }
    }
    if (!isHKSettingsCorrect(message)) {
        messageBox(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Warning")), message);
        return false;
    }
    // What the editor shows is what is stored, also when it was picked from the list.
    if (!w.checkDeviceRate->isChecked())
        frameRate = w.editVideoTargetFrameRate->lineEdit()->text().toDouble();

    int level = root->GetCurrentSettingsLevel();
    auto global = root->GetGlobal();
    auto general = root->GetGeneralLevel(level);
    auto h264 = root->GetH264Level(level);

    storeBool(*global, "autolive", w.checkGoLiveAutomatically->isChecked());
    storeBool(*global, "vod", w.checkOnDemand->isChecked());
    storeBool(*global, "autopilot", w.checkAutoPilot->isChecked());
    storeBool(*global, "channelpage", false);
    // The channel page box is kept under "autorecord", the key LoadControls fills it from.
    storeBool(*global, "autorecord", w.checkChannelPage->isChecked());
    general->iPhoneStream(w.checkIphoneStream->isChecked());
    storeBool(*global, "antilag_use", w.checkAntiLag->isChecked());

    global->DeviceRate(w.checkDeviceRate->isChecked());
    storeBool(*global, "camera_auto_crop", w.checkAutoCrop->isChecked());
    storeBool(*global, "allow_skiping", w.checkAllowSpiking->isChecked());

    // Matched by name against the entries LoadControls put into the list; any text other than the
    // first two names is a custom ratio.
    const QString aspect = w.comboAspectRatio->currentText();
    const videoformat::AspectId aspectId = aspect == aspectRatioItems[0].name   ? videoformat::Aspect4x3
                                           : aspect == aspectRatioItems[1].name ? videoformat::Aspect16x9
                                                                                : videoformat::AspectCustom;
    const int width = w.editOutputX->text().toInt();
    const int height = w.editOutputY->text().toInt();
    // Of the video fields only the frame rate is common to the profiles of a multi-quality level,
    // so it is written to each of them. Size, bitrate and keyframe interval show no usable value
    // there and are left as stored.
    if (isMultiQuality) {
        for (settings::SettingsLevelType profile : root->GetMultiQualityProfiles(level))
            root->GetGeneralLevel(profile)->Frames_per_second(frameRate);
    } else {
        // Has to come before the width is written. With 640 stored and 800 typed the level is
        // marked as customized; one line later the stored width would already be 800 and the two
        // would never differ. A custom ratio marks the level in any case.
        if (aspectId == videoformat::AspectCustom || width != general->Widget_width())
            general->SetCustomized();
        general->Widget_width(width);
        general->Widget_height(height);
        storeBool(*global, "keep_ratio", w.checkLockRatio->isChecked());
        general->Frames_per_second(frameRate);
        h264->Video_bitrate(w.editVideoTargetBitrate->text().toInt());
        general->KeyFramesEvery(w.editKeyframeInterval->text().toInt());
        storeBool(*global, "publish_to_test_server", w.checkUseLogServer->isChecked());
    }
    videoformat::ApplyAspect(*root, aspectId, width, height);
    storeBool(*global, "show_color_correction_window", w.checkShowColorCorrection->isChecked());

    SaveAudioMixerDevicesCmd saveDevices;
    sendToRoot(saveDevices);
    ShowAudioMixerCmd closeMixer;
    closeMixer.show = false;
    closeMixer.saveOnHide = true;
    closeMixer.stopGrabberOnClose = false;
    sendToRoot(closeMixer);

    // Stored as unsigned because LoadControls reads the volumes back with ToUInt.
    global->SetItemValue("AudioVolCam", settings::XmlValue(unsigned(w.sliderCameraAudio->value())));
    global->SetItemValue("AudioVolScreen", settings::XmlValue(unsigned(w.sliderScreenAudio->value())));
    storeBool(*global, "AudioMuteCam", w.checkCameraAudio->isChecked());
    storeBool(*global, "AudioMuteScreen", w.checkScreenAudio->isChecked());
    global->Audio_master_vol(w.checkAudioMaster->isChecked());
    if (!isMultiQuality) {
        // An empty bitrate list (a rate without one) keeps what is stored.
        bool read = false;
        // The flag tells a real number from text that is none, which would otherwise be stored as
        // bitrate 0.
        const int bitrate = w.comboAudioTargetBitrate->currentText().toInt(&read);
        if (w.comboAudioTargetBitrate->count() > 0 && read)
            storeInt(*general, "audio_bitrate", bitrate);
    }
    general->Audio_samples_per_seconds(selectedRate());
    general->Audio_num_channels(selectedChannels());
    audioformat::ApplyAudioChannels(*root, selectedChannels());

    storeBool(*global, "g_recordcursor", w.checkShowMouse->isChecked());
    storeBool(*global, "display_prewiev_result", w.checkShowPreview->isChecked());
    storeBool(*global, "display_prewiev_in_win_result", w.checkShowPreviewInWin->isChecked());
    storeBool(*global, "g_highlightcursor", w.checkHighlightMouse->isChecked());
    storeInt(*global, "g_highlightsize", w.editHighlightMouse->text().toInt());
    storeInt(*global, "restart_stream_interval", w.editRestartStreamInterval->text().toInt());
    storeBool(*global, "minimizeOnStart", w.checkMinimizeWindow->isChecked());
    // A greyed box counts as off, even if it is still ticked.
    storeBool(*global, "savetofile", w.checkSaveVideoToFile->isEnabled() && w.checkSaveVideoToFile->isChecked());
    storeBool(*global, "record_only_highest", w.checkRecordOnlyHighest->isChecked());
    global->EffectBackGroundImagePath(backgroundImagePath);
    storeBool(*global, "neverresolutionscreen", w.checkQualitySuggestion->isChecked());
    // The language is chosen once, at the start: another one applies from the next start on.
    const bool languageWasChosen = global->GetItemValue<bool>("language_selection", false);
    // The former choice and id have to be read before the writes below; read afterwards they would
    // equal the new ones and no change would be noticed.
    const std::string languageBefore = global->LanguageId();
    storeBool(*global, "language_selection", w.checkLanguage->isChecked());
    const int language = w.comboLanguage->currentIndex();
    // A combo without a selection has index -1, and the stored language then stays.
    if (language >= 0 && language < settings::g_language_list_size)
        global->SetItemContent("language_id", settings::g_language_list[language].id.toStdString());
    // Ticking or clearing the box counts as a change. A different language counts only if the box
    // was ticked before: with it clear before and after, picking another row brings up no message.
    const bool languageChanged = languageWasChosen != w.checkLanguage->isChecked() ||
                                 (languageWasChosen && languageBefore != global->LanguageId());
    // The item data is the method number. The row would be wrong, since it shifts when OpenGl is
    // not offered.
    storeInt(*global, "effect_render_mothod", w.comboEffectRenderMethod->currentData().toInt());
    global->StartCaptureSecondMonitor(w.checkStartCapture2ndMonitor->isChecked());
    storeBool(*global, "restart_stream", w.checkRestartStream->isChecked());

    // Built at full length first, because SaveHotKey refuses an index beyond the end. The stored
    // list is replaced only once each edit has been taken over, so it is never left half new.
    std::vector<settings::ShortCutParameters> keys(settings::GlobalSettings::SHORTCUTS_COUNT);
    for (const auto& [edit, index] : hotKeyEdits()) {
        if (!SaveHotKey(edit, index, keys))
            return false;
    }
    global->Shortcuts(keys);

    storeBool(*global, "enable_3d_streaming", w.check3DLive->isChecked());
    storeInt(*global, "orientation_3d", w.combo3DOrientation->currentData().toInt());

    // Moves the edits of a preset into the custom level. The copy has to come before the reload,
    // which would discard the edits, and the reload before the switch, because it works on the
    // current level. Saving comes last, so the preset goes to disk with its own values and the
    // custom level with the edited ones.
    if (!isMultiQuality) {
        if (root->IsCurrentLevelCustomizied() && level != settings::LEVEL_CUSTOM) {
            root->CopyCurrentLevelToCustom();
            root->ReLoadCurrentLevel();
            root->SetCurrentSettingsLevel(settings::LEVEL_CUSTOM);
            level = settings::LEVEL_CUSTOM;
        }
        root->Save();
    }
    root->LoadMultiQualityLevels();
    // Fetched again because level may now be the custom one and the levels have just been loaded;
    // the earlier pointers belong to the level the window was opened with.
    general = root->GetGeneralLevel(level);
    h264 = root->GetH264Level(level);

    // Asks whether the video values can be used. Each out field starts as the wanted value, so
    // whatever the handler leaves alone passes through: a width of 1280 stays 1280 unless it is
    // answered with another.
    TryToApplyVideoSettingsCmd query;
    query.fastRc = query.outFastRc = h264->FastRC();
    query.highProfile = query.outHighProfile = h264->HighProfile();
    query.keyFramesEvery = query.outKeyFramesEvery = general->KeyFramesEvery();
    query.qualityOrCpu = query.outQualityOrCpu = general->QualityOrCPU();
    query.videoBitrate = query.outVideoBitrate = h264->Video_bitrate();
    query.vbr = query.outVbr = h264->VBR();
    query.fps = query.outFps = general->Frames_per_second();
    query.height = query.outHeight = general->Widget_height();
    query.width = query.outWidth = general->Widget_width();
    sendToRoot(query);

    // Takes the answered values and not those from the controls, so what is applied and stored
    // below is what was agreed to.
    ApplyVideoSettingsCmd apply;
    apply.height = query.outHeight;
    apply.width = query.outWidth;
    apply.fps = query.outFps;
    apply.vbr = query.outVbr;
    apply.videoBitrate = query.outVideoBitrate;
    apply.qualityOrCpu = query.outQualityOrCpu;
    apply.keyFramesEvery = query.outKeyFramesEvery;
    apply.highProfile = query.outHighProfile;
    apply.fastRc = query.outFastRc;
    RootServices* services = RootServices::of(this);
    // Video settings are not changed under a running broadcast. The command waits in
    // m_pendingApply until onStopBroadcastCmd sends it; a second save in the meantime replaces it.
    if (services && broadcastRuns(services->broadcastState())) {
        DebugLog("SettingsCommander: a broadcast runs; the video settings are applied when it stops");
        m_pendingApply = apply;
    } else {
        // Drops a command left from an earlier save, which would otherwise overwrite these newer
        // values when it is sent.
        m_pendingApply.reset();
        sendToRoot(apply);
    }
    // Done in both cases, so the settings hold the agreed values even while the command still
    // waits. The second Save is needed because the first ran before the answer was known, and not
    // at all for a multi-quality level.
    writeVideoSettings(apply);
    root->Save();
    if (languageChanged)
        informationBox(
            translate(QT_TRANSLATE_NOOP("GlobalCommander", "Language")),
            translate(QT_TRANSLATE_NOOP("GlobalCommander",
                                        "The language you chose applies||the next time Ostrivane starts.")));
    return true;
}

// Writes back the size, rates and keyframe interval; the other fields of the command are not
// stored here. It uses the settings root without a test, which SaveControls has made before
// calling.
void SettingsCommander::writeVideoSettings(const ApplyVideoSettingsCmd& apply) {
    settings::QuorvinSettings* root = settingsRoot();
    auto general = root->GetGeneralLevel();
    general->Widget_width(apply.width);
    general->Widget_height(apply.height);
    general->Frames_per_second(apply.fps);
    root->GetH264Level()->Video_bitrate(apply.videoBitrate);
    general->KeyFramesEvery(apply.keyFramesEvery);
}

// The command is copied and the member cleared before sending. One save is thus applied once, and
// a new command stored while this one is handled is not wiped out afterwards.
void SettingsCommander::onStopBroadcastCmd() {
    DebugLog("SettingsCommander: the broadcast stopped; the saved video settings are applied now");
    ApplyVideoSettingsCmd apply = *m_pendingApply;
    m_pendingApply.reset();
    sendToRoot(apply);
}

// After a refused save the window stays open with the edits in place. The quality list is
// refreshed only after a successful one, since that may have switched to the custom level.
void SettingsCommander::onbtnSaveClicked(bool) {
    ran(__func__, "SAVE");
    if (!SaveControls())
        return;
    UpdateQualityComboCmd update;
    sendToRoot(update);
    showMainWindowOnly();
}

void SettingsCommander::onbtnCancelClicked(bool) {
    ran(__func__, "CANCEL");
    dropEdits();
}

void SettingsCommander::onbtnCloseClicked(bool) {
    ran(__func__, "CANCEL");
    dropEdits();
}

// Writes back the three values LoadControls copied: channel count, capture device and master
// volume. Other controls need no undoing here, as the next LoadControls fills them from the
// settings again.
void SettingsCommander::dropEdits() {
    settings::QuorvinSettings* root = settingsRoot();
    // -1 means that no channel count has been loaded, so there is nothing to restore. The
    // NoCustomize setter is used because putting back the old value must not mark a preset as
    // changed.
    if (root && loadedChannels != -1)
        root->GetGeneralLevel()->SetItemContentNoCustomize("audio_num_channels", std::to_string(loadedChannels));
    if (root && loadedDevicePath) {
        // The main window shows the device stored here when it comes back.
        storeDeviceChoice(*loadedDevicePath);
        // The member follows the stored device, so that the window does not go on holding the
        // dropped choice.
        selectedDevicePath = *loadedDevicePath;
    }
    if (root && loadedAudioMaster)
        root->GetGlobal()->SetItemContent("AudioMasterVolume", *loadedAudioMaster);
    showMainWindowOnly();
    // The command is handed over with its ownership to run in the Qt thread. Its fields keep their
    // defaults, whereas SaveControls explicitly asks the mixer to save when it hides.
    auto close = std::make_unique<ShowAudioMixerCmd>();
    if (RootServices* services = RootServices::of(this))
        services->execCommandInQtThread(std::move(close));
}
