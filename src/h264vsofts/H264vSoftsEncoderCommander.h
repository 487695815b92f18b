#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"
#include "Control/RateLimitedLog.h"
#include "h264vsofts/EncoderPictureGate.h"
#include "h264vsofts/H264vSoftsEncoderProfileInfo.h"

#include <atomic>
#include <memory>
#include <vector>

class H264vSoftsEncoder;
class VideoFrame;

namespace settings {
class QuorvinSettings;
}

// The video encoder stage of one encoder slot: pictures (YUV12) in on pin 0, access units
// ("H264VSOFTS") out on pin 0. Not threaded: the fan-out puts a thread wrapper in front of it, whose
// thread runs the packets, the start and the stop. Settings commands arrive on their senders'
// threads (the GUI thread, or the thread that runs the fan-out's start) and are taken under the
// settings lock; `m_mutex` guards the encoder between a picture and the stop.
//
// At every start it makes a fresh encoder for one stream or, with "parallel_stream" on a
// multi-quality level, for every stream of the level; it forces a key frame every keyFramesEvery
// pictures and flushes the encoder at the stop, before the stop packet moves on. An encoder that
// does not open is reported with error code 8 and the pictures are dropped. Pictures pass the
// gate first (EncoderPictureGate): one that waited behind too many newer ones, or that is not
// newer than the last encoded one, is dropped, counted and logged; dropped pictures count towards
// the key-frame interval, so key frames keep their spacing in time.
class H264vSoftsEncoderCommander : public CommandTarget {
public:
    H264vSoftsEncoderCommander(CommandTarget* parent, const char* name);
    ~H264vSoftsEncoderCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    // Keeps every level's "video_bitrate" in step with the encoder configuration files; run once at
    // program start.
    static void CorrectProfileXml(settings::QuorvinSettings& root);

    // The size and rate corrections the encoder applies: width up to a multiple of 4 and height up
    // by the same amount, then height up to even, bit rate into 16..30000, key-frame interval into 1..1000.
    static void CorrectVideoSettings(int& width, int& height, int& videoBitrate, int& keyFramesEvery);
    // The encoder's thread count for a single-stream encoder.
    static int SingleStreamThreads(int cores, int profilesInLevel, bool extraThread, int countEncoderThreads);
    static int MultiStreamThreads(int cores, int countEncoderThreads);
    // The position of the first profile larger in area than `area`; -1 when none is.
    static int get_insert_index(const std::vector<H264vSoftsEncoderProfileInfo>& profiles, int area);
    // -1 (keep the configured level), or 51 for pictures beyond 1300 x 800.
    static int LevelIdcFor(int width, int height);

    // For tests: the encoder of the running broadcast and the profiles it was given.
    const std::vector<H264vSoftsEncoderProfileInfo>& profiles() const { return m_profiles; }
    H264vSoftsEncoder* encoder() const { return m_encoder.get(); }
    int keyFramesEvery() const { return m_keyFramesEvery.load(); }
    const EncoderPictureGate& pictureGate() const { return m_gate; }

private:
    void onTryToApplyVideoSettingsCmd(Command* command);
    void onApplyVideoSettingsCmd(Command* command);
    void onSetEncoderProfileCmd(Command* command);
    void CreateProfiles();
    void EncodeFrame(VideoFrame* frame);
    void dropPicture(const VideoFrame& frame, EncoderPictureGate::Verdict verdict);

    // Taken over from the settings commands; read at the start.
    Mutex m_settingsLock;
    double m_fps = 0;
    int m_width = 0;
    int m_height = 0;
    int m_videoBitrate = 0;
    int m_qualityOrCpu = 0;
    bool m_extraThread = false;
    int m_profileId = 1;
    bool m_isMainProfile = false;
    std::atomic<int> m_keyFramesEvery{1};

    // The queue thread's.
    Mutex m_mutex;
    std::unique_ptr<H264vSoftsEncoder> m_encoder;
    int m_framesSinceKeyFrame = 0;
    std::vector<H264vSoftsEncoderProfileInfo> m_profiles;
    EncoderPictureGate m_gate;
    RateLimitedLog m_dropLog;
};
