// The simulated driver as a loadable module: it reads its scenario from the folder it was loaded
// from.
#include "platform/cards/SimulatedCardDriver.h"

extern "C" __attribute__((visibility("default"))) int ostrivane_card_driver_version() {
    return CardDriver::kInterfaceVersion;
}

extern "C" __attribute__((visibility("default"))) CardDriver*
ostrivane_card_driver_create(const char* folder) {
    const std::string path = std::string(folder ? folder : ".") + "/" + SimulatedCardDriver::kScenarioFile;
    return new SimulatedCardDriver(SimulatedCardScenario::readFile(path));
}
