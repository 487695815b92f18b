#pragma once

#include "Control/CommandTarget.h"

#include <memory>

class ColorCorrectionCommander;
class ColorspaceConverterCommander;
class ConstantFrameRate;
class EffectsCommander;
class MixerCommander;
class MultiQualityCommander;
class PreviewCommander;
class RescalerCommander;
class ThreadWrapperCommander;
class UvMeterCommander;

// The processing chain between the sources and the encoders. It owns the ten stages, wires their
// pins once when it is built and does no media work itself: a packet on input pin n leaves on
// output pin n, on the calling thread. Input 0 (video) goes into the thread wrapper and through
// colour space to RGB, crop and scale, the effects, the mixer (passing video), colour correction,
// the preview, the constant frame rate, the quality-profile copies and colour space to YUV12, out
// on pin 1; input 3 (audio) goes through the wrapper, the mixer and the preview, out on pin 4.
// Commands reach the stages in registration order, which differs from the order of creation.
//
// Threads: built and destroyed on the GUI thread. Packets arrive on the frame clock's thread and
// are queued by the thread wrapper, whose thread then carries them through every stage. The ends of
// both roads come back into this commander on the wrapper's thread, while a start or stop packet's
// sender may still wait in the wrapper's hand-over: so packets are taken on the sender's thread and
// start and stop are counted without the hook lock (the hooks do nothing).
class ProcessorCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 13;
    static constexpr int kVideoIn = 0;
    static constexpr int kVideoOut = 1;
    static constexpr int kAudioIn = 3;
    static constexpr int kAudioOut = 4;

    ProcessorCommander(CommandTarget* parent, const char* name);
    ~ProcessorCommander() override;

    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceivePacketNotification(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    void CreateChilds();
    void MakeConnections();
    void MakeDisconnections();

    ThreadWrapperCommander& threadWrapper() { return *m_threadWrapper; }
    ColorspaceConverterCommander& colorspaceConverter() { return *m_colorspaceConverter; }
    ColorCorrectionCommander& colorCorrection() { return *m_colorCorrection; }
    RescalerCommander& rescaler() { return *m_rescaler; }
    ConstantFrameRate& constantFrameRate() { return *m_constantFrameRate; }
    EffectsCommander& effects() { return *m_effects; }
    MixerCommander& mixer() { return *m_mixer; }
    PreviewCommander& preview() { return *m_preview; }
    MultiQualityCommander& multiQuality() { return *m_multiQuality; }
    UvMeterCommander& uvMeter() { return *m_uvMeter; }

private:
    std::unique_ptr<ThreadWrapperCommander> m_threadWrapper;
    std::unique_ptr<ColorspaceConverterCommander> m_colorspaceConverter;
    std::unique_ptr<ColorCorrectionCommander> m_colorCorrection;
    std::unique_ptr<RescalerCommander> m_rescaler;
    std::unique_ptr<ConstantFrameRate> m_constantFrameRate;
    std::unique_ptr<EffectsCommander> m_effects;
    std::unique_ptr<MixerCommander> m_mixer;
    std::unique_ptr<PreviewCommander> m_preview;
    std::unique_ptr<MultiQualityCommander> m_multiQuality;
    std::unique_ptr<UvMeterCommander> m_uvMeter;
    // Both on in the system as built; the wiring honours them so that either option stays defined.
    bool m_useThreadWrapper = true;
    bool m_useConstantFrameRate = true;
};
