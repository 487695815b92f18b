#pragma once

#include <string>

// A capture card or streaming box behind the capture front end. The card layer implements it;
// the front end only lists and releases the devices.
class CaptureDevBase {
public:
    virtual ~CaptureDevBase() = default;
    virtual std::string devicePath() const = 0;
    // Capture of the card; a card that does not start answers false.
    virtual bool Start() { return false; }
    virtual void Stop() {}
    virtual bool Started() const { return false; }
    // The card's stored configuration chunk; false when it does not load.
    virtual bool UnserializeConfig(const std::string& config) {
        (void)config;
        return false;
    }
};
