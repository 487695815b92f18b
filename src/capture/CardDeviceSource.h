#pragma once

#include <memory>
#include <vector>

class CaptureDevBase;

// Card devices that come and go while the program runs (the streaming boxes' registry), as the
// capture front end reads them: a copy of the list taken under the source's own lock.
class CardDeviceSource {
public:
    virtual ~CardDeviceSource() = default;
    virtual std::vector<std::shared_ptr<CaptureDevBase>> cardDevices() = 0;
};
