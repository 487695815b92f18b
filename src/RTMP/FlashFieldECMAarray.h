#pragma once

#include "RTMP/FlashFieldArrayNamedField.h"

// AMF0 ECMA array (marker 8): a 32-bit count, then properties as in an object. The count is kept as
// read; the end marker, not the count, ends the properties.
class FlashFieldECMAarray : public FlashFieldArrayNamedField {
public:
    FlashFieldECMAarray() : FlashFieldArrayNamedField(kEcmaArray) {}

    int read_value(RtmpIoStream* stream) override;
    int write_value(RtmpIoStream* stream) override;

    int Count() const { return m_count; }

private:
    int m_count = 0;
};
