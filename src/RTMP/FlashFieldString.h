#pragma once

#include "RTMP/FlashField.h"

#include <string>

// AMF0 string (marker 2): a 16-bit byte length and the bytes; there is no long-string form.
class FlashFieldString : public FlashField {
public:
    FlashFieldString() : FlashField(kString) {}
    explicit FlashFieldString(std::string value) : FlashField(kString), m_value(std::move(value)) {}

    int read_value(RtmpIoStream* stream) override;
    int write_value(RtmpIoStream* stream) override;

    const std::string& Value() const { return m_value; }
    void SetValue(std::string value) { m_value = std::move(value); }

private:
    std::string m_value;
};
