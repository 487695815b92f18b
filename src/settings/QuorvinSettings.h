#pragma once

#include "Control/Mutex.h"
#include "settings/GlobalSettings.h"
#include "settings/MultiQualityLevel.h"
#include "settings/SettingsHandler.h"
#include "settings/SettingsLevel.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace settings {

// The root of all settings: the global preferences, the seven single levels (0 to 4, 9, 10) and
// the four multi-quality levels (5 to 8), all files in one settings folder given at construction.
// It knows the current level, loads and saves every file, copies a level into the custom one and
// derives each multi-quality level from the single levels it publishes.
//
// Threads: built, loaded, saved and switched on the GUI thread; worker threads read the section
// handles and the profile lists at broadcast start. The store underneath is locked, the current
// level is atomic; the level tables themselves never change after construction.
//
// A level number outside 0 to 10 (from a damaged "settings_level", say) is logged and level 1 is
// used in its place. With a shipped folder (where the program's default files ship), a damaged
// level file is replaced by its shipped copy (TakeResetLevels tells which), and a single level
// whose picture size no encoder takes gets the size of its shipped copy at each load.
class QuorvinSettings {
public:
    static const char* const GLOBAL_XML;
    static const char* const LEVEL_MOBILE_XML;
    static const char* const LEVEL_NORMAL_XML;
    static const char* const LEVEL_MEDIUM_XML;
    static const char* const LEVEL_HIGH_XML;
    static const char* const LEVEL_HD_XML;
    static const char* const LEVEL_GAME_XML;
    static const char* const LEVEL_CUSTOM_XML;
    static const char* const LEVEL_HIGH_MOB_XML;
    static const char* const LEVEL_HIGH_MED_MOB_XML;
    static const char* const LEVEL_HD_MED_MOB_XML;
    static const char* const LEVEL_HD_HIGH_MED_MOB_XML;

    // Nothing is read until Load. Without a shipped folder a damaged level starts empty.
    explicit QuorvinSettings(const std::string& settingsFolder, const std::string& shippedFolder = {});
    virtual ~QuorvinSettings() = default;
    QuorvinSettings(const QuorvinSettings&) = delete;
    QuorvinSettings& operator=(const QuorvinSettings&) = delete;

    void Load();
    void ReLoad();
    // Writes every section's file. The save hooks run around it: each `before` just before the
    // files are written, each `after` right after (a temporary change can step aside for a save).
    void Save();
    int addSaveHook(std::function<void()> before, std::function<void()> after);
    void removeSaveHook(int id);
    void LoadMultiQualityLevels();
    void LoadMultiQualityLevel(MultiQualityLevel& level);
    bool CheckXmlVersions(const std::string& version);

    // Makes the stored "settings_level" current (a text that is not a number counts as 0).
    void SelectStoredSettingsLevel();

    SettingsHandler<GlobalSettings> GetGlobal() const { return m_global; }
    SettingsHandler<GeneralSettings> GetGeneralLevel(int type) const;
    SettingsHandler<H264Settings> GetH264Level(int type) const;
    SettingsHandler<DummySettings> GetON2Level(int type) const;
    SettingsHandler<GeneralSettings> GetGeneralLevel() const { return GetGeneralLevel(m_currentLevel); }
    SettingsHandler<H264Settings> GetH264Level() const { return GetH264Level(m_currentLevel); }
    SettingsHandler<DummySettings> GetON2Level() const { return GetON2Level(m_currentLevel); }

    static bool IsMultiQualityLevel(int type);
    SettingsLevelType GetCurrentSettingsLevel() const { return m_currentLevel; }
    void SetCurrentSettingsLevel(int type);
    void ReLoadCurrentLevel();
    void CopyCurrentLevelToCustom();
    bool IsCurrentLevelCustomizied() const;

    std::vector<SettingsLevelType> GetMultiQualityProfiles(int type) const;
    std::vector<SettingsLevelType> GetAllMultiQualityProfiles() const;
    SettingsLevelType GetHighestProfileForMultiQualityLevel(int type) const;
    SettingsLevelType GetLowestProfileForMultiQualityLevel(int type) const;

    const std::string& settingsFolder() const { return m_folder; }
    // The levels whose damaged file was replaced by its shipped copy since the last call.
    std::vector<SettingsLevelType> TakeResetLevels();

private:
    const SettingsLevel& LevelFor(int type) const;
    const SettingsLevel* FindLevel(int type) const;
    const MultiQualityLevel* FindMultiLevel(int type) const;
    void LoadSingleLevel(const SettingsLevel& level, bool reload);
    std::string ShippedCopyOf(const char* levelFile) const;

    std::string m_folder;
    std::string m_shippedFolder; // empty, or ends with "/"
    SettingsHandler<GlobalSettings> m_global;
    std::vector<SettingsLevel> m_levels;
    std::vector<MultiQualityLevel> m_multiLevels;
    std::atomic<SettingsLevelType> m_currentLevel{LEVEL_NORMAL};
    // Guards the profile lists, which a reload rebuilds while workers may read them.
    mutable Mutex m_profilesLock;
    struct SaveHook {
        int id;
        std::function<void()> before;
        std::function<void()> after;
    };
    std::vector<SaveHook> m_saveHooks; // GUI thread
    int m_nextSaveHook = 1;
};

} // namespace settings
