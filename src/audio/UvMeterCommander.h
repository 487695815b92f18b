#pragma once

#include "Control/CommandTarget.h"

#include <array>
#include <functional>
#include <memory>

class AudioFrameConvertor;

// A pass-through stage that meters every audio source flowing through it and reports the levels
// to the windows with AudioMixerUvMeterValueCmd, at most once per source per update interval. Each
// source id 0 to 31 gets its own metering convertor, which turns the frames into 16-bit samples at
// their own rate and channel count, with gain and mute applied; the converted frames leave on
// output pin 0. Other source ids pass unmetered, other packet kinds than audio and sync are deleted.
//
// No thread of its own: packets, the start and stop hooks and the convertors run on the thread
// of whoever sends the packets, one packet at a time, so nothing is locked. Notices are handed to
// the GUI thread through the root. The meter settings are read at every start packet; before the
// first one the construction values hold.
class UvMeterCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 18;
    static constexpr int kSources = 32;

    UvMeterCommander(CommandTarget* parent, const char* name);
    ~UvMeterCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void DeleteAllAudioConvertor();

    // Program milliseconds; tests put their own clock here.
    void setTimeSource(std::function<double()> now) { m_now = std::move(now); }

    double minimum() const { return m_minimum; }
    double fall() const { return m_fall; }
    double calibration() const { return m_calibration; }
    int overloadThreshold() const { return m_overloadThreshold; }
    double minimumUpdateInterval() const { return m_minimumUpdateInterval; }

private:
    AudioFrameConvertor& convertorFor(int sourceId, int rate, int channels);
    void report(int sourceId, const AudioFrameConvertor& convertor, int channels, bool mute);

    // Touched only on the thread that delivers the packets.
    std::array<std::unique_ptr<AudioFrameConvertor>, kSources> m_convertors;
    double m_minimum = -90.0;
    double m_fall = 0.14;
    double m_calibration = 0.0;
    int m_overloadThreshold = 10;
    double m_minimumUpdateInterval = 100.0;
    std::function<double()> m_now;
};
