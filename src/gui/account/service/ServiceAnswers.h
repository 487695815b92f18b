#pragma once

#include "Control/ChannelInfo.h"

#include <string>
#include <vector>

// Reading the sign-in service's answers and escaping the values that go into its requests.
//
// Both answers carry their result between the first "<return>" and the first "</return>". The
// login result is the exact text "true". The channel list is XML escaped once into that text: it
// is unescaped once and parsed as an XML fragment, and every element whose attributes make a
// valid channel becomes a ChannelInfo, in document order, with entities in the values decoded.
// A fragment that stops being well-formed keeps the channels whose start tags were complete
// before the fault, with one log line. None of these functions reports failure otherwise: a
// missing piece gives an empty text, 0, false or an empty list.

// XML escaping for request values: & < > " ' become the five entities, every other byte is kept.
std::string EncodeUrl(const std::string& text);

// True when the result text of the answer is exactly "true".
bool CheckLoginAnswer(const std::string& answer);

// What a sign-in answer says: the credentials accepted ("true") or refused ("false"), or nothing
// readable: not a well-formed XML document (cut short, garbage, empty), a SOAP fault, no result, or a
// result that is neither. `fault` then says which, for the log (at most 200 bytes of service text).
enum class LoginAnswer { Accepted, Refused, Unreadable };
LoginAnswer ReadLoginAnswer(const std::string& answer, std::string& fault);

// Why an answer of the service cannot be read (see ReadLoginAnswer); empty when it can.
std::string AnswerFault(const std::string& answer);

// The valid channels of a channel-list answer, in answer order. With `damaged`, it is set when the
// answer could not be read whole (see AnswerFault, and a channel list that is not well-formed):
// the channels are then those read before the fault.
std::vector<ChannelInfo> CheckChannelsListAnswer(const std::string& answer, bool* damaged = nullptr);

// The value of the attribute `name` (exact name) of the first element of `tag`, an unescaped tag
// such as "<channel id=\"3\"/>"; `found` is true only for a present, non-empty value.
std::string ExtractAttributeValue(const std::string& tag, const std::string& name, bool& found);

// "totalNumberOfChannels" of the tag read as atoi reads a number; 0 when absent or out of range.
int ExtractChannelsNumber(const std::string& tag);

// The channel record of the first element of `tag`.
ChannelInfo GetChannelData(const std::string& tag);

// The record on the program log, one line per field.
void DebugLogChannel(const ChannelInfo& channel);

// The text between the first "<return>" and the first "</return>" when both exist (empty when
// the end comes first); false when either is missing.
bool ReturnText(const std::string& answer, std::string& text);

// Decodes the five named entities and numeric character references once; anything else that
// starts with "&" is kept as it stands.
std::string UnescapeXmlOnce(const std::string& text);

// The rules of atoi (leading white space, an optional sign, the digits up to the first other
// character; no digits read as 0); false when the number does not fit 32 bits.
bool ParseAtoi32(const char* text, int& value);
