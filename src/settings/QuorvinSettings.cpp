/*
 * Builds the table of settings files and moves values between them, the current level and the
 * callers. Load and ReLoad take the global file first, since it holds the profile lists, then the
 * single levels, then the multi-quality levels, whose values are maxima over the single ones.
 * Section handles by level number come from LevelFor, which falls back to LEVEL_NORMAL. The level
 * tables are filled in the constructor and keep their size afterwards, so references into them
 * stay valid, while the profile lists inside change under m_profilesLock.
 */
#include "settings/QuorvinSettings.h"

#include "settings/LevelName.h"
#include "settings/LevelPictureSize.h"
#include "settings/SettingMax.h"

#include "Control/DebugLog.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

namespace settings {

// These are bare file names. A level's name is joined to the settings folder for the live file and
// to the shipped folder for its copy, so both folders must use the same spelling.
const char* const QuorvinSettings::GLOBAL_XML = "ostrivane_global.xml";
const char* const QuorvinSettings::LEVEL_MOBILE_XML = "level_mobile.xml";
const char* const QuorvinSettings::LEVEL_NORMAL_XML = "level_normal.xml";
const char* const QuorvinSettings::LEVEL_MEDIUM_XML = "level_medium.xml";
const char* const QuorvinSettings::LEVEL_HIGH_XML = "level_high.xml";
const char* const QuorvinSettings::LEVEL_HD_XML = "level_hd.xml";
const char* const QuorvinSettings::LEVEL_GAME_XML = "level_game.xml";
const char* const QuorvinSettings::LEVEL_CUSTOM_XML = "level_custom.xml";
const char* const QuorvinSettings::LEVEL_HIGH_MOB_XML = "level_high_mob.xml";
const char* const QuorvinSettings::LEVEL_HIGH_MED_MOB_XML = "level_high_med_mob.xml";
const char* const QuorvinSettings::LEVEL_HD_MED_MOB_XML = "level_hd_med_mob.xml";
const char* const QuorvinSettings::LEVEL_HD_HIGH_MED_MOB_XML = "level_hd_high_med_mob.xml";

namespace {

// The size test comes first because std::equal reads as many characters from the second text as
// the first one has. Case is folded byte by byte, through unsigned char since tolower is undefined
// for other negative values; "hd quality" equals "HD Quality".
bool SameNameIgnoringCase(const std::string& a, const char* b) {
    const std::string_view other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void LoadSections(const SettingsLevel& level) {
    level.general->Load();
    level.h264->Load();
    level.on2->Load();
}

void ReLoadSections(const SettingsLevel& level) {
    level.general->ReLoad();
    level.h264->ReLoad();
    level.on2->ReLoad();
}

void SaveSections(const SettingsLevel& level) {
    level.general->Save();
    level.h264->Save();
    level.on2->Save();
}

} // namespace

QuorvinSettings::QuorvinSettings(const std::string& settingsFolder, const std::string& shippedFolder)
    : m_folder(settingsFolder), m_shippedFolder(shippedFolder) {
    // Paths are built by plain joining, so "cfg" becomes "cfg/". An empty folder is left alone,
    // because a lone slash would point at the root of the file system.
    if (!m_folder.empty() && m_folder.back() != '/')
        m_folder += '/';
    if (!m_shippedFolder.empty() && m_shippedFolder.back() != '/')
        m_shippedFolder += '/';
    m_global = std::make_shared<GlobalSettings>();
    m_global->Init(m_folder + GLOBAL_XML, "global");
    m_levels.emplace_back(LEVEL_MOBILE, m_folder + LEVEL_MOBILE_XML);
    m_levels.emplace_back(LEVEL_NORMAL, m_folder + LEVEL_NORMAL_XML);
    m_levels.emplace_back(LEVEL_MEDIUM, m_folder + LEVEL_MEDIUM_XML);
    m_levels.emplace_back(LEVEL_HIGH, m_folder + LEVEL_HIGH_XML);
    m_levels.emplace_back(LEVEL_HD, m_folder + LEVEL_HD_XML);
    m_levels.emplace_back(LEVEL_GAME, m_folder + LEVEL_GAME_XML);
    // The text at the end of each entry names the global list from which LoadMultiQualityLevel
    // fills the profile list, empty until then.
    m_multiLevels.push_back(
        {SettingsLevel(LEVEL_MEDIUM_MOBILE, m_folder + LEVEL_HIGH_MOB_XML), {}, "medium_mobile"});
    m_multiLevels.push_back(
        {SettingsLevel(LEVEL_HIGH_MEDIUM_MOBILE, m_folder + LEVEL_HIGH_MED_MOB_XML), {}, "high_med_mobile"});
    m_multiLevels.push_back(
        {SettingsLevel(LEVEL_HD_MEDIUM_MOBILE, m_folder + LEVEL_HD_MED_MOB_XML), {}, "hd_med_mobile"});
    m_multiLevels.push_back({SettingsLevel(LEVEL_HD_HIGH_MEDIUM_MOBILE, m_folder + LEVEL_HD_HIGH_MED_MOB_XML),
                             {},
                             "hd_high_med_mobile"});
    m_levels.emplace_back(LEVEL_CUSTOM, m_folder + LEVEL_CUSTOM_XML);
    if (m_shippedFolder.empty())
        return;
    // Registered before any Load, under the same joined path the level was given above, so the two
    // must be built alike. The global file is not in this list.
    for (const char* file : {LEVEL_MOBILE_XML, LEVEL_NORMAL_XML, LEVEL_MEDIUM_XML, LEVEL_HIGH_XML,
                             LEVEL_HD_XML, LEVEL_GAME_XML, LEVEL_CUSTOM_XML, LEVEL_HIGH_MOB_XML,
                             LEVEL_HIGH_MED_MOB_XML, LEVEL_HD_MED_MOB_XML, LEVEL_HD_HIGH_MED_MOB_XML})
        SettingsBase::m_xmlmanager.SetShippedCopy(m_folder + file, ShippedCopyOf(file));
}

std::string QuorvinSettings::ShippedCopyOf(const char* levelFile) const {
    return m_shippedFolder + levelFile;
}

// Shared by the full loads and ReLoadCurrentLevel. The size check comes after the sections because
// it judges what they have just loaded.
void QuorvinSettings::LoadSingleLevel(const SettingsLevel& level, bool reload) {
    if (reload)
        ReLoadSections(level);
    else
        LoadSections(level);
    const std::string& file = level.general->fileName();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name is kept whole;
    // "cfg/level_hd.xml" gives "level_hd.xml".
    const std::string name = file.substr(file.rfind('/') + 1);
    // The replacement size may be absent: there may be no shipped folder, or the shipped file may
    // hold no usable size.
    level.general->RefuseUnusableSize(
        m_shippedFolder.empty() ? std::nullopt : LevelFilePictureSize(ShippedCopyOf(name.c_str())));
}

// The paths come from the XML manager reached through SettingsBase, and each is turned back into a
// level type by comparing file names. A path that belongs to no level here, such as the global
// file, is dropped.
std::vector<SettingsLevelType> QuorvinSettings::TakeResetLevels() {
    std::vector<SettingsLevelType> reset;
    for (const std::string& file : SettingsBase::m_xmlmanager.TakeReplacedFiles()) {
        const auto has = [&file](const SettingsLevel& level) { return level.general->fileName() == file; };
        if (const auto single = std::find_if(m_levels.begin(), m_levels.end(), has); single != m_levels.end())
            reset.push_back(single->type);
        for (const MultiQualityLevel& multi : m_multiLevels) {
            if (has(multi.level))
                reset.push_back(multi.level.type);
        }
    }
    return reset;
}

void QuorvinSettings::Load() {
    m_global->Load();
    m_global->RefuseNonsense();
    for (const SettingsLevel& level : m_levels)
        LoadSingleLevel(level, false);
    LoadMultiQualityLevels();
}

void QuorvinSettings::ReLoad() {
    m_global->ReLoad();
    m_global->RefuseNonsense();
    for (const SettingsLevel& level : m_levels)
        LoadSingleLevel(level, true);
    // The multi-quality levels are derived again, since the lists and single levels they depend on
    // may just have changed.
    LoadMultiQualityLevels();
}

void QuorvinSettings::Save() {
    // Works on a copy, so a hook that adds or removes hooks during the save does not disturb the
    // loops, and both loops run over the same set of hooks.
    const std::vector<SaveHook> hooks = m_saveHooks;
    for (const SaveHook& hook : hooks)
        hook.before();
    m_global->Save();
    for (const SettingsLevel& level : m_levels)
        SaveSections(level);
    for (const MultiQualityLevel& multi : m_multiLevels)
        SaveSections(multi.level);
    for (const SaveHook& hook : hooks)
        hook.after();
}

// Ids count up from 1 and are not handed out again after a removal, so a late removeSaveHook with
// an old id cannot hit another hook.
int QuorvinSettings::addSaveHook(std::function<void()> before, std::function<void()> after) {
    const int id = m_nextSaveHook++;
    m_saveHooks.push_back({id, std::move(before), std::move(after)});
    return id;
}

void QuorvinSettings::removeSaveHook(int id) {
    std::erase_if(m_saveHooks, [id](const SaveHook& hook) { return hook.id == id; });
}

void QuorvinSettings::LoadMultiQualityLevels() {
    for (MultiQualityLevel& multi : m_multiLevels)
        LoadMultiQualityLevel(multi);
}

// Rebuilds the profile list, loads the level's own sections and then overwrites the derived items
// with the maximum over the profiles. Each item is taken by itself, so the result may mix levels:
// 640x480 at 800 kbit/s and 320x240 at 1200 give 640x480 at 1200. The global section and the
// single levels must be loaded before this runs.
void QuorvinSettings::LoadMultiQualityLevel(MultiQualityLevel& multi) {
    std::vector<std::string> names;
    m_global->GetMultiQualityList(multi.listName, names);
    std::vector<SettingsLevelType> profiles;
    for (const std::string& name : names) {
        const auto row =
            std::find_if(std::begin(LEVELS_NAMES), std::end(LEVELS_NAMES),
                         [&name](const LevelName& level) { return SameNameIgnoringCase(name, level.name); });
        // The end test must stay first, as row->multi would otherwise read past the table.
        // Multi-quality rows are refused too, so these levels cannot nest.
        if (row == std::end(LEVELS_NAMES) || row->multi) {
            // A damaged or hand-edited list: the level publishes the profiles it can.
            DebugLog("QuorvinSettings: the list %s names \"%s\", which is no single quality level; skipped",
                     multi.listName, name);
            continue;
        }
        profiles.push_back(row->type);
    }
    {
        // Only the assignment needs the lock. The list is built outside it, so readers wait
        // briefly and see the old list or the new one, not a partial one.
        std::lock_guard<Mutex> lock(m_profilesLock);
        multi.profiles = profiles;
    }
    // The file's values go in first so that the derived ones below replace them; in the other
    // order the load could undo them.
    LoadSections(multi.level);

    GeneralSettings& general = *multi.level.general;
    H264Settings& h264 = *multi.level.h264;
    const auto first = profiles.begin();
    const auto last = profiles.end();
    // Takes getters that return int; the frame rate is a double and is therefore worked out
    // separately below.
    const auto generalMax = [&](int (GeneralSettings::*getter)()) {
        return XmlValue(GeneralSettingMax(*this, getter, first, last, 0)).text();
    };
    // For a switch the maximum means that one profile with it on turns it on for the whole level.
    // The bit rate is an int and so cannot use this helper.
    const auto h264Max = [&](bool (H264Settings::*getter)()) {
        return XmlValue(H264SettingMax(*this, getter, first, last, false)).text();
    };
    const double fps = GeneralSettingMax(*this, &GeneralSettings::Frames_per_second, first, last, 0.0);
    general.Frames_per_second(fps);
    general.SetItemContentNoCustomize("aspect_ratio", generalMax(&GeneralSettings::Aspect_ratio));
    general.SetItemContent("keyFramesEvery", generalMax(&GeneralSettings::KeyFramesEvery));
    general.SetItemContent("audio_bits_per_sample", generalMax(&GeneralSettings::Audio_bits_per_sample));
    general.SetItemContentNoCustomize("audio_num_channels", generalMax(&GeneralSettings::Audio_num_channels));
    general.SetItemContent("audio_bitrate", generalMax(&GeneralSettings::Audio_bitrate));
    general.SetItemContentNoCustomize("widget_width", generalMax(&GeneralSettings::Widget_width));
    general.SetItemContentNoCustomize("widget_height", generalMax(&GeneralSettings::Widget_height));
    general.SetItemContent("quality_or_cpu", generalMax(&GeneralSettings::QualityOrCPU));
    general.SetItemContentNoCustomize("rtmp_video_codec", generalMax(&GeneralSettings::RtmpVideoCodec));
    // This item does not depend on the profiles; it is set to true even when the list is empty.
    general.SetItemContent("iphone_stream", XmlValue(true).text());
    h264.SetItemContent("video_bitrate",
                        XmlValue(H264SettingMax(*this, &H264Settings::Video_bitrate, first, last, 0)).text());
    h264.SetItemContent("vbr", h264Max(&H264Settings::VBR));
    h264.SetItemContent("high_profile", h264Max(&H264Settings::HighProfile));
}

// Compares the version text exactly, in the global section and in the general section of each
// single level. The multi-quality levels take no part in the answer.
bool QuorvinSettings::CheckXmlVersions(const std::string& version) {
    if (m_global->GetXmlVersion() != version)
        return false;
    return std::all_of(m_levels.begin(), m_levels.end(), [&version](const SettingsLevel& level) {
        return level.general->GetXmlVersion() == version;
    });
}

// Needs the global section loaded first. Going through SetCurrentSettingsLevel means that a stored
// number outside the range is corrected as well.
void QuorvinSettings::SelectStoredSettingsLevel() {
    SetCurrentSettingsLevel(static_cast<int>(m_global->GetItemValue("settings_level").ToInt(0)));
}

bool QuorvinSettings::IsMultiQualityLevel(int type) {
    return IsVirtualQualityLevel(type);
}

// Gives a pointer into m_levels, or null for a multi-quality or unknown number.
const SettingsLevel* QuorvinSettings::FindLevel(int type) const {
    for (const SettingsLevel& level : m_levels) {
        if (level.type == type)
            return &level;
    }
    return nullptr;
}

const MultiQualityLevel* QuorvinSettings::FindMultiLevel(int type) const {
    for (const MultiQualityLevel& multi : m_multiLevels) {
        if (multi.level.type == type)
            return &multi;
    }
    return nullptr;
}

// A multi-quality number is sought only among the multi-quality levels, any other only among the
// single ones. Whatever is not found drops through to the fallback, so callers get a level for
// every number and need no null check.
const SettingsLevel& QuorvinSettings::LevelFor(int type) const {
    if (IsMultiQualityLevel(type)) {
        if (const MultiQualityLevel* multi = FindMultiLevel(type))
            return multi->level;
    } else if (const SettingsLevel* level = FindLevel(type)) {
        return *level;
    }
    DebugLog("QuorvinSettings: no quality level %d, using level %d", type, int(LEVEL_NORMAL));
    // Dereferenced without a test because the constructor puts LEVEL_NORMAL into m_levels; that
    // row must stay.
    return *FindLevel(LEVEL_NORMAL);
}

SettingsHandler<GeneralSettings> QuorvinSettings::GetGeneralLevel(int type) const {
    return LevelFor(type).general;
}

SettingsHandler<H264Settings> QuorvinSettings::GetH264Level(int type) const {
    return LevelFor(type).h264;
}

SettingsHandler<DummySettings> QuorvinSettings::GetON2Level(int type) const {
    return LevelFor(type).on2;
}

void QuorvinSettings::SetCurrentSettingsLevel(int type) {
    // The check comes before the cast, so m_currentLevel takes only valid numbers. The corrected
    // number is also the one stored: 42 makes both the current level and "settings_level"
    // LEVEL_NORMAL.
    if (!IsValidLevel(type)) {
        DebugLog("QuorvinSettings: settings_level %d is outside 0 to %d, using level %d", type,
                 LEVELS_COUNT - 1, int(LEVEL_NORMAL));
        type = LEVEL_NORMAL;
    }
    m_currentLevel = static_cast<SettingsLevelType>(type);
    m_global->SetItemValue("settings_level", XmlValue(type));
}

void QuorvinSettings::ReLoadCurrentLevel() {
    const int current = m_currentLevel;
    // LoadSingleLevel would reread a multi-quality file without deriving its values again, so such
    // a level is left as it is.
    if (IsMultiQualityLevel(current))
        return;
    LoadSingleLevel(LevelFor(current), true);
}

void QuorvinSettings::CopyCurrentLevelToCustom() {
    const int current = m_currentLevel;
    // Custom would be copied onto itself, and a multi-quality level is a derived mix; in both
    // cases the custom level stays unchanged.
    if (current == LEVEL_CUSTOM || IsMultiQualityLevel(current))
        return;
    const SettingsLevel& from = LevelFor(current);
    const SettingsLevel& custom = LevelFor(LEVEL_CUSTOM);
    custom.general->Copy(*from.general);
    custom.h264->Copy(*from.h264);
    custom.on2->Copy(*from.on2);
}

// One changed section is enough, so a level with only its h264 part edited counts as customized.
bool QuorvinSettings::IsCurrentLevelCustomizied() const {
    const SettingsLevel& level = LevelFor(m_currentLevel);
    return level.general->IsCustomized() || level.h264->IsCustomized() || level.on2->IsCustomized();
}

// Returns a copy made while the lock is held, so callers can walk it without locking during a
// reload. A single or unknown level gives an empty list.
std::vector<SettingsLevelType> QuorvinSettings::GetMultiQualityProfiles(int type) const {
    const MultiQualityLevel* multi = IsMultiQualityLevel(type) ? FindMultiLevel(type) : nullptr;
    std::lock_guard<Mutex> lock(m_profilesLock);
    return multi ? multi->profiles : std::vector<SettingsLevelType>();
}

// Keeps the order of first appearance: the lists medium, mobile and high, medium, mobile give
// medium, mobile, high.
std::vector<SettingsLevelType> QuorvinSettings::GetAllMultiQualityProfiles() const {
    std::vector<SettingsLevelType> all;
    std::lock_guard<Mutex> lock(m_profilesLock);
    for (const MultiQualityLevel& multi : m_multiLevels) {
        for (SettingsLevelType profile : multi.profiles) {
            if (std::find(all.begin(), all.end(), profile) == all.end())
                all.push_back(profile);
        }
    }
    return all;
}

// Goes by the numeric order of the level types. The starting value is also the answer for an empty
// list, so LEVEL_MOBILE does not prove that the level publishes it.
SettingsLevelType QuorvinSettings::GetHighestProfileForMultiQualityLevel(int type) const {
    SettingsLevelType highest = LEVEL_MOBILE;
    for (SettingsLevelType profile : GetMultiQualityProfiles(type))
        highest = std::max(highest, profile);
    return highest;
}

// An empty list gives LEVEL_GAME here, the starting value, while the method above gives
// LEVEL_MOBILE.
SettingsLevelType QuorvinSettings::GetLowestProfileForMultiQualityLevel(int type) const {
    SettingsLevelType lowest = LEVEL_GAME;
    for (SettingsLevelType profile : GetMultiQualityProfiles(type))
        lowest = std::min(lowest, profile);
    return lowest;
}

} // namespace settings
