/*
 * Reads and writes a four-byte count followed by values that each carry their own marker. Unlike
 * the plain list, reading stops at the count, and data that ends sooner is a failure.
 */
#include "RTMP/FlashStrictArrayField.h"

#include "Control/DebugLog.h"
#include "RTMP/RtmpIoStream.h"

int FlashStrictArrayField::read_value(RtmpIoStream* stream) {
    if (stream->Pos() + 4 >= stream->Used())
        return 0;
    m_count = int(stream->ReadFlashInt4());
    // Shared with objects and ECMA arrays, so mixed nesting meets one limit. The loop leaves by
    // break, not by return, so that the level is given back below.
    int& depth = stream->AmfDepth();
    if (++depth > kMaxNesting) {
        --depth;
        stream->SetError();
        DebugLog("FlashField: AMF0 containers nested deeper than %d", kMaxNesting);
        return -3;
    }
    int result = 0;
    for (int i = 0; i < m_count; ++i) {
        if (stream->Pos() >= stream->Used()) {
            result = -1;
            break;
        }
        std::unique_ptr<FlashField> value = field_read_type_and_data(stream);
        if (!value) {
            result = -1;
            break;
        }
        m_values.push_back(std::move(value));
        if (stream->Error()) {
            result = -1;
            break;
        }
    }
    --depth;
    return result;
}

int FlashStrictArrayField::write_value(RtmpIoStream* stream) {
    if (stream->WriteFlashInt4(uint32_t(m_values.size())))
        return 1;
    return writeValues(stream);
}
