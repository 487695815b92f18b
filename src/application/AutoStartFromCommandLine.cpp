/*
 * Turns recognised command-line options into stored settings for one run and undoes the temporary
 * ones in the destructor. The constructor fills the option table, parses the arguments into it
 * and, if at least one option was found, changes the settings. From then on the table holds each
 * new value, and for the channel, quality, warning and go-live options also the value it replaced,
 * until the restore reads it back.
 */
#include "application/AutoStartFromCommandLine.h"

#include "Control/DebugLog.h"
#include "application/CommandLineParsing.h"
#include "application/OptionsRestoreRecord.h"
#include "settings/GlobalSettings.h"
#include "settings/QuorvinSettings.h"

#include <initializer_list>

namespace {

QString stored(settings::GlobalSettings& global, const char* key) {
    return QString::fromStdString(global.GetItemContent(key));
}

} // namespace

AutoStartFromCommandLine::AutoStartFromCommandLine(int argc, char** argv, settings::QuorvinSettings* root)
    : m_root(root) {
    // With no arguments or no settings root the option list stays empty and m_applied false, so
    // the destructor skips the restore, which indexes that list.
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
    // The order must match enum Option, because the list is indexed by it: m_list[Quality] is the
    // fifth entry, "-Quality=". The trailing "=" belongs to the name; the parser cuts it off to
    // recognise a bare Bool option.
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
    // The parser call stands before "|| any", so an earlier hit does not short-circuit the options
    // that follow.
    for (AutoStartSetting& setting : m_list)
        any = commandline::parseParam(argc, argv, &setting) || any;
    return any;
}

void AutoStartFromCommandLine::changeAppSettings(settings::QuorvinSettings* root) {
    settings::GlobalSettings& global = *root->GetGlobal();
    keepReplacedValues(global);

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
        // Both old texts are read before either item is written. The preview-only item has no
        // option of its own, so its old value is kept in m_savedPreviewOnly instead of the table.
        channel.savedValue = stored(global, "rtmp_quorvin_channel");
        m_savedPreviewOnly = stored(global, "rtmp_preview_only");
        global.SetItemContent("rtmp_preview_only", "false");
        global.SetItemContent("rtmp_quorvin_channel", channel.value.toString().toStdString());
    }
    AutoStartSetting& quality = m_list[Quality];
    if (quality.found) {
        quality.savedValue = int(global.GetItemValue<int>("settings_level", 0));
        bool numeric = false;
        const int option = quality.value.toInt(&numeric);
        if (!numeric)
            DebugLog("AutoStartFromCommandLine: -Quality=%s is not a quality (0 to 6); level 1 is used",
                     quality.value.toString().left(40));
        // Maps the option to a level: 3 gives level 6, while 9 and the text "high" (passed as -1)
        // both give level 1. Testing option != 1 below keeps a genuine 1 from being logged as out
        // of range.
        quality.value = commandline::qualityLevelForOption(numeric ? option : -1);
        if (numeric && option != 1 && quality.value.toInt() == 1)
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
        // A saved level outside 0 to 10 is not put back; level 1 is set in its place.
        root->SetCurrentSettingsLevel(level >= 0 && level <= 10 ? level : 1);
    }
    global.Save();
    // Removed last: if the run ends before the restored values are saved, the record is still
    // there for the next start.
    OptionsRestoreRecord(root->settingsFolder()).remove();
}

void AutoStartFromCommandLine::keepReplacedValues(settings::GlobalSettings& global) {
    OptionsRestoreRecord::Values replaced;
    // Collects the current items of an option only if it was found, so the record has no entry for
    // options that were not given; with "-username=" alone it stays empty and nothing is written.
    const auto keep = [&](Option option, std::initializer_list<const char*> items) {
        if (m_list[option].found) {
            for (const char* item : items)
                replaced.emplace_back(item, global.GetItemContent(item));
        }
    };
    keep(Channel, {"rtmp_quorvin_channel", "rtmp_preview_only"});
    keep(Quality, {"settings_level"});
    keep(DisableNoAudioWarning, {"NoAudioWarning"});
    keep(AutoGoLive, {"autolive"});
    // Written before anything is changed: from here on, however the run ends, the next start can
    // give these values back.
    if (!replaced.empty())
        OptionsRestoreRecord(m_root->settingsFolder()).write(replaced);
}
