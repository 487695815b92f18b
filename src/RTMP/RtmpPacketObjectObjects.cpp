/*
 * Passes the body to a list of AMF0 values and matches answers to calls by command name and
 * transaction number.
 */
#include "RTMP/RtmpPacketObjectObjects.h"

#include "RTMP/FlashFieldNumber.h"
#include "RTMP/FlashFieldString.h"
#include "RTMP/RtmpIoStream.h"

// A body not yet wholly in the stream gives 0, with nothing consumed and m_values unchanged.
int RtmpPacketObjectObjects::read_body(RtmpIoStream* stream) {
    if (stream->Availible() < m_length)
        return 0;
    return m_values.read_value(stream);
}

int RtmpPacketObjectObjects::write_body(RtmpIoStream* stream) {
    return m_values.write_value(stream);
}

std::string RtmpPacketObjectObjects::CommandName() const {
    const FlashField* first = m_values.At(0);
    if (!first || first->Type() != FlashField::kString)
        return {};
    return static_cast<const FlashFieldString*>(first)->Value();
}

bool RtmpPacketObjectObjects::IsAnswer(const char* name, double transaction, int count) const {
    // The floor of 2 holds even for a smaller count, because At(1) is dereferenced below without a
    // null check.
    if (m_values.Count() < count || m_values.Count() < 2)
        return false;
    if (CommandName() != name)
        return false;
    const FlashField* second = m_values.At(1);
    return second->Type() == FlashField::kNumber &&
           static_cast<const FlashFieldNumber*>(second)->Value() == transaction;
}
