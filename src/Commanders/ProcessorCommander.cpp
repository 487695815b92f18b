/*
 * Builds the processing stages, registers them for commands and joins their pins into one video
 * road and one audio road. This commander is both the entrance and the exit: it forwards a packet
 * on the pin number it came in on, and the wiring brings finished packets back on pins other than
 * the entry pins. Apart from counting command packets and telling the effects stage about entering
 * sync packets, it only passes packets along.
 */
#include "Commanders/ProcessorCommander.h"

#include "Commanders/ColorCorrectionCommander.h"
#include "Commanders/ColorspaceConverterCommander.h"
#include "Commanders/ConstantFrameRate.h"
#include "Commanders/EffectsCommander.h"
#include "Commanders/MultiQualityCommander.h"
#include "Commanders/PreviewCommander.h"
#include "Commanders/RescalerCommander.h"
#include "Control/DebugLog.h"
#include "Control/ThreadWrapperCommander.h"
#include "audio/MixerCommander.h"
#include "audio/UvMeterCommander.h"

ProcessorCommander::ProcessorCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {
    DebugLog("Creating ProcessorCommander");
    m_commander_id = kCommanderId;
    setTakesPacketsOnSendersThread(true);
    CreateChilds();
    DebugLog("Creating ProcessorCommander Done");
}

// The explicit order matters: left to themselves, the members would be destroyed in reverse order
// of declaration, with the thread wrapper last. Its thread carries packets through the other
// stages, so it has to go before them. Leaving the tree first keeps the tree from holding a
// pointer to a destroyed stage.
ProcessorCommander::~ProcessorCommander() {
    // The order the stages go in; each leaves the command tree first.
    const auto release = [this](auto& stage) {
        removeCommandTarget(stage.get());
        stage.reset();
    };
    release(m_threadWrapper);
    release(m_colorCorrection);
    release(m_colorspaceConverter);
    release(m_rescaler);
    release(m_constantFrameRate);
    release(m_effects);
    release(m_mixer);
    release(m_preview);
    release(m_multiQuality);
    release(m_uvMeter);
}

// Meant to run once, from the constructor: a second call would replace stages whose raw pointers
// are already registered. The unique_ptr members keep ownership; the wiring comes last because it
// dereferences the stages.
void ProcessorCommander::CreateChilds() {
    m_threadWrapper = std::make_unique<ThreadWrapperCommander>(this, "ProcessorThreadWrapperCommander", true);
    m_threadWrapper->m_commander_id = ThreadWrapperCommander::ProcessorWrapperId;
    m_colorspaceConverter =
        std::make_unique<ColorspaceConverterCommander>(this, "ColorspaceConverterCommander", 200, true);
    m_colorCorrection = std::make_unique<ColorCorrectionCommander>(this, "ColorCorrectionCommander");
    m_rescaler = std::make_unique<RescalerCommander>(this, "RescalerCommander");
    m_constantFrameRate = std::make_unique<ConstantFrameRate>(this, "ConstantFrameRateCommander");
    m_effects = std::make_unique<EffectsCommander>(this, "EffectsCommander");
    m_mixer = std::make_unique<MixerCommander>(this, "MixerCommander");
    m_preview = std::make_unique<PreviewCommander>(this, "PreviewCommander");
    m_multiQuality = std::make_unique<MultiQualityCommander>(this, "MultiQualityCommander");
    m_uvMeter = std::make_unique<UvMeterCommander>(this, "UvMeter");

    addCommandTarget(m_threadWrapper.get());
    addCommandTarget(m_colorspaceConverter.get());
    addCommandTarget(m_colorCorrection.get());
    addCommandTarget(m_rescaler.get());
    addCommandTarget(m_constantFrameRate.get());
    addCommandTarget(m_effects.get());
    addCommandTarget(m_mixer.get());
    addCommandTarget(m_preview.get());
    // Registered ahead of the quality stage although created after it. No pin is wired to the
    // meter here.
    addCommandTarget(m_uvMeter.get());
    addCommandTarget(m_multiQuality.get());

    MakeConnections();
}

// The arguments are the target, the source's output pin and the target's input pin. Video enters
// on pin 0, leaves this commander on output 0 into the chain and returns on input 1, which is
// forwarded to output 1; audio does the same with 3 and 4. The colour space stage is passed twice,
// through pin 1 on the way in and pin 0 on the way out, so its two pins must not be swapped.
void ProcessorCommander::MakeConnections() {
    if (m_useThreadWrapper) {
        ConnectTo(*m_threadWrapper, kVideoIn, 0);
        ConnectTo(*m_threadWrapper, kAudioIn, 1);
        m_threadWrapper->ConnectTo(*m_colorspaceConverter, 0, 1);
    } else {
        ConnectTo(*m_colorspaceConverter, kVideoIn, 1);
    }
    m_colorspaceConverter->ConnectTo(*m_rescaler, 1, 0);
    m_rescaler->ConnectTo(*m_effects, 0, 1);
    m_effects->ConnectTo(*m_mixer, 0, 0);
    m_mixer->ConnectTo(*m_colorCorrection, 0, 0);
    m_colorCorrection->ConnectTo(*m_preview, 0, PreviewCommander::kVideoPin);
    if (m_useConstantFrameRate) {
        m_preview->ConnectTo(*m_constantFrameRate, PreviewCommander::kVideoPin, 0);
        m_constantFrameRate->ConnectTo(*m_multiQuality, 0, 0);
    } else {
        m_preview->ConnectTo(*m_multiQuality, PreviewCommander::kVideoPin, 0);
    }
    m_multiQuality->ConnectTo(*m_colorspaceConverter, 0, 0);
    m_colorspaceConverter->ConnectTo(*this, 0, kVideoOut);
    if (m_useThreadWrapper)
        m_threadWrapper->ConnectTo(*m_mixer, 1, 1);
    else
        ConnectTo(*m_mixer, kAudioIn, 1);
    m_mixer->ConnectTo(*m_preview, 1, PreviewCommander::kAudioPin);
    m_preview->ConnectTo(*this, PreviewCommander::kAudioPin, kAudioOut);
}

// Undoes each connection by its source's output pin, so both option flags must still have the
// values they had when the pins were wired. Output pins 1 and 4 of this commander are not touched.
void ProcessorCommander::MakeDisconnections() {
    Disconnect(kVideoIn);
    Disconnect(kAudioIn);
    if (m_useThreadWrapper) {
        m_threadWrapper->Disconnect(0);
        m_threadWrapper->Disconnect(1);
    }
    m_colorspaceConverter->Disconnect(1);
    m_rescaler->Disconnect(0);
    m_effects->Disconnect(0);
    m_mixer->Disconnect(0);
    m_colorCorrection->Disconnect(0);
    m_preview->Disconnect(PreviewCommander::kVideoPin);
    if (m_useConstantFrameRate)
        m_constantFrameRate->Disconnect(0);
    m_multiQuality->Disconnect(0);
    m_colorspaceConverter->Disconnect(0);
    m_mixer->Disconnect(1);
    m_preview->Disconnect(PreviewCommander::kAudioPin);
}

void ProcessorCommander::ReceivePacket(Packet* packet, int inputPin) {
    SendPacket(packet, inputPin);
}

void ProcessorCommander::ReceivePacketNotification(Packet* packet, int inputPin) {
    if (packet && packet->kind == Packet::CommandPacketKind) {
        countCommandPacket(packet);
        ReceiveCommandPacket(packet, inputPin);
        return;
    }
    // The pin test matters because finished video comes back through this method on pin 1; without
    // it a sync packet would be noted again on its way out. The effects stage is told before the
    // packet moves on.
    if (packet && packet->kind == Packet::SyncPacketKind && inputPin == kVideoIn && m_effects)
        m_effects->noteEnteringSync(packet->time);
    SendPacket(packet, inputPin);
}

void ProcessorCommander::OnStartCommandPacket(Packet*) {}

void ProcessorCommander::OnStopCommandPacket() {}
