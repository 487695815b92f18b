#pragma once

#include "RTMP/FlashField.h"

#include <memory>
#include <vector>

// An ordered list of AMF0 values without a marker of its own: the body of a command or data
// message. A list owns its values.
class FlashFieldArrayField : public FlashField {
public:
    FlashFieldArrayField() : FlashField(kValueList) {}

    int read_value(RtmpIoStream* stream) override;
    int write_value(RtmpIoStream* stream) override;
    int write_header(RtmpIoStream*) override { return 0; }

    int clear();
    void add(std::unique_ptr<FlashField> value) { m_values.push_back(std::move(value)); }
    const std::vector<std::unique_ptr<FlashField>>& Values() const { return m_values; }
    int Count() const { return int(m_values.size()); }
    FlashField* At(int index) const {
        return index >= 0 && index < Count() ? m_values[size_t(index)].get() : nullptr;
    }

protected:
    explicit FlashFieldArrayField(int type) : FlashField(type) {}
    int writeValues(RtmpIoStream* stream);

    std::vector<std::unique_ptr<FlashField>> m_values;
};
