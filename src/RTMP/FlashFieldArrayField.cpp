/*
 * Reads values until the buffer has no more data and writes them back to back, since the list has
 * neither a count nor an end marker.
 */
#include "RTMP/FlashFieldArrayField.h"

#include "RTMP/RtmpIoStream.h"

int FlashFieldArrayField::read_value(RtmpIoStream* stream) {
    while (stream->Pos() < stream->Used()) {
        std::unique_ptr<FlashField> value = field_read_type_and_data(stream);
        if (!value)
            return -1;
        // Stored before the error check, so a value read only in part stays in the list when -1 is
        // returned.
        m_values.push_back(std::move(value));
        if (stream->Error())
            return -1;
    }
    return 0;
}

int FlashFieldArrayField::writeValues(RtmpIoStream* stream) {
    for (const auto& value : m_values)
        if (const int result = value->write(stream))
            return result;
    return 0;
}

int FlashFieldArrayField::write_value(RtmpIoStream* stream) {
    return writeValues(stream);
}

int FlashFieldArrayField::clear() {
    const int count = Count();
    m_values.clear();
    return count;
}
