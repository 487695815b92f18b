#pragma once

#include "Control/CommandTarget.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class MP4vSoftsMuxerCommander;
class RTMPFileWriterCommander;
class RTMPWriterCommander;

// The output end of one quality profile: it owns the profile's RTMP writer, its CDN writer and its
// two recorders, and at every start threads those that take part between its outputs 0/1 and its
// return inputs 4/5 (recorder, then CDN writer, then RTMP writer); what comes back leaves on
// outputs 4/5 for the sink. It names the profile's stream at the start and again whenever the
// writer reconnects in place.
//
// Threads: created and destroyed on the GUI thread; packets, start and stop arrive on the chain's
// queue thread, which runs the whole chain. The settings commands arrive on the thread that runs
// the owner's start, before that start packet enters the chain; RequestStreamNameCmd on the chain
// thread. The flags are atomic, the texts under m_textLock. Start and stop packets are counted as the
// base counts them, on the way out and again on the way back: the stop hook runs with the fourth
// stop packet, once the chain has passed both.
class BroadcastCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 3;
    static constexpr int kReturnVideoPin = 4;
    static constexpr int kReturnAudioPin = 5;

    BroadcastCommander(CommandTarget* parent, const char* name);
    ~BroadcastCommander() override;

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(Packet* startPacket) override;

    // user + number (at least four digits) + start stamp + quality suffix (multi-quality only) +
    // "_" + video plus audio bit rate of the level. Fills the start stamp when none is set.
    std::string BuildChannelName(int level, int number);
    // The suffix of a level in a multi-quality broadcast ("-mobile" ... "-custom").
    static const char* QualitySuffix(int level);
    void SetStreamName();
    void MakeConnections();
    void MakeDisconnections();

    std::string streamName() const;
    std::string startStamp() const;
    // The recording folder of a multi-quality broadcast, as the last SetUserNameFolderCmd named it.
    std::string userFolder() const;
    bool savesToFile() const { return m_saveToFile.load(); }
    bool streamsToAkamai() const { return m_streamToAkamai.load(); }
    int profileLevel() const { return m_profileLevel.load(); }

    RTMPWriterCommander& rtmpWriter() { return *m_pRtmpWriter; }
    RTMPWriterCommander& akamaiWriter() { return *m_pAkamaiWriter; }
    RTMPFileWriterCommander& fileWriter() { return *m_pFileWriter; }
    MP4vSoftsMuxerCommander& vsoftMuxer() { return *m_pVsoftMuxer; }

private:
    void CreateChilds();
    // The recorder the current start chose: the kit recorder when "UseVsoftMp4" is above 0.
    CommandTarget* recorder();

    std::unique_ptr<RTMPWriterCommander> m_pRtmpWriter;
    std::unique_ptr<MP4vSoftsMuxerCommander> m_pVsoftMuxer;
    std::unique_ptr<RTMPFileWriterCommander> m_pFileWriter;
    std::unique_ptr<RTMPWriterCommander> m_pAkamaiWriter;

    std::atomic<bool> m_saveToFile{false};
    std::atomic<bool> m_rtmpWriterEnabled{false};
    std::atomic<bool> m_useVsoftMp4{false};
    std::atomic<bool> m_streamToAkamai{false};
    std::atomic<int> m_profileLevel{1};

    mutable std::mutex m_textLock;
    std::string m_startStamp;
    std::string m_streamName;
    std::string m_userFolder;
};
