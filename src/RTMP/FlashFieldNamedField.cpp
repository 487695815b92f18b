/*
 * Reads and writes a property as a name followed by a complete value with its marker.
 */
#include "RTMP/FlashFieldNamedField.h"

#include "RTMP/RtmpIoStream.h"

FlashFieldNamedField::FlashFieldNamedField(std::string name, std::unique_ptr<FlashField> value)
    : FlashField(kNamedField), m_value(std::move(value)) {
    m_name.SetValue(std::move(name));
}

int FlashFieldNamedField::read_value(RtmpIoStream* stream) {
    // The name goes through read_value() directly, because AMF0 property names carry a length but
    // no string marker.
    if (const int result = m_name.read_value(stream))
        return result;
    m_value = field_read_type_and_data(stream);
    return m_value && !stream->Error() ? 0 : -1;
}

int FlashFieldNamedField::write_value(RtmpIoStream* stream) {
    if (const int result = m_name.write_value(stream))
        return result;
    if (!m_value)
        return -1;
    return m_value->write(stream);
}
