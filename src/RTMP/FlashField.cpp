/*
 * Turns AMF0 values into bytes and back. Writing goes through write(), which sends the marker with
 * write_header() and then the body with the subclass's write_value(). Reading starts at
 * field_read_type_and_data(), which picks the subclass from the marker; containers call it again
 * for their members, so nested values are read by recursion.
 */
#include "RTMP/FlashField.h"

#include "RTMP/FlashFieldArrayNamedField.h"
#include "RTMP/FlashFieldBoolean.h"
#include "RTMP/FlashFieldECMAarray.h"
#include "RTMP/FlashFieldNull.h"
#include "RTMP/FlashFieldNumber.h"
#include "RTMP/FlashFieldString.h"
#include "RTMP/FlashStrictArrayField.h"
#include "RTMP/RtmpIoStream.h"

// FlashFieldNull relies on this default: its marker has no body, so the read succeeds without
// touching the stream.
int FlashField::read_value(RtmpIoStream*) {
    return 0;
}

int FlashField::write_value(RtmpIoStream*) {
    return 0;
}

int FlashField::write(RtmpIoStream* stream) {
    if (const int result = write_header(stream))
        return result;
    return write_value(stream);
}

int FlashField::write_header(RtmpIoStream* stream) {
    return stream->WriteByte(uint8_t(m_type));
}

std::unique_ptr<FlashField> FlashField::field_read_type_and_data(RtmpIoStream* stream) {
    const int marker = stream->ReadByte();
    if (stream->Error())
        return nullptr;
    std::unique_ptr<FlashField> value;
    switch (marker) {
    case kNumber:
        value = std::make_unique<FlashFieldNumber>();
        break;
    case kBoolean:
        value = std::make_unique<FlashFieldBoolean>();
        break;
    case kString:
        value = std::make_unique<FlashFieldString>();
        break;
    case kObject:
        value = std::make_unique<FlashFieldArrayNamedField>();
        break;
    case kNull:
        value = std::make_unique<FlashFieldNull>();
        break;
    case kEcmaArray:
        value = std::make_unique<FlashFieldECMAarray>();
        break;
    case kStrictArray:
        value = std::make_unique<FlashStrictArrayField>();
        break;
    default:
        // The length of an unknown type cannot be told, so it cannot be skipped; containers turn
        // the missing value into -1.
        return nullptr;
    }
    // A value that could not be read whole leaves the buffer failed, so that every container
    // around it fails as well.
    if (value->read_value(stream))
        stream->SetError();
    return value;
}

int FlashField::miss_value(RtmpIoStream* stream, int n) {
    for (int i = 0; i < n; ++i)
        stream->ReadByte();
    return 0;
}
