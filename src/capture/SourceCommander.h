#pragma once

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/RateLimitedLog.h"
#include "capture/SourceStartGate.h"

#include <atomic>
#include <cstdio>
#include <functional>

// The fan-out from the frame clock to the video and audio sources. Not threaded: packets arrive on
// the clock's thread. Input pin 9 takes the start and stop packets, the ticks and the sync
// packets; each tick goes to every active source (output 6 the desktop, 7 the camera, 8 the
// audio), which answers at once with its media on inputs 0, 1 and 2. Output pins 3 and 4 send
// video, output pin 5 sends audio, each with its source's start and stop.
//
// The three sources come from factories, so that sources built in libraries above this one keep
// their names, order and pins; a factory left empty gives the built-in stand-in.
class SourceCommander : public CommandTarget {
public:
    static constexpr int kClockPin = 9;
    static constexpr int kVideoPin = 3;
    static constexpr int kSecondVideoPin = 4;
    static constexpr int kAudioPin = 5;
    static constexpr int kDesktopTickPin = 6;
    static constexpr int kCameraTickPin = 7;
    static constexpr int kAudioTickPin = 8;
    static constexpr int kDesktopInPin = 0;
    static constexpr int kCameraInPin = 1;
    static constexpr int kAudioInPin = 2;
    static constexpr int kDesktopOutPin = 2; // the desktop source's output
    static constexpr int kSourceOutPin = 1;  // the camera's and the audio source's output
    static constexpr int kDefaultSourceTimeOutMs = 30000;

    using Factory = std::function<CommandTarget*(CommandTarget* parent, const char* name)>;
    struct Factories {
        Factory desktop;
        Factory camera;
        Factory audio;
    };
    // Whether the camera and the audio take part in the broadcast that starts.
    struct Links {
        bool camera = false;
        bool audio = false;
    };
    using LinkSource = std::function<Links()>;

    SourceCommander(CommandTarget* parent, const char* name, const Factories& factories = {});
    ~SourceCommander() override;

    void setLinkSource(LinkSource source) { m_linkSource = std::move(source); }

    void initialize() override;
    void execCommand(Command* command) override;
    // Media and sync packets: held back until the awaited sources have shown a first frame, then
    // rebased to it.
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    CommandTarget* desktop() const { return m_desktop; }
    CommandTarget* camera() const { return m_camera; }
    CommandTarget* audio() const { return m_audio; }
    const SourceStartGate& gate() const { return m_gate; }

private:
    void CreateChilds(const Factories& factories);
    void MakeConnections();
    void MakeDisconnections();
    void fanOutTick(Packet* tick);
    void sendCopies(const Packet& packet);
    void checkSourceTimeOut(double tickTime);
    void ClosePerfomanceLog();
    void onRestartAudioDevicesCmd();
    void onConnectAudioGrabberCmd();
    void onSetStopTimePointCmd(const SetStopTimePointCmd& command);

    CommandTarget* m_desktop = nullptr;
    CommandTarget* m_camera = nullptr;
    CommandTarget* m_audio = nullptr;
    SourceStartGate m_gate;
    LinkSource m_linkSource;
    std::atomic<bool> m_broadcasting{false};
    std::atomic<bool> m_desktopEnabled{false};
    std::atomic<bool> m_cameraEnabled{false};
    std::atomic<bool> m_cameraLinked{false};
    std::atomic<bool> m_audioLinked{false};
    bool m_connected = false;
    FILE* m_perfLog = nullptr;
    int m_tickCount = 0;
    double m_firstTickTime = -1.0;
    int m_sourceTimeOutMs = kDefaultSourceTimeOutMs;
    bool m_sourceTimeOutLogged = false; // a bad setting is logged once
    bool m_timeOutReported = false;
    RateLimitedLog m_invalidCallLog;
};
