#pragma once

#include "RTMP/FlashField.h"

#include <cstdint>

// AMF0 boolean (marker 1): one byte, written as stored, read as 0 or 1.
class FlashFieldBoolean : public FlashField {
public:
    explicit FlashFieldBoolean(uint8_t value = 0) : FlashField(kBoolean), m_value(value) {}

    int read_value(RtmpIoStream* stream) override;
    int write_value(RtmpIoStream* stream) override;

    uint8_t Value() const { return m_value; }

private:
    uint8_t m_value;
};
