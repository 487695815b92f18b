#pragma once

#include "platform/cards/CardDriver.h"
#include "platform/cards/SimulatedCardScenario.h"
#include "platform/cards/SimulatedMediaLibrary.h"
#include "platform/cards/SimulatedStreaming.h"

#include <string>

// The simulated driver: the cards and streaming boxes a scenario describes, and a media library
// whose devices tests add. Every iterator it creates lists the scenario's cards afresh; tests plug
// and unplug the boxes and the media devices.
class SimulatedCardDriver : public CardDriver {
public:
    // The scenario file the driver module reads beside itself.
    static constexpr const char* kScenarioFile = "simulated-cards.txt";

    explicit SimulatedCardDriver(SimulatedCardScenario scenario)
        : m_scenario(std::move(scenario)), m_streaming(m_scenario.boxes) {}

    IDeckLinkIterator* CreateDeckLinkIteratorInstance() override;
    IBMDStreamingDiscovery* CreateBMDStreamingDiscoveryInstance() override {
        return m_streaming.createDiscovery();
    }

    mmedia::CCaptureDeviceManager* MediaDeviceManager() override { return &m_mediaLibrary; }
    SimulatedMediaLibrary& mediaLibrary() { return m_mediaLibrary; }

    void plugBox(size_t index) { m_streaming.plugBox(index); }
    void unplugBox(size_t index) { m_streaming.unplugBox(index); }

    const SimulatedCardScenario& scenario() const { return m_scenario; }

private:
    SimulatedCardScenario m_scenario;
    SimulatedStreaming m_streaming;
    SimulatedMediaLibrary m_mediaLibrary;
};
