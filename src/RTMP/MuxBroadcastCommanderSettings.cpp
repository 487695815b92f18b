// MuxBroadcastCommander: what a start decides from the selected quality level, and the settings
// commands it sends the chains that take part.
#include "RTMP/MuxBroadcastCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "RTMP/BroadcastCommander.h"
#include "settings/LevelName.h"
#include "settings/QuorvinSettings.h"

#include <algorithm>
#include <cstdio>

namespace {

// Null when the node has no root services or they hold no settings, so each caller tests the
// result before using it.
settings::QuorvinSettings* settingsOf(CommandTarget* node) {
    RootServices* root = RootServices::of(node);
    return root ? root->settingsRoot() : nullptr;
}

// The range check comes before the table is indexed, so a level outside the table is logged as
// "unknown level".
const char* levelDisplayName(int level) {
    return settings::IsValidLevel(level) ? settings::LEVELS_NAMES[level].name : "unknown level";
}

} // namespace

// The start value of a profile's codec, 200, is not in the list, and neither is the 0 stored when
// there are no settings, so a chain with either is told not to record.
bool MuxBroadcastCommander::CodecMayRecord(int codec) {
    return codec == 202 || codec == 206 || codec == 207 || codec == 208;
}

// tm_year counts from 1900 and tm_mon from 0, hence the two corrections. With tm_year 124, tm_mon
// 2, tm_mday 5 and 09:07:02 the text is "20240305-090702".
std::string MuxBroadcastCommander::StartStamp(const std::tm& local) {
    char text[64];
    std::snprintf(text, sizeof text, "%d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Seconds into the year with every month taken as 31 days (2678400 s), cut to 24 bits. tm_mon 2,
// day 15, 12:30:45 gives 45045 + 5356800 + 1296000 = 6697845. Later in the year the sum passes
// 16777215 and wraps: tm_mon 11, day 1, midnight is 29548800, which becomes 12771584. The year
// plays no part, so the number can repeat.
uint32_t MuxBroadcastCommander::BroadcastNumber(const std::tm& local) {
    const uint32_t seconds = uint32_t(local.tm_hour) * 3600u + uint32_t(local.tm_min) * 60u +
                             uint32_t(local.tm_sec) + uint32_t(local.tm_mon) * 2678400u +
                             uint32_t(local.tm_mday) * 86400u;
    return seconds & 0xFFFFFFu;
}

// Sets the mode, the enabled flags and the main index that SetBroadcasterSettings reads, so it has
// to run first in a start.
void MuxBroadcastCommander::CheckMultiQualityMode() {
    settings::QuorvinSettings* store = settingsOf(this);
    const int current = store ? int(store->GetCurrentSettingsLevel()) : settings::LEVEL_NORMAL;
    if (settings::QuorvinSettings::IsMultiQualityLevel(current)) {
        // Set before the call below, because ApplyProfiles returns at once unless the mode is
        // already multi-quality.
        m_multiQuality = true;
        ApplyProfiles();
        m_mainProfileIndex = GetMainBroadcasterIndex();
        return;
    }
    // Single mode uses the front chain alone. The other entries keep their flags from an earlier
    // start, so later code has to test the mode as well as the enabled flag.
    m_multiQuality = false;
    m_mainProfileIndex = 0;
    if (m_profiles.empty())
        return;
    MuxBroadcastProfile& first = m_profiles.front();
    first.main = true;
    first.enabled = true;
    first.videoCodec = store ? store->GetGeneralLevel(current)->RtmpVideoCodec() : 0;
}

// Enables the profiles the current level publishes, takes over their codecs and marks as main
// those whose frame equals the level's own. If none matches, the enabled profile with the largest
// frame is marked instead.
void MuxBroadcastCommander::ApplyProfiles() {
    settings::QuorvinSettings* store = settingsOf(this);
    if (!m_multiQuality || !store)
        return;
    const int current = store->GetCurrentSettingsLevel();
    auto currentGeneral = store->GetGeneralLevel(current);
    const int width = currentGeneral->Widget_width();
    const int height = currentGeneral->Widget_height();
    const std::vector<settings::SettingsLevelType> published = store->GetMultiQualityProfiles(current);
    for (MuxBroadcastProfile& profile : m_profiles) {
        const bool listed = std::find(published.begin(), published.end(), profile.profileId) != published.end();
        if (!listed) {
            profile.enabled = false;
            continue;
        }
        auto general = store->GetGeneralLevel(profile.profileId);
        profile.enabled = true;
        profile.videoCodec = general->RtmpVideoCodec();
        // Several profiles can have the same frame and all be marked; GetMainBroadcasterIndex
        // settles it by taking the first in table order.
        profile.main = general->Widget_width() == width && general->Widget_height() == height;
    }
    if (GetMainBroadcasterIndex() >= 0)
        return;
    // The level's width and height came from different profiles: the largest frame leads.
    MuxBroadcastProfile* largest = nullptr;
    // Starts below zero so that even a profile with an area of 0 can be picked.
    long long largestArea = -1;
    for (MuxBroadcastProfile& profile : m_profiles) {
        if (!profile.enabled)
            continue;
        auto general = store->GetGeneralLevel(profile.profileId);
        const long long area = (long long)general->Widget_width() * general->Widget_height();
        // Strictly greater, so of two equal areas the earlier profile in the table stays. 1280x720
        // (921600) wins over 640x480 (307200).
        if (area > largestArea) {
            largest = &profile;
            largestArea = area;
        }
    }
    // Null only when no profile is enabled; the main index then becomes -1.
    if (!largest)
        return;
    largest->main = true;
    DebugLog("MuxBroadcastCommander: no profile has the frame %dx%d of the level, %s leads as the largest",
             width, height, levelDisplayName(largest->profileId));
}

// A disabled profile may still carry a main mark from an earlier start, so both flags are tested.
// Returns -1 when no enabled profile is marked.
int MuxBroadcastCommander::GetMainBroadcasterIndex() const {
    for (size_t index = 0; index < m_profiles.size(); ++index) {
        if (m_profiles[index].main && m_profiles[index].enabled)
            return int(index);
    }
    return -1;
}

// Sends the settings to the participating chains through their broadcasters. Without a settings
// store it sends nothing.
void MuxBroadcastCommander::SetBroadcasterSettings() {
    settings::QuorvinSettings* store = settingsOf(this);
    if (!store)
        return;
    auto global = store->GetGlobal();
    const int current = store->GetCurrentSettingsLevel();
    // Null for an index of -1 or an empty table; the steps below then leave out the main chain.
    MuxBroadcastProfile* mainProfile =
        m_mainProfileIndex >= 0 && size_t(m_mainProfileIndex) < m_profiles.size() ? &m_profiles[size_t(m_mainProfileIndex)]
                                                                                   : nullptr;

    // 1. Which chain also feeds the CDN entry point.
    int cdnProfile = mainProfile ? mainProfile->profileId : kNoCdnProfile;
    // The table's suffixes are compared with a leading underscore, so a stored "abc" is looked up
    // as "_abc".
    const std::string overspill = "_" + store->GetGeneralLevel(current)->GetItemContent("overspill_level");
    const auto row = std::find_if(std::begin(settings::LEVELS_NAMES), std::end(settings::LEVELS_NAMES),
                                  [&overspill](const settings::LevelName& level) { return overspill == level.suffix; });
    if (row != std::end(settings::LEVELS_NAMES))
        cdnProfile = row->type;
    else
        DebugLog("MuxBroadcastCommander: Cant find overspill level %s", overspill);
    // Comes last so that an empty entry overrides both the main profile and the overspill level:
    // no chain is then switched on.
    if (global->GetItemContent("prodE").empty())
        cdnProfile = kNoCdnProfile;

    for (MuxBroadcastProfile& profile : m_profiles) {
        // In single mode the other chains may still look enabled from an earlier multi-quality
        // start, so all but the front one are passed over.
        if (!profile.enabled || (!m_multiQuality && &profile != &m_profiles.front()))
            continue;
        // Sent to every participating chain, with false as well as true, so that a choice from an
        // earlier start is replaced.
        StreamToAkamaiCmd cdn;
        cdn.enabled = profile.profileId == cdnProfile;
        DebugLog("MuxBroadcastCommander: [%s] Akamai broadcast %d", levelDisplayName(profile.profileId),
                 int(cdn.enabled));
        profile.broadcaster->execCommand(&cdn);
    }

    // 2. Recording.
    const bool saveToFile = global->GetItemValue<bool>("savetofile", true);
    const bool onlyHighest = global->GetItemValue<bool>("record_only_highest", false);
    if (mainProfile) {
        SaveToFileCmd save;
        // The main chain ignores record_only_highest; that setting only holds back the other
        // chains further down.
        save.enabled = saveToFile && CodecMayRecord(mainProfile->videoCodec);
        mainProfile->broadcaster->execCommand(&save);
    }

    // 3. One stamp and number for every chain of this start.
    const std::time_t now = m_now();
    std::tm local{};
    localtime_r(&now, &local);
    // Made once from a single clock reading; chains that each read the clock could get different
    // stamps and numbers across a second boundary.
    const std::string stamp = StartStamp(local);
    const uint32_t number = BroadcastNumber(local);
    const std::string channel = global->GetItemContent("rtmp_quorvin_channel");
    const auto sendChannel = [&](BroadcastCommander& broadcaster, int level) {
        SetQuorvinChannelCmd channelCommand;
        channelCommand.channelName = channel;
        channelCommand.secondText = stamp;
        channelCommand.broadcastNumber = number;
        broadcaster.execCommand(&channelCommand);
        SetProfileLevelTypeCmd levelCommand;
        levelCommand.level = level;
        broadcaster.execCommand(&levelCommand);
    };

    // The single chain is given the selected level, not its own profile id, and no folder command.
    if (!m_multiQuality) {
        if (!m_profiles.empty())
            sendChannel(*m_profiles.front().broadcaster, current);
        return;
    }
    // User "anna" with the stamp "20240305-090702" gives "anna20240305-090702_multibitrate", the
    // same folder for every chain of the start.
    const std::string folder = global->User_name() + stamp + "_multibitrate";
    for (MuxBroadcastProfile& profile : m_profiles) {
        if (!profile.enabled)
            continue;
        // The main chain already had its recording command above; a second one here would apply
        // record_only_highest to it.
        if (&profile != mainProfile) {
            SaveToFileCmd save;
            save.enabled = saveToFile && CodecMayRecord(profile.videoCodec) && !onlyHighest;
            profile.broadcaster->execCommand(&save);
        }
        sendChannel(*profile.broadcaster, profile.profileId);
        SetUserNameFolderCmd folderCommand;
        folderCommand.folderName = folder;
        profile.broadcaster->execCommand(&folderCommand);
    }
}
