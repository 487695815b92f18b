#pragma once

#include "platform/cards/SimulatedCardScenario.h"

class IDeckLinkIterator;

// The simulated card family: an iterator over the scenario's cards. Each card has attributes,
// a configuration that remembers its connections, and an input whose capture thread paces a
// moving UYVY pattern (and a right-eye picture in 3D) and one tone per audio channel by the card's
// own clock, with the scenario's anomalies.
IDeckLinkIterator* CreateSimulatedDeckLinkIterator(const SimulatedCardScenario& scenario);
