#pragma once

#include "Control/ChannelInfo.h"

#include <string>
#include <vector>

// The channel-list reader of old, kept as the yardstick for the XML reader: it cuts the answer
// into tags at "&lt;" and the first ">" or "&gt;", and finds attributes by substring.
namespace substring_scanner {

std::string ExtractXMLTag(const std::string& text);
std::string ExtractAttributeValue(const std::string& tag, const std::string& name, bool& found);
ChannelInfo GetChannelData(const std::string& tag);
std::vector<ChannelInfo> CheckChannelsListAnswer(const std::string& answer);

} // namespace substring_scanner
