#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"
#include "Control/RateLimitedLog.h"
#include "audio/MonoMode.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class AudioFrame;
class AudioFrameConvertor;
class PacketMemoryAllocator;

// Mixes the audio of up to 32 sources (frame source ids 0 to 31, arriving on input pin 1) into one
// 16-bit stream on output pin 1; packets on pin 0 (video) and other packets of pin 1 pass unchanged.
// Each source is converted to the output rate and channel count and added into a 32-bit
// accumulator at the position its time stamp names, counted in values (single 16-bit samples of the
// interleaved stream) from the start. Output follows the slowest enabled source and always keeps
// 1/30 s back for late frames; a source that lags more than 5 s behind the fastest is treated as
// silence (forced output), and when that keeps happening the GUI thread is asked to write the
// statistics and to restart the audio devices. Mixed frames are stamped from the count of values
// emitted, carry source id 65536 and get the master gain, mute, metering and a ±1 LSB dither.
//
// No thread of its own: packets, start and stop arrive on the processing thread; the window's
// volume, mono and enable commands on the GUI thread; the flush on the clock thread. Two locks:
// the output lock orders every take from the accumulator with its send, so frames leave in position
// order whichever thread flushes; the mixer lock, taken inside it, guards the sources, the
// accumulator and the master settings. Notices are posted to the GUI thread and never waited for.
class MixerCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 44;
    static constexpr int kSources = 32;
    static constexpr int64_t kMaxAccumulatorValues = 3528000; // 40 s of 44.1 kHz stereo
    static double m_time_overflow_period;   // ms between two restart checks
    static double m_time_overflow_treshold; // forced-output total that asks for a restart

    MixerCommander(CommandTarget* parent, const char* name);
    ~MixerCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    void InitAudio();
    void SendMixerRest();

    // Program milliseconds for the overflow and level timing; tests put their own clock here.
    void setTimeSource(std::function<double()> now) { m_now = std::move(now); }

    // For tests and the window: read under the mixer lock.
    int64_t emittedCount();
    int64_t sourcePosition(int sourceId);
    bool isSourceEnabled(int sourceId);
    int64_t accumulatorLength();
    double forcedOutputTotal();
    int outputSampleRate();
    int outputChannelCount();
    double masterGain();

private:
    void onAudioMixerSettingsCmd(Command* command);
    void onSetVolAudioMixerCmd(Command* command);
    void onSetMonoModeCmd(Command* command);
    void onEnableAudioDeviceMixerCmd(Command* command);
    void onDisableAudioDeviceMixerCmd(Command* command);
    void onAudioMixerFlushCmd(Command* command);

    // Under the mixer lock.
    std::unique_ptr<AudioFrame> ConvertAudioFrame(std::unique_ptr<AudioFrame> frame);
    std::unique_ptr<AudioFrame> MixAudio(const AudioFrame& frame, int sourceId);
    std::unique_ptr<AudioFrame> forceOutput(int64_t smax, int64_t lag, int sourceId);
    std::unique_ptr<AudioFrame> GetMixedAudio(int64_t values);
    bool growAccumulator(int64_t offset, int64_t& count, int sourceId);
    std::unique_ptr<AudioFrameConvertor> makeConvertor(MonoMode mode) const;
    void resetSources();
    void readStartSettings();

    // Under the output lock: gain, mute, metering and dither of a mixed frame, then the send.
    void sendMixed(std::unique_ptr<AudioFrame> mixed);
    void postLevels(int sourceId, const AudioFrameConvertor& convertor, int channels, bool mute);
    PacketMemoryAllocator* packetMemory();

    Mutex m_outputLock; // taken before m_lock
    Mutex m_lock;

    // Guarded by m_lock.
    bool m_running = false;
    std::array<std::unique_ptr<AudioFrameConvertor>, kSources> m_convertors;
    std::array<bool, kSources> m_enabled{};
    std::array<int64_t, kSources> m_positions{};
    int64_t m_emitted = 0;
    bool m_masterMute = false;
    double m_masterGain = 1.0;
    MonoMode m_monoMode = MonoMode::Sum;
    double m_lastOverflowLog = 0;
    double m_lastOverflowCheck = 0;
    double m_forcedTotal = 0;
    std::unique_ptr<int32_t[]> m_accumulator;
    int64_t m_length = 0;
    int64_t m_used = 0; // values at the front that may be non-zero; the rest are zero
    int m_sequence = 0;
    int m_rate = 44100;
    int m_channels = 2;
    bool m_addNoise = true;
    double m_meterMinimum = -90.0;
    double m_meterFall = 0.18;
    double m_meterCalibration = 0.0;
    int m_overloadThreshold = 10;
    double m_updateInterval = 100.0;

    // Guarded by m_outputLock.
    std::unique_ptr<AudioFrameConvertor> m_outputConvertor;

    std::function<double()> m_now;
    RateLimitedLog m_invalidLog, m_invalidNumberLog, m_badProcessorLog, m_badInitLog, m_invalidDataLog;
    RateLimitedLog m_resizeLog, m_overflowSendLog, m_badStampLog;
};
