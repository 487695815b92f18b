#pragma once

#include "settings/GlobalSettings.h"
#include "settings/SettingsHandler.h"

#include <string>
#include <vector>

namespace settings {

// Where the service lives and the fixed texts its sign-in service expects, read from the global
// section in one place so the sign-in code, the web views and the preferences agree.
//
// Every host item is a base URL with its scheme ("https://api.example.net"); "mobile_site" is a
// host name shown in a caption, empty when not set. Any other empty host item falls back to the
// service host (the "service_host" item, or OSTRIVANE_SERVICE_HOST for a run), so a test or a
// local run points the whole program at one stand-in with one value. The affiliate key and the three namespace URIs
// keep the shipped value when the item is missing or empty.
struct ServiceEndpoints {
    std::string authHost1;
    std::string authHost2;
    std::string accountHost;
    std::string siteHost;
    std::string updateHost;
    std::string makerSite;
    std::string makerHome;
    std::string mobileSite;
    // Where the service keeps its recordings of broadcasts: a base URL in which "{channel}" stands
    // for the channel's part of the host name.
    std::string recordingHost;

    std::string affiliateKey;
    std::string serviceNamespace;
    std::string exceptionNamespace;
    std::string operationNamespace;

    static ServiceEndpoints read(const SettingsHandler<GlobalSettings>& global);

    // The base URLs web pages of ours may come from, in table order without repeats, empty ones
    // left out (the mobile site is a caption, not a page host).
    std::vector<std::string> pageHosts() const;
};

// The shipped values of the items that are not hosts.
extern const char* const kDefaultAffiliateKey;
extern const char* const kDefaultServiceNamespace;
extern const char* const kDefaultExceptionNamespace;
extern const char* const kDefaultOperationNamespace;

} // namespace settings
