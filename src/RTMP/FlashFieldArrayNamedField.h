#pragma once

#include "RTMP/FlashField.h"
#include "RTMP/FlashFieldNamedField.h"

#include <memory>
#include <string>
#include <vector>

// AMF0 object (marker 3): named properties in order, closed by the end marker 00 00 09.
class FlashFieldArrayNamedField : public FlashField {
public:
    FlashFieldArrayNamedField() : FlashField(kObject) {}

    int read_value(RtmpIoStream* stream) override;
    int write_value(RtmpIoStream* stream) override;

    void add_number_field(const char* name, double value);
    void add_sting_field(const char* name, const std::string& value);
    void add(std::unique_ptr<FlashFieldNamedField> property) { m_properties.push_back(std::move(property)); }

    int clear();
    const std::vector<std::unique_ptr<FlashFieldNamedField>>& Properties() const { return m_properties; }
    // The value of the first property of that name; none when there is no such property.
    FlashField* Find(const std::string& name) const;

protected:
    explicit FlashFieldArrayNamedField(int type) : FlashField(type) {}
    int readProperties(RtmpIoStream* stream);
    int writeProperties(RtmpIoStream* stream);

    std::vector<std::unique_ptr<FlashFieldNamedField>> m_properties;
};
