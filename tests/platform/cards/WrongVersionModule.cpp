// A driver module of another interface version.
#include "platform/cards/CardDriver.h"

extern "C" __attribute__((visibility("default"))) int ostrivane_card_driver_version() {
    return CardDriver::kInterfaceVersion + 1;
}

extern "C" __attribute__((visibility("default"))) CardDriver* ostrivane_card_driver_create(const char*) {
    return new CardDriver;
}
