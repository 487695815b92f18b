#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mp4FileName.h"
#include "Control/RateLimitedLog.h"
#include "RTMP/MuxBroadcastProfile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class CommandPacket;

// One recording made during a broadcast: the recorder's file name record and its quality level.
struct LocalFileName : Mp4FileName {
    int level = 0;
};

// The entry of the broadcast output: encoded video on input 0 and encoded audio on input 1, of
// every quality profile. It owns one output chain per profile of the multi-quality lists (queue
// thread, muxer, publisher, sink; a single chain with id 10 when there are none), built once at
// initialize. At every start it decides single- or multi-quality mode, wires the chains that take
// part to the output pin pairs (0, 1), (2, 3)... and sends each its settings; then it routes every
// packet to the chain of the packet's profile. It keeps the recordings made since the start and
// renames them when the user names the recording.
//
// Threads: not threaded. Packets arrive on the senders' threads (video and audio on different
// ones); the start sequence runs on the thread of the first start packet, under the routing lock
// held exclusively while it unwires, rewires and sends the settings; routing holds it shared.
// Recorders append recorded files on their chain threads, the GUI thread renames: the list has its
// own lock. A stuck-thread reset from a chain's queue thread reaches that chain only.
class MuxBroadcastCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 51;
    static constexpr int kVideoIn = 0;
    static constexpr int kAudioIn = 1;
    static constexpr int kSingleProfileId = 10;
    static constexpr int kNoCdnProfile = 11;
    using TimeSource = std::function<std::time_t()>;

    MuxBroadcastCommander(CommandTarget* parent, const char* name);
    ~MuxBroadcastCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;

    // Packets of every kind that arrived on the input pin (0 or 1); 0 for any other pin.
    int receivedCount(int inputPin) const;

    // Settings of a start (see MuxBroadcastCommanderSettings.cpp).
    void CheckMultiQualityMode();
    void ApplyProfiles();
    int GetMainBroadcasterIndex() const;
    void SetBroadcasterSettings();
    // "%d%02d%02d-%02d%02d%02d" of the local time, and the broadcast number of the same time.
    static std::string StartStamp(const std::tm& local);
    static uint32_t BroadcastNumber(const std::tm& local);
    // Video codecs the recorders can write.
    static bool CodecMayRecord(int codec);

    // The clock of the start stamp (the local time now by default). Set before a start.
    void setTimeSource(TimeSource now) { m_now = std::move(now); }

    // For tests and the window's statistics: the table and what the last start decided.
    const std::vector<MuxBroadcastProfile>& profiles() const { return m_profiles; }
    bool isMultiQuality() const { return m_multiQuality; }
    int mainProfileIndex() const { return m_mainProfileIndex; }
    std::vector<LocalFileName> recordedFiles() const;

private:
    void CreateChilds();
    void InitializeBroadcastersList();
    void AddBroadcasterTargets();
    // Unwires and unregisters the chains, then releases them.
    void releaseChains();
    // The links inside one chain; its queue thread has ended.
    void disconnectChain(MuxBroadcastProfile& profile);
    void MakeConnections();
    void MakeDisconnections();
    void ConnectBroadcasters(CommandTarget& target, int videoPin, int audioPin, int step);
    void DisconnectBroadcasters(CommandTarget& target);
    int GetBroadcasterIndex(const Packet& packet) const;
    // Routing lock held shared.
    void SendCommandPacketToAllBroadcasters(CommandPacket* packet, bool video);
    void RedirectSendSpsPpsCmd(Command* command, int profileId);
    void RedirectInitRTMPWriterCmd(Command* command, int profileId);
    // The enabled chain of a profile, or null; routing lock held.
    MuxBroadcastProfile* enabledProfile(int profileId);
    void onLocalFileNameCmd(Command* command);
    void onRenameLocalFileCmd(Command* command);
    // A reset from one chain's queue thread: true when it was handed to that chain alone.
    bool resetStuckChain(Command* command);
    // The start wired no chain: the broadcast is refused.
    void refuseStart();
    void count(int inputPin);

    std::vector<MuxBroadcastProfile> m_profiles;
    // Changed by the start sequence under the exclusive routing lock, read under the shared one.
    std::shared_mutex m_routingLock;
    bool m_multiQuality = false;
    int m_mainProfileIndex = 0;
    bool m_wiredAny = false;

    mutable std::mutex m_filesLock;
    std::vector<LocalFileName> m_recordedFiles;

    TimeSource m_now;
    std::array<std::atomic<int>, 2> m_received{};
    RateLimitedLog m_invalidCallLog;
    RateLimitedLog m_wrongKindLog;
    RateLimitedLog m_invalidProfileLog;
};
