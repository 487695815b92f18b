#pragma once

#include <string>

// A capture card or streaming box behind the capture front end. The card layer implements it;
// the front end only lists and releases the devices.
class CaptureDevBase {
public:
    virtual ~CaptureDevBase() = default;
    virtual std::string devicePath() const = 0;
};
