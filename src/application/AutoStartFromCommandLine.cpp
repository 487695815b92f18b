#include "application/AutoStartFromCommandLine.h"

#include "Control/DebugLog.h"
#include "application/CommandLineParsing.h"
#include "settings/GlobalSettings.h"
#include "settings/QuorvinSettings.h"

namespace {

QString stored(settings::GlobalSettings& global, const char* key) {
    return QString::fromStdString(global.GetItemContent(key));
}

} // namespace

AutoStartFromCommandLine::AutoStartFromCommandLine(int argc, char** argv, settings::QuorvinSettings* root)
    : m_root(root) {
    if (argc < 2 || !root)
        return;
    fillArgList();
    m_applied = parseParameters(argc, argv);
    if (m_applied)
        changeAppSettings(root);
}

AutoStartFromCommandLine::~AutoStartFromCommandLine() {
    if (m_applied)
        restoreAppSettings(m_root);
    m_list.clear();
}

void AutoStartFromCommandLine::fillArgList() {
    m_list.clear();
    m_list << AutoStartSetting("-username=", QMetaType::QString)
           << AutoStartSetting("-password=", QMetaType::QString)
           << AutoStartSetting("-rememberuser=", QMetaType::Bool)
           << AutoStartSetting("-channel=", QMetaType::QString)
           << AutoStartSetting("-Quality=", QMetaType::Int)
           << AutoStartSetting("-disablenoaudiowarning=", QMetaType::Bool)
           << AutoStartSetting("-autogolive=", QMetaType::Bool);
}

bool AutoStartFromCommandLine::parseParameters(int argc, char** argv) {
    if (argc < 2)
        return false;
    bool any = false;
    for (AutoStartSetting& setting : m_list)
        any = commandline::parseParam(argc, argv, &setting) || any;
    return any;
}

void AutoStartFromCommandLine::changeAppSettings(settings::QuorvinSettings* root) {
    settings::GlobalSettings& global = *root->GetGlobal();

    AutoStartSetting& user = m_list[UserName];
    if (user.found) {
        global.User_name(user.value.toString().toStdString());
        global.SetItemContent("remember_user", "true");
    }
    AutoStartSetting& password = m_list[Password];
    if (password.found)
        global.Password(password.value.toString().toStdString());

    AutoStartSetting& channel = m_list[Channel];
    if (channel.found) {
        channel.savedValue = stored(global, "rtmp_quorvin_channel");
        m_savedPreviewOnly = stored(global, "rtmp_preview_only");
        global.SetItemContent("rtmp_preview_only", "false");
        global.SetItemContent("rtmp_quorvin_channel", channel.value.toString().toStdString());
    }
    AutoStartSetting& quality = m_list[Quality];
    if (quality.found) {
        quality.savedValue = int(global.GetItemValue<int>("settings_level", 0));
        const int option = quality.value.toInt();
        quality.value = commandline::qualityLevelForOption(option);
        if (option != 1 && quality.value.toInt() == 1)
            DebugLog("AutoStartFromCommandLine: -Quality=%d is not a quality (0 to 6); level 1 is used", option);
        root->SetCurrentSettingsLevel(quality.value.toInt());
    }
    AutoStartSetting& noAudioWarning = m_list[DisableNoAudioWarning];
    if (noAudioWarning.found) {
        noAudioWarning.savedValue = stored(global, "NoAudioWarning");
        global.NoAudioWarning(noAudioWarning.value.toBool());
    }
    AutoStartSetting& autolive = m_list[AutoGoLive];
    if (autolive.found) {
        autolive.savedValue = stored(global, "autolive");
        global.Autolive(autolive.value.toBool());
    }
    global.Save();
}

void AutoStartFromCommandLine::restoreAppSettings(settings::QuorvinSettings* root) {
    if (!root)
        return;
    settings::GlobalSettings& global = *root->GetGlobal();
    // Each value goes back as the text it had, so a run leaves the file as it found it.
    for (const Option restored : {AutoGoLive, DisableNoAudioWarning}) {
        const AutoStartSetting& setting = m_list[restored];
        if (setting.found)
            global.SetItemContentNoCustomize(restored == AutoGoLive ? "autolive" : "NoAudioWarning",
                                             setting.savedValue.toString().toStdString());
    }
    const AutoStartSetting& channel = m_list[Channel];
    if (channel.found) {
        global.SetItemContentNoCustomize("rtmp_quorvin_channel", channel.savedValue.toString().toStdString());
        global.SetItemContentNoCustomize("rtmp_preview_only", m_savedPreviewOnly.toStdString());
    }
    const AutoStartSetting& quality = m_list[Quality];
    if (quality.found) {
        const int level = quality.savedValue.toInt();
        root->SetCurrentSettingsLevel(level >= 0 && level <= 10 ? level : 1);
    }
    global.Save();
}
