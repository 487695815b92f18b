#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTMP4VsoftWriter;

// The kit recording path of one quality profile, in place of RTMPFileWriterCommander when
// "UseVsoftMp4" is above 0. It keeps the encoders' announcements (parameter sets, audio
// configuration), opens a writer at every start with the current level's settings and a
// time-stamped name, hands it every packet that passes and finishes it at the stop. Every packet
// is handed on, recorded or not.
//
// Threads: packets, start and stop on the chain's thread; the announcements on the encoders'
// threads. m_mutex (re-entrant) guards the writer and the announcements.
class MP4vSoftsMuxerCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 54;

    MP4vSoftsMuxerCommander(CommandTarget* parent, const char* name);
    ~MP4vSoftsMuxerCommander() override;

    void initialize() override {}
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(Packet* startPacket) override;

    // The open writer, for tests; null when idle. Use under no other thread's packets.
    QTMP4VsoftWriter* writer() { return m_pWriter.get(); }

private:
    void onSendSpsPpsCmd(Command* command);
    void onSendAudioConfigCmd(Command* command);

    std::unique_ptr<QTMP4VsoftWriter> m_pWriter;
    Mutex m_mutex;
    std::vector<uint8_t> m_sps;
    std::vector<uint8_t> m_pps;
    std::vector<uint8_t> m_audioConfig;
    std::string m_streamName;
};
