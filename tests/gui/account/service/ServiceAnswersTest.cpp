/*
 * Feeds hand-made answer texts to the functions that read the sign-in result and the channel list,
 * with no network involved. Small builders nest the text as the service does: attributes go into
 * an escaped channel tag, tags into a list, and the list into the return element of a SOAP answer.
 * The tables then cover whole, odd and damaged answers, and the last tests check the record fields
 * and the single-tag helpers directly.
 */
#include "gui/account/service/ServiceAnswers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Inserts the result unchanged, so callers must pass markup that is already escaped.
std::string answer(const std::string& result) {
    return "<?xml version='1.0'?><soapenv:Envelope><soapenv:Body><ns:r><return>" + result +
           "</return></ns:r></soapenv:Body></soapenv:Envelope>";
}

// A channel tag as the service escapes it into the answer.
std::string tag(const std::string& attributes, const std::string& end = "/&gt;") {
    return "&lt;channel " + attributes + end;
}

// Gives a complete attribute set, so a channel built from it is valid. Tests that need an invalid
// one write their attributes out.
std::string channelAttributes(int id, const std::string& name) {
    return "id=\"" + std::to_string(id) + "\" shortName=\"" + name + "\" fullName=\"Full " + name +
           "\" isOwner=\"true\" role=\"owner\" isPro=\"false\"";
}

// The announced total is always 2, whatever is passed in. The rows with one channel and the test
// with 5000 show that it neither limits nor pads the result.
std::string list(const std::string& tags) {
    return answer("&lt;channels totalNumberOfChannels=\"2\"&gt;" + tags + "&lt;/channels&gt;");
}

// Reduces the records to their names in order, so that a table row can state its expected result
// as a plain list.
std::vector<std::string> shortNames(const std::vector<ChannelInfo>& channels) {
    std::vector<std::string> names;
    for (const ChannelInfo& c : channels)
        names.push_back(c.shortName);
    return names;
}

} // namespace

// Despite its name, the function does XML escaping, not percent encoding. Blanks and bytes above
// 127 pass through unchanged, even 0xff, which is not valid UTF-8.
TEST(ServiceAnswers, EncodeUrlEscapesTheFiveCharactersOnly) {
    EXPECT_EQ(EncodeUrl("&<>\"'"), "&amp;&lt;&gt;&quot;&apos;");
    EXPECT_EQ(EncodeUrl("aZ09 \xc3\xa9\xff"), "aZ09 \xc3\xa9\xff");
    EXPECT_EQ(EncodeUrl(""), "");
}

// The text between the return tags is compared as it stands, without trimming or case folding. A
// missing or misplaced tag counts as a refusal.
TEST(ServiceAnswers, LoginAnswerIsExactlyTrue) {
    const struct {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"true", answer("true"), true},
        {"capitalised", answer("True"), false},
        {"leading blank", answer(" true"), false},
        {"empty result", answer(""), false},
        {"false", answer("false"), false},
        {"no end", "<return>true", false},
        {"end before start", "</return>x<return>true", false},
        {"no return at all", "true", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckLoginAnswer(c.text), c.accepted);
    }
}

// Two rules show in the table. A well-formed channel that lacks a required value is dropped alone
// and later ones survive; broken markup ends the reading, so only the channels before it are kept.
TEST(ServiceAnswers, ChannelListAnswersGiveTheValidChannels) {
    const std::string a = channelAttributes(1, "a");
    const std::string b = channelAttributes(2, "b");
    const struct {
        const char* name;
        std::string text;
        // Expected short names in order of appearance. An empty list covers both no list at all
        // and a list with nothing valid in it.
        std::vector<std::string> channels;
    } cases[] = {
        {"no return", "<x>" + tag(a) + "</x>", {}},
        {"empty return", answer(""), {}},
        {"end tags with &gt;", list(tag(a) + tag(b)), {"a", "b"}},
        {"end tags with a raw >", list(tag(a, ">") + tag(b, ">")), {"a", "b"}},
        {"trailing white space", answer("&lt;channels&gt;" + tag(a) + tag(b) + "  \n "), {"a", "b"}},
        {"no full name", list(tag("id=\"3\" shortName=\"c\" isOwner=\"true\" role=\"r\" isPro=\"true\"")), {"c"}},
        {"empty role dropped", list(tag("id=\"3\" shortName=\"c\" isOwner=\"true\" role=\"\" isPro=\"true\"") + tag(b)),
         {"b"}},
        {"owner yes stays", list(tag("id=\"3\" shortName=\"c\" isOwner=\"yes\" role=\"r\" isPro=\"true\"")), {"c"}},
        {"no owner dropped", list(tag("id=\"3\" shortName=\"c\" role=\"r\" isPro=\"true\"") + tag(a)), {"a"}},
        // The tag scanner of old cut the tag at a raw ">" in a value and lost every later channel.
        {"raw > in a value (mended: kept)",
         list(tag("id=\"3\" shortName=\"c>d\" isOwner=\"true\" role=\"r\" isPro=\"true\"") + tag(a)), {"c>d", "a"}},
        // Attribute names match exactly: "shortid" is not "id".
        {"shortid is not id (mended)", list(tag("shortid=\"3\" shortName=\"c\" isOwner=\"true\" role=\"r\" isPro=\"true\"")),
         {}},
        {"id beyond 32 bits dropped",
         list(tag("id=\"4294967296\" shortName=\"c\" isOwner=\"true\" role=\"r\" isPro=\"true\"") + tag(b)), {"b"}},
        {"quote inside a value keeps the channels before it",
         list(tag(a) + tag("id=\"3\" shortName=\"c\"d\" isOwner=\"true\" role=\"r\" isPro=\"true\"") + tag(b)), {"a"}},
        {"unterminated last tag", answer("&lt;channels&gt;" + tag(a) + "&lt;channel id=\"3\" shortName=\"c"), {"a"}},
        {"no end mark at all", answer(tag(a) + "&lt;channel " + b), {"a"}},
        {"not xml", answer("&lt;&lt;&lt;&amp;"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shortNames(CheckChannelsListAnswer(c.text)), c.channels);
    }
}

// The first channel uses unusual but accepted values, the second leaves out the full name, which
// is optional.
TEST(ServiceAnswers, ChannelRecordFields) {
    const std::vector<ChannelInfo> channels = CheckChannelsListAnswer(
        list(tag("id=\" -42\" shortName=\"s\" fullName=\"A&amp;B &lt;x&gt; \xc3\xa9\" isOwner=\"true\" role=\"admin\" "
                 "isPro=\"True\"") +
             tag("id=\"7\" shortName=\"t\" isOwner=\"false\" role=\"viewer\" isPro=\"true\"")));
    ASSERT_EQ(channels.size(), 2u);
    // A leading blank and a minus sign are both accepted in an id.
    EXPECT_EQ(channels[0].id, -42);
    // Entities in values are decoded (once for the answer, once by the XML parse).
    EXPECT_EQ(channels[0].fullName, "A&B <x> \xc3\xa9");
    EXPECT_TRUE(channels[0].isOwner);
    EXPECT_EQ(channels[0].role, "admin");
    // The flag is true only for the exact text "true"; the "True" given here reads as false, and
    // the channel stays valid.
    EXPECT_FALSE(channels[0].isPro);
    EXPECT_TRUE(channels[0].valid);
    EXPECT_EQ(channels[1].id, 7);
    EXPECT_EQ(channels[1].fullName, "");
    EXPECT_FALSE(channels[1].isOwner);
    EXPECT_TRUE(channels[1].isPro);
}

// The last id, 4999, shows that a long list is read to its end and in order.
TEST(ServiceAnswers, ThousandsOfChannels) {
    std::string tags;
    for (int i = 0; i < 5000; ++i)
        tags += tag(channelAttributes(i, "c" + std::to_string(i)));
    const std::vector<ChannelInfo> channels = CheckChannelsListAnswer(list(tags));
    ASSERT_EQ(channels.size(), 5000u);
    EXPECT_EQ(channels.back().id, 4999);
}

TEST(ServiceAnswers, TagFunctions) {
    bool found = true;
    // The name must match as a whole: a plain search for id=" would stop inside shortid and return
    // 1.
    EXPECT_EQ(ExtractAttributeValue("<c shortid=\"1\" id=\"2\"/>", "id", found), "2");
    EXPECT_TRUE(found);
    EXPECT_EQ(ExtractAttributeValue("<c id=\"\"/>", "id", found), "");
    // An attribute that is present but empty is reported as not found, the rule by which an empty
    // role drops a channel.
    EXPECT_FALSE(found);
    // Leading digits are enough, so "12abc" gives 12. A number too large for an int, like a
    // missing attribute, gives 0.
    EXPECT_EQ(ExtractChannelsNumber("<channels totalNumberOfChannels=\"12abc\">"), 12);
    EXPECT_EQ(ExtractChannelsNumber("<channels totalNumberOfChannels=\"99999999999\">"), 0);
    EXPECT_EQ(ExtractChannelsNumber("<channels>"), 0);
    // An id and a short name are not enough: the owner, role and pro attributes are absent here.
    EXPECT_FALSE(GetChannelData("<c id=\"1\" shortName=\"s\"/>").valid);
}
