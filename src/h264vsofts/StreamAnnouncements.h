#pragma once

#include "platform/codec/AvcConfigurationRecord.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The byte layouts and figures the encoders announce their streams with (the AVC decoder
// configuration record comes from the codec layer).

// A measured rate in kbit/s: bytes x 8 / milliseconds, truncated; 0 for an empty window.
int32_t BitrateKbps(int64_t bytes, double windowMs);
