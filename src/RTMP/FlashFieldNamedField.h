#pragma once

#include "RTMP/FlashField.h"
#include "RTMP/FlashFieldString.h"

#include <memory>
#include <string>

// One property of an AMF0 object: a name without marker and a value with its own marker.
class FlashFieldNamedField : public FlashField {
public:
    FlashFieldNamedField() : FlashField(kNamedField) {}
    FlashFieldNamedField(std::string name, std::unique_ptr<FlashField> value);

    int read_value(RtmpIoStream* stream) override;
    int write_value(RtmpIoStream* stream) override;
    int write_header(RtmpIoStream*) override { return 0; }

    const std::string& Name() const { return m_name.Value(); }
    FlashField* Value() const { return m_value.get(); }

private:
    FlashFieldString m_name;
    std::unique_ptr<FlashField> m_value;
};
