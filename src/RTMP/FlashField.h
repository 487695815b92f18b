#pragma once

#include <memory>

class RtmpIoStream;

// An AMF0 value: the encoding of RTMP command and data message bodies. Subclasses hold numbers,
// booleans, strings, nulls, objects, ECMA arrays and strict arrays; named fields and plain value
// lists are the two containers without a marker of their own. Every read and write goes through an
// RtmpIoStream, so continuation bytes inside a value are inserted and skipped by the buffer.
//
// Operations return 0 on success and a nonzero code on failure: -1 a value that does not fit or is
// missing, -2 a string longer than 65535 bytes, -3 containers nested too deep, 1 a failed write.
class FlashField {
public:
    // Containers read deeper than this fail: a hostile peer must not exhaust the stack.
    static constexpr int kMaxNesting = 32;

    enum Marker {
        kNumber = 0,
        kBoolean = 1,
        kString = 2,
        kObject = 3,
        kNull = 5,
        kEcmaArray = 8,
        kObjectEnd = 9,
        kStrictArray = 10,
        kNamedField = 252,
        kValueList = 253,
        kBase = 255
    };

    FlashField() = default;
    explicit FlashField(int type) : m_type(type) {}
    virtual ~FlashField() = default;
    FlashField(const FlashField&) = delete;
    FlashField& operator=(const FlashField&) = delete;

    virtual int read_value(RtmpIoStream* stream);
    virtual int write_value(RtmpIoStream* stream);
    int write(RtmpIoStream* stream);
    virtual int write_header(RtmpIoStream* stream);

    int Type() const { return m_type; }

    // Reads a marker and the value it announces; none for an unsupported marker or a failed buffer.
    static std::unique_ptr<FlashField> field_read_type_and_data(RtmpIoStream* stream);
    static int miss_value(RtmpIoStream* stream, int n);

protected:
    int m_type = kBase;
};
