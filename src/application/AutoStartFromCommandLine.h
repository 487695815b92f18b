#pragma once

#include "application/AutoStartSetting.h"

#include <QList>

namespace settings {
class GlobalSettings;
class QuorvinSettings;
}

// Applies the command-line options to the stored settings for one run and gives back, at the end
// of the run, exactly the values they replaced: the user name, the password and the
// "remember_user" that "-username=" sets stay stored on purpose; the channel (with
// "rtmp_preview_only"), the quality level, "NoAudioWarning" and "autolive" return to what they were,
// and settings that no option touched are never written. The replaced values are also kept in a
// restore record (OptionsRestoreRecord) before the options are stored, so that a run that never
// reaches its shut-down has them given back by the next start. Lives on the GUI thread, from before the
// worker threads start until before the root commander is deleted. No option value is logged.
class AutoStartFromCommandLine {
public:
    AutoStartFromCommandLine(int argc, char** argv, settings::QuorvinSettings* root);
    ~AutoStartFromCommandLine();
    AutoStartFromCommandLine(const AutoStartFromCommandLine&) = delete;
    AutoStartFromCommandLine& operator=(const AutoStartFromCommandLine&) = delete;

    bool isApplied() const { return m_applied; }
    const QList<AutoStartSetting>& options() const { return m_list; }

    void fillArgList();
    bool parseParameters(int argc, char** argv);
    void changeAppSettings(settings::QuorvinSettings* root);
    void restoreAppSettings(settings::QuorvinSettings* root);

private:
    void keepReplacedValues(settings::GlobalSettings& global);

    enum Option { UserName, Password, RememberUser, Channel, Quality, DisableNoAudioWarning, AutoGoLive };

    QList<AutoStartSetting> m_list;
    bool m_applied = false;
    settings::QuorvinSettings* m_root = nullptr;
    QString m_savedPreviewOnly;
};
