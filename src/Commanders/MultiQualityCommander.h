#pragma once

#include "Commanders/ProfileInfo.h"
#include "Control/CommandTarget.h"

#include <atomic>
#include <memory>
#include <vector>

class VideoFrame;

// Gives every video frame of a multi-quality broadcast one copy per quality profile, scaled to the
// profile's picture size and stamped with its id, by which the encoder fan-out routes it. The
// frame itself goes first, for the last profile of its own size, and the copies follow in profile
// order; every earlier profile of that size gets a same-size copy. Single-quality levels and "parallel_stream" pass frames unchanged.
//
// At start the profiles are offered to the encoders (TryToApplyVideoSettingsCmd through the root
// of the tree) and kept as they answer. A profile of no size (a broken level file) is skipped,
// logged once per broadcast.
//
// Not threaded: frames and the start hook run on the chain's thread; StopBroadcastCmd may come
// from any thread and only clears the broadcasting flag.
class MultiQualityCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 50;

    MultiQualityCommander(CommandTarget* parent, const char* name = "MultiQualityCommander");
    ~MultiQualityCommander() override;

    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void execCommand(Command* command) override;

    const std::vector<ProfileInfo>& profiles() const { return m_profiles; }
    bool isMultiMode() const { return m_multiMode; }

private:
    void createProfiles();
    // A copy of `frame` scaled to `profile`, or null when it cannot be made.
    std::unique_ptr<VideoFrame> makeCopy(const VideoFrame& frame, const ProfileInfo& profile);
    void reportNoMemory();

    std::vector<ProfileInfo> m_profiles;
    std::atomic<bool> m_broadcasting{false};
    bool m_multiMode = false;
};
