#pragma once

#include "RTMP/FlashFieldArrayField.h"

// AMF0 strict array (marker 10): a 32-bit count and that many typed values.
class FlashStrictArrayField : public FlashFieldArrayField {
public:
    FlashStrictArrayField() : FlashFieldArrayField(kStrictArray) {}

    int read_value(RtmpIoStream* stream) override;
    int write_value(RtmpIoStream* stream) override;
    int write_header(RtmpIoStream* stream) override { return FlashField::write_header(stream); }

    int DeclaredCount() const { return m_count; }

private:
    int m_count = 0;
};
