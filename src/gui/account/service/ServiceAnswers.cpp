/*
 * Turns the service's SOAP answers into a login verdict or a list of channels. AnswerFault decides
 * whether an answer can be read at all, and ReturnText cuts out the result between its return
 * tags. A channel list is itself XML, escaped inside that result: it is unescaped one level,
 * parsed as a fragment, and each element found goes through channelOf. List reading is lenient and
 * keeps the channels before a fault, while a login result must be exactly "true" or "false". The
 * functions keep no state between calls.
 */
#include "gui/account/service/ServiceAnswers.h"

#include "Control/DebugLog.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// parse_fragment accepts text without a single root element, and parse_escapes expands references
// within values. The parser's other default conversions stay off, so a tab or line break inside an
// attribute value is kept as it is.
constexpr unsigned kFragmentOptions = pugi::parse_fragment | pugi::parse_escapes;

// The code's size picks one to four bytes: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC. No
// check is made here; numericReference has already ruled out surrogates and codes above 0x10FFFF.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// A numeric reference "&#...;" at `at`; its length through ";" or 0 when it is not one.
size_t numericReference(const std::string& text, size_t at, uint32_t& code) {
    size_t i = at + 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;
    const size_t digits = i;
    uint32_t value = 0;
    // Eight digits at most keep the value within 32 bits, even for hexadecimal FFFFFFFF. A ninth
    // digit then stands where ";" must be, and the text is not taken as a reference.
    for (; i < text.size() && i - digits < 8; ++i) {
        const unsigned char c = text[i];
        int digit = -1;
        if (std::isdigit(c))
            digit = c - '0';
        else if (hex && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        if (digit < 0)
            break;
        value = value * (hex ? 16 : 10) + uint32_t(digit);
    }
    if (i == digits || i >= text.size() || text[i] != ';')
        return 0;
    // Zero, surrogates and codes beyond Unicode are not characters; returning 0 makes the caller
    // leave the reference as plain text.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    code = value;
    // For "&#x41;" the scan stops at the ";" five places after `at`, with code 0x41, and the
    // length is 6.
    return i + 1 - at;
}

// A missing attribute and an empty one are the same here. The value is overwritten in both cases,
// so a caller reusing one string never sees the previous attribute.
bool hasValue(const pugi::xml_node& element, const char* name, std::string& value) {
    const pugi::xml_attribute attribute = element.attribute(name);
    value = attribute ? attribute.value() : "";
    return !value.empty();
}

// Reading goes on after a bad attribute, so an invalid channel still carries whatever else was
// there. Only fullName may be missing without making the channel invalid.
ChannelInfo channelOf(const pugi::xml_node& element) {
    ChannelInfo channel;
    channel.valid = true;
    std::string value;
    if (!hasValue(element, "id", value) || !ParseAtoi32(value.c_str(), channel.id)) {
        channel.id = 0;
        channel.valid = false;
    }
    if (!hasValue(element, "shortName", channel.shortName))
        channel.valid = false;
    hasValue(element, "fullName", channel.fullName);
    if (!hasValue(element, "isOwner", value))
        channel.valid = false;
    // Only the exact text "true" sets the flag; any other non-empty text means false and leaves
    // the channel valid.
    channel.isOwner = value == "true";
    if (!hasValue(element, "role", channel.role))
        channel.valid = false;
    if (!hasValue(element, "isPro", value))
        channel.valid = false;
    channel.isPro = value == "true";
    return channel;
}

// Whether the start tag whose name begins at `from` closes with ">" (outside quoted values)
// before `end`.
bool startTagComplete(const std::string& text, size_t from, size_t end) {
    // Holds the quote character that is open, or 0. In a tag such as c name="x>y" the first ">" is
    // part of the value and must not count as the end.
    char quote = 0;
    for (size_t i = from; i < end && i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return true;
        }
    }
    return false;
}

// A fragment may begin with text outside any element, so the first child is not necessarily an
// element; without one a null node is returned.
pugi::xml_node firstElement(const pugi::xml_document& document) {
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_element)
            return node;
    return {};
}

// Gathers elements at every depth in document order, so the last entry is the one opened last,
// which the handling of a broken list relies on.
class ChannelCollector : public pugi::xml_tree_walker {
public:
    bool for_each(pugi::xml_node& node) override {
        if (node.type() == pugi::node_element)
            elements.push_back(node);
        return true;
    }
    std::vector<pugi::xml_node> elements;
};

} // namespace

// Escapes the five XML special characters for use in element text or attribute values. Each input
// character is handled once, so an ampersand written here is not escaped again: a<b&c becomes
// a&lt;b&amp;c.
std::string EncodeUrl(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A plain search for the first of each tag, so a tag with a prefix or attributes is not found. An
// empty result still gives true; on false the text is left untouched.
bool ReturnText(const std::string& answer, std::string& text) {
    static const std::string open = "<return>";
    static const std::string close = "</return>";
    const size_t start = answer.find(open);
    const size_t end = answer.find(close);
    if (start == std::string::npos || end == std::string::npos)
        return false;
    const size_t from = start + open.size();
    text = end > from ? answer.substr(from, end - from) : std::string();
    return true;
}

bool CheckLoginAnswer(const std::string& answer) {
    std::string result;
    return ReturnText(answer, result) && result == "true";
}

namespace {

constexpr size_t kQuotedServiceText = 200;

// Keeps service text in log lines bounded: 250 bytes come out as the first 200 in quotes followed
// by the full length.
std::string quoted(const std::string& text) {
    if (text.size() <= kQuotedServiceText)
        return "\"" + text + "\"";
    return "\"" + text.substr(0, kQuotedServiceText) + "\"... (" + std::to_string(text.size()) + " bytes)";
}

// The first element whose local name (after any prefix) is `name`.
pugi::xml_node elementNamed(const pugi::xml_node& root, const char* name) {
    // The prefix is the sender's choice, so only the part after the colon is compared:
    // "soapenv:Fault" and "Fault" both match "Fault".
    return root.find_node([name](const pugi::xml_node& node) {
        if (node.type() != pugi::node_element)
            return false;
        const char* full = node.name();
        const char* colon = std::strrchr(full, ':');
        return std::strcmp(colon ? colon + 1 : full, name) == 0;
    });
}

} // namespace

// An empty return means the answer can be read. The checks run from the outside in, and a Fault
// element is looked for before the result, so an answer holding both counts as failed.
std::string AnswerFault(const std::string& answer) {
    if (answer.empty())
        return "the answer is empty";
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(answer.data(), answer.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        return "the answer is not well-formed XML at offset " + std::to_string(parsed.offset) + " of " +
               std::to_string(answer.size()) + " (" + parsed.description() + ")";
    // Login looks for the leading words "SOAP fault" before adding this text to its log line, so
    // the two must change together.
    if (const pugi::xml_node fault = elementNamed(document, "Fault"))
        return "SOAP fault " + quoted(fault.child_value("faultstring"));
    std::string result;
    if (!ReturnText(answer, result))
        return "the answer has no result";
    return {};
}

LoginAnswer ReadLoginAnswer(const std::string& answer, std::string& fault) {
    fault = AnswerFault(answer);
    if (!fault.empty())
        return LoginAnswer::Unreadable;
    std::string result;
    // The return value can be ignored: AnswerFault reports a fault when the result is missing, and
    // that case has already returned.
    ReturnText(answer, result);
    if (result == "true")
        return LoginAnswer::Accepted;
    if (result == "false")
        return LoginAnswer::Refused;
    fault = "the result " + quoted(result) + " is neither true nor false";
    return LoginAnswer::Unreadable;
}

// Removes exactly one level of escaping. The scan moves past each entity without reading its
// output again, so "&amp;lt;" becomes "&lt;" and not "<"; the XML parser resolves what remains.
std::string UnescapeXmlOnce(const std::string& text) {
    static const struct {
        const char* entity;
        char character;
    } kNamed[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        size_t length = 0;
        for (const auto& named : kNamed) {
            const size_t size = std::strlen(named.entity);
            if (text.compare(i, size, named.entity) == 0) {
                out += named.character;
                length = size;
                break;
            }
        }
        uint32_t code = 0;
        if (length == 0 && text.compare(i, 2, "&#") == 0 && (length = numericReference(text, i, code)) > 0)
            appendUtf8(out, code);
        // An ampersand that starts no known entity is copied as it stands, and the scan moves on
        // by one character so that it always advances.
        if (length == 0) {
            out += '&';
            length = 1;
        }
        i += length;
    }
    return out;
}

// Skips leading white space, takes one sign and stops at the first character that is not a digit:
// "12abc" gives 12, and text without digits gives 0, both with true. Only a number outside 32 bits
// gives false, and `value` is then unchanged.
bool ParseAtoi32(const char* text, int& value) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t number = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        number = number * 10 + (*p - '0');
        // Checked at each digit so the 64-bit sum cannot overflow however long the text is. The
        // extra 1 lets 2147483648 through for "-2147483648"; without the minus sign the range
        // check below rejects it.
        if (number > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        number = -number;
    if (number > INT32_MAX || number < INT32_MIN)
        return false;
    value = int(number);
    return true;
}

std::vector<ChannelInfo> CheckChannelsListAnswer(const std::string& answer, bool* damaged) {
    std::vector<ChannelInfo> channels;
    // The envelope is checked only when the caller asks about damage, and a fault found there does
    // not stop the reading: a result that can still be cut out is used.
    if (damaged) {
        const std::string fault = AnswerFault(answer);
        *damaged = !fault.empty();
        if (*damaged)
            DebugLog("Channel list: %s", fault);
    }
    std::string escaped;
    if (!ReturnText(answer, escaped) || escaped.empty())
        return channels;
    const std::string fragment = UnescapeXmlOnce(escaped);
    pugi::xml_document document;
    // On an error pugixml keeps the nodes built up to that point, which is what makes a partial
    // list possible.
    const pugi::xml_parse_result parsed =
        document.load_buffer(fragment.data(), fragment.size(), kFragmentOptions, pugi::encoding_utf8);
    ChannelCollector collector;
    document.traverse(collector);
    std::vector<pugi::xml_node>& elements = collector.elements;
    // The element being read when the fault came has a start tag that may lack attributes; it
    // counts only when its tag had closed.
    if (!parsed && !elements.empty()) {
        // The offset is that of the element's name in the fragment, negative when unknown. For <c
        // id="1"/><c id="2 cut off there, the last element starts at 12, its quote never closes,
        // and it is dropped while the first one stays.
        const ptrdiff_t start = elements.back().offset_debug();
        if (start < 0 || !startTagComplete(fragment, size_t(start), size_t(parsed.offset)))
            elements.pop_back();
    }
    for (const pugi::xml_node& element : elements) {
        // Every element is tried, whatever its name or depth; one without the required attributes,
        // such as an enclosing element, comes out invalid and is left out.
        ChannelInfo channel = channelOf(element);
        if (channel.valid)
            channels.push_back(std::move(channel));
    }
    if (!parsed) {
        DebugLog("Channel list: the answer is not well-formed at offset %i (%s); %i channels read before it",
                 int(parsed.offset), parsed.description(), int(channels.size()));
        if (damaged)
            *damaged = true;
    }
    return channels;
}

std::string ExtractAttributeValue(const std::string& tag, const std::string& name, bool& found) {
    found = false;
    pugi::xml_document document;
    // The parse result is not looked at: a lone start tag is an error to the parser because its
    // end is missing, yet its node and attributes can already be read.
    document.load_buffer(tag.data(), tag.size(), kFragmentOptions, pugi::encoding_utf8);
    const pugi::xml_node element = firstElement(document);
    std::string value;
    found = element && hasValue(element, name.c_str(), value);
    return value;
}

// 0 also stands for a missing, empty or out-of-range attribute, so it does not prove that the
// service counted no channels.
int ExtractChannelsNumber(const std::string& tag) {
    bool found = false;
    const std::string value = ExtractAttributeValue(tag, "totalNumberOfChannels", found);
    int number = 0;
    if (!found || !ParseAtoi32(value.c_str(), number))
        return 0;
    return number;
}

// Unlike the list reader, this hands back an incomplete channel too, so the caller has to look at
// `valid`.
ChannelInfo GetChannelData(const std::string& tag) {
    pugi::xml_document document;
    document.load_buffer(tag.data(), tag.size(), kFragmentOptions, pugi::encoding_utf8);
    const pugi::xml_node element = firstElement(document);
    return element ? channelOf(element) : ChannelInfo{};
}

void DebugLogChannel(const ChannelInfo& channel) {
    DebugLog("id - %i", channel.id);
    DebugLog("short name - %s", channel.shortName);
    DebugLog("full name - %s", channel.fullName);
    DebugLog("owner - %i", int(channel.isOwner));
    DebugLog("role - %s", channel.role);
    DebugLog("pro - %i", int(channel.isPro));
    DebugLog("valid - %i", int(channel.valid));
}
