#pragma once

#include "platform/cards/SimulatedCardScenario.h"

#include <memory>

class IBMDStreamingDiscovery;
class SimulatedBoxHub;

// The simulated streaming family: boxes that come and go (plug, unplug) and, while capturing,
// encode the moving picture of SimulatedBoxPattern.h with libx264 (no B-frames) and two tones with
// the AAC encoder, paced by the box's clock. Notifications run on one thread of the hub.
class SimulatedStreaming {
public:
    explicit SimulatedStreaming(const std::vector<SimulatedBoxDescription>& boxes);
    ~SimulatedStreaming();

    IBMDStreamingDiscovery* createDiscovery();
    // Plugging a present box, or unplugging an absent one, does nothing.
    void plugBox(size_t index);
    void unplugBox(size_t index);

private:
    std::shared_ptr<SimulatedBoxHub> m_hub;
};
