/*
 * Pins down the exact text forms of the settings codecs: a Base64 variant, a string scrambler on
 * top of it, and the tagged name=value chunks. Fixed expected strings hold the formats in place,
 * and round trips check that encoding and decoding agree. Malformed input is treated differently
 * by each: Base64 decoding returns what it can, the scrambler reports false, and the chunk parser
 * throws.
 */
#include "settings/Base64.h"
#include "settings/StringScrambler.h"
#include "settings/XmlChunk.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

using namespace settings;

namespace {

// The buffer is first sized by GetDataLength, then cut to the count Decode returns, since padding
// or broken input yields fewer bytes.
std::vector<unsigned char> Decoded(const std::string& code) {
    std::vector<unsigned char> buffer(Base64::GetDataLength(code.size()));
    buffer.resize(Base64::Decode(code, buffer.data(), buffer.size()));
    return buffer;
}

std::string Encoded(const std::string& bytes) {
    std::string code;
    Base64::Encode(reinterpret_cast<const unsigned char*>(bytes.data()), long(bytes.size()), code);
    return code;
}

} // namespace

TEST(Base64Test, EncodesWithTheProgramsAlphabet) {
    // The bits of fb ff split into the digits 62, 63 and 60, so this fixes '*' as digit 62 and '-'
    // as digit 63, where standard Base64 has '+' and '/'.
    EXPECT_EQ(Encoded("\xfb\xff"), "*-8=");
    EXPECT_EQ(Encoded("abc"), "YWJj");
    EXPECT_EQ(Encoded("ab"), "YWI=");
    EXPECT_EQ(Encoded("a"), "YQ==");
    EXPECT_EQ(Encoded(""), "");
    for (size_t length : {1u, 3u, 4u, 6u, 7u, 100u})
        EXPECT_EQ(Base64::GetCodeLength(length), Encoded(std::string(length, 'x')).size()) << length;
}

TEST(Base64Test, DecodingNeverFails) {
    // Decoding ends at the first padded group, so "YQ==YWJj" gives only 'a'. A last group with
    // neither four digits nor padding is dropped: "YWJjYQ" gives "abc" and "Y" gives nothing, yet
    // a lone "=" gives one zero byte.
    struct Case {
        const char* code;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"YWJj", {'a', 'b', 'c'}},
        {"YQ==", {'a'}},
        {"YQ==YWJj", {'a'}},
        {"YWJjYQ", {'a', 'b', 'c'}},
        {"*-8=", {0xfb, 0xff}},
        {"=", {0}},
        {"YWI=", {'a', 'b'}},
        {"", {}},
        {"Y", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Decoded(c.code), c.bytes);
    }
    // A character outside the alphabet counts as digit 0, the value of 'A', instead of being
    // skipped or refused.
    EXPECT_EQ(Decoded("+/8="), Decoded("AA8=")) << "+ and / are not digits of this form";

    std::string text;
    // The string form ends at the first zero byte, so of the five encoded bytes only "ab" comes
    // back.
    Base64Decode(Encoded(std::string("ab\0cd", 5)), text);
    EXPECT_EQ(text, "ab");
    unsigned char small[2];
    EXPECT_EQ(Base64::Decode("YWJjYWJj", small, sizeof small), 2u) << "the buffer bound holds";
}

TEST(ScramblerTest, RoundTripsAndDetectsChangedWords) {
    for (const std::string& text :
         {std::string("abc"), std::string("p\xc3\xa4ss w\0rd", 10), std::string(300, 'z')}) {
        std::string code, back = "x";
        Base64Encrypt(text, code);
        // Scrambling turns each byte into a four-byte word before Base64: "abc" becomes 12 bytes
        // and then 16 characters.
        EXPECT_EQ(code.size(), Base64::GetCodeLength(4 * text.size()));
        Base64Decrypt(code, back);
        EXPECT_EQ(back, text);
    }
    std::string code;
    Base64Encrypt("abc", code);
    EXPECT_EQ(code.size(), 16u);
    Base64Encrypt("", code);
    EXPECT_EQ(code, "");
    // The old content makes sure that an empty input clears the output rather than leaving it
    // alone.
    std::string back = "x";
    Base64Decrypt("", back);
    EXPECT_EQ(back, "");

    // The same byte scrambles differently by position and predecessor.
    std::vector<unsigned char> words(12);
    CryptString("aaa", 3, words.data());
    EXPECT_NE(std::vector<unsigned char>(words.begin(), words.begin() + 4),
              std::vector<unsigned char>(words.begin() + 4, words.begin() + 8));

    // Flips one bit at a time in the three words, 12 bytes of 8 bits, hence 96 trials. A failed
    // check must also empty the output, so no half-decoded text gets out.
    int detected = 0;
    for (int byte = 0; byte < 12; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<unsigned char> changed = words;
            changed[size_t(byte)] ^= static_cast<unsigned char>(1u << bit);
            std::string out = "x";
            if (!DecryptString(changed.data(), changed.size(), out)) {
                EXPECT_EQ(out, "");
                ++detected;
            }
        }
    }
    EXPECT_EQ(detected, 96) << "every single-bit change fails the check";
}

TEST(ScramblerTest, ThreadsScrambleIndependently) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // Each thread writes only its own element of a vector that is already full size, so the
        // counts need no lock. They are read after the joins. State shared between scrambler calls
        // could show up here as a mismatch.
        threads.emplace_back([t, &failures] {
            const std::string text = "thread " + std::to_string(t) + " secret";
            for (int i = 0; i < 200; ++i) {
                std::string code, back;
                Base64Encrypt(text, code);
                Base64Decrypt(code, back);
                failures[size_t(t)] += back != text;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(XmlChunkTest, SerializesEscapedValues) {
    std::string chunk;
    InitSerializeToXmlChunk(chunk, "GenericMediaType");
    SerializeItemToXmlChunk(chunk, "Width", "720");
    SerializeItemToXmlChunk(chunk, "Name", "a:b c");
    EXPECT_EQ(chunk, "GenericMediaType:Width=720:Name=a%3ab%20c");

    const std::string awkward = "a\\b\n\"#%&'<=>~!\x7f\xc3\xa9";
    // Starting a new chunk replaces the old text, so the string can be reused. Separators, quotes,
    // spaces, control bytes and bytes from 7f up are written as '%' and two lower-case hex digits.
    InitSerializeToXmlChunk(chunk, "T");
    SerializeItemToXmlChunk(chunk, "v", awkward);
    EXPECT_EQ(chunk, "T:v=a%5cb%0a%22%23%25%26%27%3c%3d%3e~!%7f%c3%a9");
    std::string tag;
    std::map<std::string, std::string> items;
    UnserializeItemsFromXmlChunk(chunk.data(), chunk.size(), tag, items);
    EXPECT_EQ(tag, "T");
    EXPECT_EQ(items["v"], awkward);
}

TEST(XmlChunkTest, ParsesItemsAndRejectsMalformedChunks) {
    // Hex digits are read in either case, the last of two equal names wins, and a value begins
    // after the first '=', so "a=b=c" gives a the value "b=c". Empty names and values are allowed.
    struct Case {
        const char* chunk;
        std::map<std::string, std::string> items;
    } good[] = {
        {"OnlyTag", {{"keep", "me"}}},
        {"T:x=%4A%4a", {{"keep", "me"}, {"x", "JJ"}}},
        {"T:x=1:x=2", {{"keep", "me"}, {"x", "2"}}},
        {"T:a=b=c", {{"keep", "me"}, {"a", "b=c"}}},
        {"T:=empty", {{"keep", "me"}, {"", "empty"}}},
        {"T:x=", {{"keep", "me"}, {"x", ""}}},
    };
    for (const Case& c : good) {
        SCOPED_TRACE(c.chunk);
        std::string tag;
        // The map starts filled to show that parsing adds to it and does not clear it.
        std::map<std::string, std::string> items = {{"keep", "me"}};
        const std::string chunk = c.chunk;
        UnserializeItemsFromXmlChunk(chunk.data(), chunk.size(), tag, items);
        EXPECT_EQ(tag, chunk.substr(0, chunk.find(':')));
        EXPECT_EQ(items, c.items);
    }

    // An item without '=' is refused, and so is a '%' without two hex digits after it; in "%4:y=1"
    // the colon may not stand in for the second digit.
    for (const char* bad : {"T:x", "T:x=%4", "T:x=%zz", "T:x=%", "T:a=1:b", "T:x=%4:y=1"}) {
        SCOPED_TRACE(bad);
        std::string tag;
        std::map<std::string, std::string> items;
        const std::string chunk = bad;
        try {
            UnserializeItemsFromXmlChunk(chunk.data(), chunk.size(), tag, items);
            ADD_FAILURE() << "no exception";
        } catch (const CXmlChunkBadFormat& e) {
            EXPECT_STREQ(e.what(), "bad format of XML-friendly serialization chunk");
        }
        // The tag is stored before the items are parsed, so it is set even when the call throws.
        EXPECT_EQ(tag, "T");
    }
    std::string tag;
    std::map<std::string, std::string> items;
    // The item a=1 is stored before b fails for want of '='. A caller that wants all or nothing
    // must parse into a separate map.
    EXPECT_THROW(UnserializeItemsFromXmlChunk("T:a=1:b", 7, tag, items), CXmlChunkBadFormat);
    EXPECT_EQ(items["a"], "1") << "items read before the failure stay";
}
