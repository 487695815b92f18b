/*
 * Gathers the service's hosts and fixed sign-in texts from the global section into one plain
 * value, and lists the hosts that pages may come from. Every field is filled through itemOr, which
 * puts a fallback in place of a missing or empty item. The result is a snapshot, so later changes
 * to the settings show only after another read.
 */
#include "settings/ServiceEndpoints.h"

#include "settings/ServiceHost.h"

#include <algorithm>

namespace settings {

const char* const kDefaultAffiliateKey = "0000000000000000000000000000000000000000";
const char* const kDefaultServiceNamespace = "urn:ostrivane:authservice";
const char* const kDefaultExceptionNamespace = "urn:ostrivane:authservice:exceptions";
const char* const kDefaultOperationNamespace = "urn:ostrivane:authservice:operations";

namespace {

std::string itemOr(const SettingsHandler<GlobalSettings>& global, const char* key,
                   const std::string& fallback) {
    std::string text;
    // An empty item counts as missing, so clearing a value brings its fallback back.
    if (global->GetItemContent(text, key) && !text.empty())
        return text;
    return fallback;
}

} // namespace

ServiceEndpoints ServiceEndpoints::read(const SettingsHandler<GlobalSettings>& global) {
    // Looked up once, so the host fields that fall back share one value.
    const std::string service = ServiceHost(global);
    ServiceEndpoints e;
    e.authHost1 = itemOr(global, "auth_host_1", service);
    e.authHost2 = itemOr(global, "auth_host_2", service);
    e.accountHost = itemOr(global, "account_host", service);
    e.siteHost = itemOr(global, "site_host", service);
    e.updateHost = itemOr(global, "update_host", service);
    e.makerSite = itemOr(global, "maker_site", service);
    e.makerHome = itemOr(global, "maker_home", service);
    // The mobile site is named in a caption; the service host (often an address) is no name for it.
    e.mobileSite = itemOr(global, "mobile_site", "");
    e.recordingHost = itemOr(global, "recording_host", service);
    e.affiliateKey = itemOr(global, "affiliate_key", kDefaultAffiliateKey);
    e.serviceNamespace = itemOr(global, "soap_service_namespace", kDefaultServiceNamespace);
    e.exceptionNamespace = itemOr(global, "soap_exception_namespace", kDefaultExceptionNamespace);
    e.operationNamespace = itemOr(global, "soap_operation_namespace", kDefaultOperationNamespace);
    return e;
}

std::vector<std::string> ServiceEndpoints::pageHosts() const {
    std::vector<std::string> hosts;
    for (const std::string* host : {&authHost1, &authHost2, &accountHost, &siteHost, &updateHost,
                                    &makerSite, &makerHome}) {
        // Repeats are usual, since unset items share the service host: with service host A and
        // only site_host set, to S, the list is A, S. The comparison is by exact text, so a
        // trailing slash makes a separate entry.
        if (host->empty() || std::find(hosts.begin(), hosts.end(), *host) != hosts.end())
            continue;
        hosts.push_back(*host);
    }
    return hosts;
}

} // namespace settings
