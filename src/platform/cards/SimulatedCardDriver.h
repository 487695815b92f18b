#pragma once

#include "platform/cards/CardDriver.h"
#include "platform/cards/SimulatedCardScenario.h"

#include <string>

// The simulated driver: the cards (and later boxes) a scenario describes. Every iterator it
// creates lists the scenario's cards afresh.
class SimulatedCardDriver : public CardDriver {
public:
    // The scenario file the driver module reads beside itself.
    static constexpr const char* kScenarioFile = "simulated-cards.txt";

    explicit SimulatedCardDriver(SimulatedCardScenario scenario) : m_scenario(std::move(scenario)) {}

    IDeckLinkIterator* CreateDeckLinkIteratorInstance() override;

    const SimulatedCardScenario& scenario() const { return m_scenario; }

private:
    SimulatedCardScenario m_scenario;
};
