/*
 * Builds the three request bodies of the sign-in service as plain strings, without an XML library.
 * Authentication and channel listing differ only in the operation name and share rpcEnvelope,
 * while the layout update is put together separately with double quotes and CRLF line ends.
 * Namespace constants and operation names go in as they stand; text from the caller passes through
 * EncodeUrl, so it cannot open a tag or end an attribute. No state is kept between calls.
 */
#include "gui/account/service/SoapEnvelopes.h"

#include "gui/account/service/ServiceAnswers.h"

namespace {

constexpr const char* kSoapEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kSoapEncoding = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* kApacheSoap = "http://xml.apache.org/xml-soap";
constexpr const char* kWsdl = "http://schemas.xmlsoap.org/wsdl/";
constexpr const char* kWsdlSoap = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr const char* kSchema = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

// authenticateUser and listChannels share one form, one line with single-quoted attributes.
std::string rpcEnvelope(const SoapNamespaces& ns, const char* operation, const std::string& user,
                        const std::string& password) {
    // Escaped once, then used for both impl and intf. The attributes are single-quoted, so a bare
    // ' in the URI would end one early.
    const std::string service = EncodeUrl(ns.service);
    std::string out = "<?xml version='1.0'?>";
    out += std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV='") + kSoapEnvelope + "' xmlns:SOAP-ENC='" +
           kSoapEncoding + "' xmlns:apachesoap='" + kApacheSoap + "' xmlns:impl='" + service +
           "' xmlns:intf='" + service + "' xmlns:soapenc='" + kSoapEncoding + "' xmlns:tns1='" +
           EncodeUrl(ns.exception) + "' xmlns:wsdl='" + kWsdl + "' xmlns:wsdlsoap='" + kWsdlSoap +
           "' xmlns:xsd='" + kSchema + "' xmlns:xsi='" + kSchemaInstance + "'>";
    out += "<SOAP-ENV:Body>";
    // The operation name is written unescaped here and again in the closing tag, so it has to be a
    // valid XML element name.
    out += std::string("<ns1:") + operation + " SOAP-ENV:encodingStyle='" + kSoapEncoding + "' xmlns:ns1='" +
           EncodeUrl(ns.operation) + "'>";
    out += "<username xsi:type='xsd:std::string'>" + EncodeUrl(user) + "</username>";
    out += "<password xsi:type='xsd:std::string'>" + EncodeUrl(password) + "</password>";
    out += std::string("</ns1:") + operation + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return out;
}

} // namespace

std::string AuthenticateUserEnvelope(const SoapNamespaces& ns, const std::string& user, const std::string& password) {
    return rpcEnvelope(ns, "authenticateUser", user, password);
}

std::string ListChannelsEnvelope(const SoapNamespaces& ns, const std::string& user, const std::string& password) {
    return rpcEnvelope(ns, "listChannels", user, password);
}

std::string UpdateChannelConfigEnvelope(const SoapNamespaces& ns, const std::string& user,
                                        const std::string& password, const std::string& channel, int size) {
    // 799 gives "channelPage" and 800 gives "channelPageBigScreen"; zero and negative sizes count
    // as small.
    const std::string layout = size < 800 ? "channelPage" : "channelPageBigScreen";
    const std::string config = "<channel><layout>" + layout + "</layout></channel>";
    std::string out = std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kSoapEnvelope + "\" xmlns:SOAP-ENC=\"" +
                      kSoapEncoding + "\" xmlns:xsi=\"" + kSchemaInstance + "\" xmlns:xsd=\"" + kSchema +
                      "\">\r\n";
    out += "<SOAP-ENV:Body><m:updateChannelConfig xmlns:m=\"" + EncodeUrl(ns.operation) + "\">\r\n";
    out += "<username>" + EncodeUrl(user) + "</username>\r\n";
    out += "<password>" + EncodeUrl(password) + "</password>\r\n";
    out += "<channel>" + EncodeUrl(channel) + "</channel>\r\n";
    // The markup in config is escaped as well, so it travels as the text of configXml and not as
    // child elements, which would change the structure of the request.
    out += "<configXml>" + EncodeUrl(config) + "</configXml>";
    out += "</m:updateChannelConfig>\r\n</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n";
    return out;
}
