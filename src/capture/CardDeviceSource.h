#pragma once

#include <memory>
#include <string>
#include <vector>

class CaptureDevBase;
class RootServices;

// Card devices that come and go while the program runs (the streaming boxes' registry), as the
// capture front end reads them: a copy of the list taken under the source's own lock.
class CardDeviceSource {
public:
    virtual ~CardDeviceSource() = default;
    virtual std::vector<std::shared_ptr<CaptureDevBase>> cardDevices() = 0;
};

// Tells the GUI thread that the device with the path came (state 0) or went (state 1); nothing
// without a root.
void postDeviceStateEvent(RootServices* root, const std::string& path, int state);
