#pragma once

#include <string>

// The three namespace URIs of the sign-in service that the envelopes name by role.
struct SoapNamespaces {
    std::string service;
    std::string exception;
    std::string operation;
};

// The request bodies of the sign-in service, byte for byte as the service expects them (the
// "xsd:std::string" parameter type included). Every value is escaped with EncodeUrl first.
std::string AuthenticateUserEnvelope(const SoapNamespaces& ns, const std::string& user, const std::string& password);
std::string ListChannelsEnvelope(const SoapNamespaces& ns, const std::string& user, const std::string& password);
// The layout is "channelPage" for a size below 800, else "channelPageBigScreen".
std::string UpdateChannelConfigEnvelope(const SoapNamespaces& ns, const std::string& user,
                                        const std::string& password, const std::string& channel, int size);
