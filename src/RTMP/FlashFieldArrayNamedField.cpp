/*
 * Holds the property code that objects and ECMA arrays share. readProperties() takes one nesting
 * level, then reads named fields until the end marker or the end of the data; a value that is
 * itself an object comes back into it through field_read_type_and_data(). writeProperties() sends
 * the fields in stored order and closes them with the end marker.
 */
#include "RTMP/FlashFieldArrayNamedField.h"

#include "Control/DebugLog.h"
#include "RTMP/FlashFieldNumber.h"
#include "RTMP/FlashFieldString.h"
#include "RTMP/RtmpIoStream.h"

#include <cstring>

namespace {

// Counts one level of nesting for as long as a container is being read.
class NestingGuard {
public:
    // The counter belongs to the stream, so it adds up over the containers around this one; the
    // destructor gives the level back on every return.
    explicit NestingGuard(RtmpIoStream* stream) : m_depth(stream->AmfDepth()) { ++m_depth; }
    ~NestingGuard() { --m_depth; }
    bool tooDeep() const { return m_depth > FlashField::kMaxNesting; }

private:
    int& m_depth;
};

bool atObjectEnd(RtmpIoStream* stream) {
    if (stream->Availible() < 3)
        return false;
    const uint8_t* p = stream->Buffer() + stream->Pos();
    // Two zero bytes alone are just an empty name: 00 00 05 is a null property without a name, 00
    // 00 09 is the end.
    return p[0] == 0 && p[1] == 0 && p[2] == FlashField::kObjectEnd;
}

} // namespace

int FlashFieldArrayNamedField::readProperties(RtmpIoStream* stream) {
    NestingGuard guard(stream);
    if (guard.tooDeep()) {
        stream->SetError();
        DebugLog("FlashField: AMF0 containers nested deeper than %d", kMaxNesting);
        return -3;
    }
    while (stream->Pos() < stream->Used()) {
        if (stream->Error())
            return -1;
        if (atObjectEnd(stream)) {
            miss_value(stream, 3);
            return 0;
        }
        auto property = std::make_unique<FlashFieldNamedField>();
        const int result = property->read_value(stream);
        // Kept even when its read failed, so Value() of the last property can be null after an
        // error.
        m_properties.push_back(std::move(property));
        if (result)
            return result;
    }
    return 0;
}

int FlashFieldArrayNamedField::read_value(RtmpIoStream* stream) {
    return readProperties(stream);
}

int FlashFieldArrayNamedField::writeProperties(RtmpIoStream* stream) {
    for (const auto& property : m_properties)
        if (const int result = property->write(stream))
            return result;
    if (stream->WriteByte(0) || stream->WriteByte(0))
        return 1;
    return stream->WriteByte(kObjectEnd);
}

int FlashFieldArrayNamedField::write_value(RtmpIoStream* stream) {
    return writeProperties(stream);
}

static std::string nameUpToZero(const char* name) {
    // A name with no zero in its first 65536 bytes is cut there, still one byte over what a string
    // may hold, so writing it fails instead of sending a shortened name.
    return std::string(name, strnlen(name, 65536));
}

void FlashFieldArrayNamedField::add_number_field(const char* name, double value) {
    add(std::make_unique<FlashFieldNamedField>(nameUpToZero(name),
                                               std::make_unique<FlashFieldNumber>(value)));
}

void FlashFieldArrayNamedField::add_sting_field(const char* name, const std::string& value) {
    add(std::make_unique<FlashFieldNamedField>(nameUpToZero(name),
                                               std::make_unique<FlashFieldString>(value)));
}

int FlashFieldArrayNamedField::clear() {
    const int count = int(m_properties.size());
    m_properties.clear();
    return count;
}

FlashField* FlashFieldArrayNamedField::Find(const std::string& name) const {
    for (const auto& property : m_properties)
        if (property->Name() == name)
            return property->Value();
    return nullptr;
}
