/*
 * Checks the AMF0 field classes against hand-written bytes in both directions: fields are written
 * to an RtmpIoStream and compared byte for byte, and bytes loaded into a stream are read back as
 * fields. Further tests look at what is reported and kept when room runs out, input is cut short
 * or nesting goes too deep.
 */
#include "RTMP/FlashFieldArrayField.h"
#include "RTMP/FlashFieldArrayNamedField.h"
#include "RTMP/FlashFieldBoolean.h"
#include "RTMP/FlashFieldECMAarray.h"
#include "RTMP/FlashFieldNull.h"
#include "RTMP/FlashFieldNumber.h"
#include "RTMP/FlashFieldString.h"
#include "RTMP/FlashStrictArrayField.h"

#include "WireBytes.h"

#include <gtest/gtest.h>

namespace {

RtmpIoStream& loaded(RtmpIoStream& s, const Bytes& bytes) {
    s.Initialize(int(bytes.size()) + 16);
    receive(s, bytes);
    return s;
}

// Each level opens with an object marker and the one-letter key `a`, 4 bytes, and closes with the
// 3-byte object end; a null sits in the middle. Depth 2 gives 8 + 1 + 6 = 15 bytes.
Bytes nested(int depth) {
    Bytes out;
    for (int i = 0; i < depth; ++i)
        out.insert(out.end(), {0x03, 0x00, 0x01, 'a'});
    out.push_back(0x05);
    for (int i = 0; i < depth; ++i)
        out.insert(out.end(), {0x00, 0x00, 0x09});
    return out;
}

} // namespace

TEST(FlashField, ConnectBodyIsWrittenByteForByte) {
    FlashFieldArrayField body;
    body.add(std::make_unique<FlashFieldString>("connect"));
    body.add(std::make_unique<FlashFieldNumber>(1.0));
    auto object = std::make_unique<FlashFieldArrayNamedField>();
    object->add_sting_field("app", "live");
    body.add(std::move(object));

    RtmpIoStream out;
    out.Initialize(256);
    ASSERT_EQ(body.write(&out), 0);
    // The outer list has no marker or count of its own: its fields simply follow one another. 3F
    // F0 and six zero bytes are 1.0 as a big-endian double.
    const Bytes expected = bytesOf({0x02, 0x00, 0x07}) + textBytes("connect") +
                           bytesOf({0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}) + bytesOf({0x03, 0x00, 0x03}) +
                           textBytes("app") + bytesOf({0x02, 0x00, 0x04}) + textBytes("live") +
                           bytesOf({0x00, 0x00, 0x09});
    EXPECT_EQ(written(out), expected);

    RtmpIoStream in;
    FlashFieldArrayField back;
    ASSERT_EQ(back.read_value(&loaded(in, expected)), 0);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(static_cast<FlashFieldString*>(back.At(0))->Value(), "connect");
    EXPECT_EQ(static_cast<FlashFieldNumber*>(back.At(1))->Value(), 1.0);
    auto* app = static_cast<FlashFieldArrayNamedField*>(back.At(2))->Find("app");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(static_cast<FlashFieldString*>(app)->Value(), "live");
}

TEST(FlashField, ScalarsWriteAndReadAsTheFormatSays) {
    RtmpIoStream out;
    // Roomy enough that the string of 65536 characters further down fails for its length, which
    // doesn't fit in 16 bits, and not for want of space.
    out.Initialize(70000);
    FlashFieldBoolean odd(7);
    ASSERT_EQ(odd.write(&out), 0);
    FlashFieldString empty;
    ASSERT_EQ(empty.write(&out), 0);
    FlashFieldNull null;
    ASSERT_EQ(null.write(&out), 0);
    EXPECT_EQ(written(out), bytesOf({0x01, 0x07, 0x02, 0x00, 0x00, 0x05}));

    FlashFieldString tooLong(std::string(65536, 'x'));
    const int before = out.Pos();
    EXPECT_EQ(tooLong.write_value(&out), -2);
    EXPECT_EQ(out.Pos(), before);

    RtmpIoStream in;
    auto value = FlashField::field_read_type_and_data(&loaded(in, bytesOf({0x01, 0x07})));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(static_cast<FlashFieldBoolean*>(value.get())->Value(), 1);
}

TEST(FlashField, WriterFailuresReachTheCaller) {
    FlashFieldArrayNamedField object;
    object.add_sting_field("name", "value");
    object.add_number_field("n", 1);
    // The whole object takes 30 bytes: 1 for the marker, 6 + 8 for `name`, 3 + 9 for `n` and 3 for
    // the end. Capacities from 1 to 27 cut it off at different points, and the error has to come
    // through from each.
    for (int capacity = 1; capacity < 28; ++capacity) {
        SCOPED_TRACE(capacity);
        RtmpIoStream out;
        out.Initialize(capacity);
        EXPECT_NE(object.write(&out), 0);
    }
}

TEST(FlashField, UnsupportedAndShortInputFails) {
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        int count;
    };
    // The count of 1 has different reasons: the null before the unknown marker was kept, while the
    // cut-off string and the short array are themselves in the list although reading them failed.
    const Case cases[] = {
        {"undefined marker", bytesOf({0x05, 0x06}), -1, 1},
        {"truncated string", bytesOf({0x02, 0x00, 0x09, 'a'}), -1, 1},
        {"strict array short of its count", bytesOf({0x0A, 0, 0, 0, 2, 0x05}), -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtmpIoStream in;
        FlashFieldArrayField list;
        EXPECT_EQ(list.read_value(&loaded(in, c.bytes)), c.result);
        EXPECT_EQ(list.Count(), c.count);
    }

    RtmpIoStream in;
    FlashFieldArrayField list;
    list.read_value(&loaded(in, bytesOf({0x0A, 0, 0, 0, 2, 0x05})));
    auto* array = static_cast<FlashStrictArrayField*>(list.At(0));
    EXPECT_EQ(array->Count(), 1);

    RtmpIoStream ecmaIn;
    FlashFieldECMAarray ecma;
    EXPECT_EQ(ecma.read_value(&loaded(ecmaIn, bytesOf({0, 0, 0, 1}))), 0);
    EXPECT_TRUE(ecma.Properties().empty());
    EXPECT_EQ(ecmaIn.Pos(), 0);
}

TEST(FlashField, NestingIsBounded) {
    {
        RtmpIoStream in;
        FlashFieldArrayField list;
        EXPECT_EQ(list.read_value(&loaded(in, nested(FlashField::kMaxNesting))), 0);
        EXPECT_EQ(in.Error(), 0);
    }
    {
        RtmpIoStream in;
        FlashFieldArrayField list;
        EXPECT_NE(list.read_value(&loaded(in, nested(FlashField::kMaxNesting + 1))), 0);
        EXPECT_EQ(in.Error(), 1);
    }
    {
        RtmpIoStream in;
        FlashFieldArrayField list;
        // This is 700001 bytes of input; a reader that called itself once per level without a
        // bound could run out of stack here.
        EXPECT_NE(list.read_value(&loaded(in, nested(100000))), 0);
    }
}
