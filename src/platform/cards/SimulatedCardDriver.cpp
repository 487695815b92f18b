/*
 * Hands the driver's own scenario to a new simulated card iterator.
 */
#include "platform/cards/SimulatedCardDriver.h"

#include "platform/cards/SimulatedDeckLink.h"

IDeckLinkIterator* SimulatedCardDriver::CreateDeckLinkIteratorInstance() {
    return CreateSimulatedDeckLinkIterator(m_scenario);
}
