/*
 * Compares the SOAP request bodies byte for byte with texts written out here, so a change in
 * quoting, line ends or namespace order fails a test. Two golden builders cover the two styles of
 * envelope: one shared by signing in and listing channels, one for the channel layout update.
 */
#include "gui/account/service/SoapEnvelopes.h"

#include <gtest/gtest.h>

namespace {

// The order matters: the first value lands in impl and intf, the second in tns1, the third on the
// operation element.
const SoapNamespaces kNamespaces{"urn:test:service", "urn:test:exceptions", "urn:test:operations"};

// The operation name is used in both the opening and the closing tag. The password must be passed
// already escaped, as nothing is escaped here.
std::string rpcGolden(const std::string& operation, const std::string& user, const std::string& password) {
    return "<?xml version='1.0'?><SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/' "
           "xmlns:SOAP-ENC='http://schemas.xmlsoap.org/soap/encoding/' xmlns:apachesoap='http://xml.apache.org/xml-soap' "
           "xmlns:impl='urn:test:service' xmlns:intf='urn:test:service' "
           "xmlns:soapenc='http://schemas.xmlsoap.org/soap/encoding/' xmlns:tns1='urn:test:exceptions' "
           "xmlns:wsdl='http://schemas.xmlsoap.org/wsdl/' xmlns:wsdlsoap='http://schemas.xmlsoap.org/wsdl/soap/' "
           "xmlns:xsd='http://www.w3.org/2001/XMLSchema' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>"
           "<SOAP-ENV:Body><ns1:" +
           operation +
           " SOAP-ENV:encodingStyle='http://schemas.xmlsoap.org/soap/encoding/' xmlns:ns1='urn:test:operations'>"
           "<username xsi:type='xsd:std::string'>" +
           user + "</username><password xsi:type='xsd:std::string'>" + password + "</password></ns1:" + operation +
           "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The user, password and channel are fixed, and only the layout varies. Unlike the other envelope,
// this one uses double quotes and CRLF line ends, and its configXml holds escaped markup, so the
// inner document travels as text.
std::string configGolden(const std::string& layout) {
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n"
           "<SOAP-ENV:Body><m:updateChannelConfig xmlns:m=\"urn:test:operations\">\r\n"
           "<username>u</username>\r\n"
           "<password>p&amp;</password>\r\n"
           "<channel>my&lt;chan</channel>\r\n"
           "<configXml>&lt;channel&gt;&lt;layout&gt;" +
           layout +
           "&lt;/layout&gt;&lt;/channel&gt;</configXml></m:updateChannelConfig>\r\n"
           "</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n";
}

} // namespace

TEST(SoapEnvelopes, AuthenticateAndListGoldenBytes) {
    // Contains all five escaped characters, so a missed one changes the bytes.
    const std::string password = "a&b<c>\"d'";
    const std::string escaped = "a&amp;b&lt;c&gt;&quot;d&apos;";
    EXPECT_EQ(AuthenticateUserEnvelope(kNamespaces, "user", password), rpcGolden("authenticateUser", "user", escaped));
    EXPECT_EQ(ListChannelsEnvelope(kNamespaces, "user", password), rpcGolden("listChannels", "user", escaped));
}

// Checks both sides of the limit: 799 still gives channelPage, 800 already gives
// channelPageBigScreen. The inputs p& and my<chan also show that the password and channel are
// escaped.
TEST(SoapEnvelopes, UpdateChannelConfigLayoutBySize) {
    EXPECT_EQ(UpdateChannelConfigEnvelope(kNamespaces, "u", "p&", "my<chan", 799), configGolden("channelPage"));
    EXPECT_EQ(UpdateChannelConfigEnvelope(kNamespaces, "u", "p&", "my<chan", 800), configGolden("channelPageBigScreen"));
}
