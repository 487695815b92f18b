#pragma once

#include "platform/audiodevices/AudioInputBuffer.h"

#include <string>

// A running capture of one audio input. start() opens the device and begins delivering buffers
// through the callbacks; stop() ends the delivery and returns only when no callback runs any more.
class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // The reason of the last failure, empty when none.
    virtual std::string error() const = 0;
};
