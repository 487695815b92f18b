/*
 * Keeps one double between the wire and its users: FlashField::write() sends the marker, then
 * calls write_value() here for the number itself.
 */
#pragma once

#include "RTMP/FlashField.h"

// AMF0 number (marker 0): an IEEE 754 double.
class FlashFieldNumber : public FlashField {
public:
    explicit FlashFieldNumber(double value = 0) : FlashField(kNumber), m_value(value) {}

    int read_value(RtmpIoStream* stream) override;
    int write_value(RtmpIoStream* stream) override;

    double Value() const { return m_value; }
    void SetValue(double value) { m_value = value; }

private:
    double m_value;
};
