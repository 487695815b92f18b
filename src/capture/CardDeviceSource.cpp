/*
 * Wraps a device path and its state in a command and hands that command over to the root.
 */
#include "capture/CardDeviceSource.h"

#include "Control/CommandCatalogue.h"
#include "Control/RootServices.h"

void postDeviceStateEvent(RootServices* root, const std::string& path, int state) {
    if (!root)
        return;
    auto event = std::make_unique<DeviceStateEventCmd>();
    event->path = path;
    event->state = state;
    root->execCommandInQtThread(std::move(event));
}
