#pragma once

#include "Control/CommandTarget.h"
#include "Control/RateLimitedLog.h"
#include "h264vsofts/AudioEncoderInputConversion.h"

#include <memory>
#include <string>
#include <vector>

class AudioFrame;
class CommandPacket;
class H264vSoftsEncoderCommander;
class MP3EncoderCommander;
class ThreadWrapperCommander;
class VideoFrame;

namespace settings {
class QuorvinSettings;
}

// The encoders of every quality profile: one H.264 encoder commander and one audio encoder
// commander per profile, each behind a thread wrapper of its own. Not threaded itself: video, audio
// and their start and stop packets arrive on the processing chain's thread (pins 0 and 2), encoded
// frames come back on the encoders' threads (pins 1 and 3) and leave on outputs 1 and 3 untouched.
//
// Video entering pin 0 loops through output 0 to pin 6, where each frame goes to the encoder of its
// profile (or, in a single-stream broadcast, to the first); audio and command packets are copied to
// every encoder of the broadcast, each copy stamped with its encoder's profile. At every broadcast
// start the fan-out decides the live profiles, gives each H.264 encoder its settings and rewires its
// inner pins before the start packet travels on; when the profile lists or "parallel_stream" changed
// since the lists were built, the lists are built anew first.
//
// The encoders' outputs do not come back through the fan-out's own inputs: a commander holds its
// start lock while it passes a start packet on, and the start it hands to an encoder returns on the
// encoder's thread before that hand-over ends. They arrive at a small relay that sends them on the
// fan-out's outputs 1 and 3.
class EncoderCommander : public CommandTarget {
public:
    static constexpr int kVideoIn = 0;
    static constexpr int kVideoOut = 1;
    static constexpr int kAudioIn = 2;
    static constexpr int kAudioOut = 3;
    static constexpr int kEncodedVideoIn = 1;
    static constexpr int kEncodedAudioIn = 3;
    static constexpr int kVideoPin = 6;
    static constexpr int kFirstAudioPin = 20;
    static constexpr int kKind = 7;

    struct VideoEncoders {
        int width = 0;
        int height = 0;
        double fps = 0;
        bool vbr = false;
        int videoBitrate = 0;
        int qualityOrCpu = 0;
        int keyFramesEvery = 0;
        bool highProfile = false;
        bool fastRc = false;
        int profileId = 10;
        bool main = false;
        int outputPin = 0;
        std::shared_ptr<H264vSoftsEncoderCommander> encoder;
        std::shared_ptr<ThreadWrapperCommander> wrapper;
        bool enabled = false;
    };

    struct AudioEncoder {
        bool connected = false;
        int outputPin = -1;
        int profileId = 10;
        std::shared_ptr<ThreadWrapperCommander> wrapper;
        std::shared_ptr<MP3EncoderCommander> encoder;
    };

    EncoderCommander(CommandTarget* parent, const char* name);
    ~EncoderCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    // The conversion step every audio encoder made from now on takes (see MP3EncoderCommander).
    void setAudioConversionFactory(AudioEncoderConversionFactory factory) {
        m_conversionFactory = std::move(factory);
    }

    int GetEncoderIndex(const VideoFrame* frame) const;
    int GetMainEncoderIndex() const;

    const std::vector<std::unique_ptr<VideoEncoders>>& videoEncoders() const { return m_videoEncoders; }
    const std::vector<std::unique_ptr<AudioEncoder>>& audioEncoders() const { return m_audioEncoders; }
    int connectedAudioEncoders() const { return m_connectedAudio; }
    bool perProfileRouting() const { return m_perProfile; }

private:
    void InitializeEncodersList();
    void InitializeAudioEncodersList();
    void AddTargets();
    void releaseLists();
    bool listsStale() const;
    void ApplyProfiles();
    void MakeConnections();
    void MakeDisconnections();
    void ConnectEncoders(int firstPin);
    void ConnectAudioEncoders(int firstPin);
    void DisconnectEncoders(int firstPin);
    void DisconnectAudioEncoders(int firstPin);
    void SendToAllEncoders(CommandPacket* packet);
    void SendToAllAudioEncoders(Packet* packet);
    void SaveDebugImage(const VideoFrame& frame);
    void startDebugImages();
    settings::QuorvinSettings* settingsRoot() const;
    int firstVideoPin() const;

    std::vector<std::unique_ptr<VideoEncoders>> m_videoEncoders;
    bool m_perProfile = false;
    bool m_multiQuality = false;
    std::vector<std::unique_ptr<AudioEncoder>> m_audioEncoders;
    int m_connectedAudio = 0;
    bool m_started = false;
    bool m_listsBuilt = false;
    // What the lists were built from.
    std::vector<int> m_builtUnion;
    bool m_builtParallel = false;

    // The video path's (the chain thread's).
    std::vector<uint8_t> m_debugImage;
    int m_debugImageCounter = 0;
    std::string m_debugFolder;
    bool m_debugSaving = false;
    bool m_debugFailureLogged = false;
    RateLimitedLog m_noEncoderLog;
    // Where the encoders' outputs arrive (see EncoderCommander.cpp).
    class EncodedReturn;
    std::unique_ptr<EncodedReturn> m_return;
    AudioEncoderConversionFactory m_conversionFactory;
};
