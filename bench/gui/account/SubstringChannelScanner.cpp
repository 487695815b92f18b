/*
 * Reads a channel list by plain text search, with no XML parser. The list reader takes the text
 * between the return tags, cuts one tag at a time off its front, turns it into a channel through
 * the attribute lookup, and goes on behind it until no tag is left. Tags without the needed
 * attributes, such as the enclosing channels element, are dropped.
 */
#include "SubstringChannelScanner.h"

#include <cstdlib>

namespace substring_scanner {

std::string ExtractXMLTag(const std::string& text) {
    const size_t start = text.find("&lt;");
    if (start == std::string::npos)
        return {};
    const size_t raw = text.find('>');
    const size_t escaped = text.find("&gt;");
    size_t end = 0;
    // The nearer closing mark wins. For an escaped tag named "a" at position 0, the mark is at 5
    // and the end at 9.
    if (escaped != std::string::npos && (raw == std::string::npos || escaped < raw))
        end = escaped + 4;
    else if (raw != std::string::npos)
        end = raw + 1;
    else
        return {};
    if (end <= start)
        return {};
    return text.substr(start, end - start);
}

std::string ExtractAttributeValue(const std::string& tag, const std::string& name, bool& found) {
    found = false;
    const std::string key = name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos)
        return {};
    const size_t from = at + key.size();
    const size_t end = tag.find('"', from);
    // An empty value counts as not found, like a missing closing quote.
    if (end == std::string::npos || end == from)
        return {};
    found = true;
    return tag.substr(from, end - from);
}

ChannelInfo GetChannelData(const std::string& tag) {
    ChannelInfo c;
    c.valid = true;
    bool found = false;
    c.id = std::atoi(ExtractAttributeValue(tag, "id", found).c_str());
    c.valid &= found;
    c.shortName = ExtractAttributeValue(tag, "shortName", found);
    c.valid &= found;
    // Not folded into valid: a channel without a full name is kept.
    c.fullName = ExtractAttributeValue(tag, "fullName", found);
    c.isOwner = ExtractAttributeValue(tag, "isOwner", found) == "true";
    c.valid &= found;
    c.role = ExtractAttributeValue(tag, "role", found);
    c.valid &= found;
    c.isPro = ExtractAttributeValue(tag, "isPro", found) == "true";
    c.valid &= found;
    return c;
}

std::vector<ChannelInfo> CheckChannelsListAnswer(const std::string& answer) {
    std::vector<ChannelInfo> channels;
    const size_t start = answer.find("<return>");
    const size_t end = answer.find("</return>");
    if (start == std::string::npos || end == std::string::npos)
        return channels;
    // 8 is the length of the opening return tag; the comparison keeps the unsigned subtraction
    // from wrapping.
    std::string text = end > start + 8 ? answer.substr(start + 8, end - start - 8) : std::string();
    while (!text.empty()) {
        const std::string tag = ExtractXMLTag(text);
        if (tag.empty())
            break;
        ChannelInfo c = GetChannelData(tag);
        if (c.valid)
            channels.push_back(std::move(c));
        // The tag is not empty, so the text shrinks on each pass and the loop ends.
        text = text.substr(text.find(tag) + tag.size());
    }
    return channels;
}

} // namespace substring_scanner
