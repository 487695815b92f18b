/*
 * Checks how a global settings section becomes a set of service addresses. The helper writes XML
 * into a private folder, loads it as a section and hands that to read(), whose fields are then
 * compared. The service host fills in for empty or absent addresses, except the mobile site, and
 * an environment variable overrides it, so the test has to control that variable.
 */
#include "settings/ServiceEndpoints.h"

#include "settings/SettingsFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using settings::ServiceEndpoints;
using testing::ElementsAre;

namespace {

std::shared_ptr<settings::GlobalSettings> global(const SettingsFolder& folder, const std::string& items) {
    // Each call gets a fresh file name. The settings manager keeps a loaded document by its path,
    // so reusing one name could mix the items of two calls.
    static int files = 0;
    const std::string name = "g" + std::to_string(++files) + ".xml";
    folder.write(name, "<settings><global>" + items + "</global></settings>");
    auto section = std::make_shared<settings::GlobalSettings>();
    section->Init(folder.file(name), "global");
    section->Load();
    return section;
}

} // namespace

TEST(ServiceEndpointsTest, EmptyItemsFallBackToTheServiceHost) {
    // A value inherited from the shell would win over the service_host written below.
    unsetenv("OSTRIVANE_SERVICE_HOST");
    SettingsFolder folder;
    const ServiceEndpoints e = ServiceEndpoints::read(global(
        folder,
        "<service_host>http://127.0.0.1:8080</service_host><auth_host_2>https://lb.example.net</auth_host_2>"
        "<update_host></update_host><soap_operation_namespace>urn:x</soap_operation_namespace>"
        "<recording_host>https://{channel}.rec.example.net</recording_host>"));
    EXPECT_EQ(e.authHost1, "http://127.0.0.1:8080");
    EXPECT_EQ(e.authHost2, "https://lb.example.net");
    EXPECT_EQ(e.updateHost, "http://127.0.0.1:8080");
    // The mobile site has no fallback: the caption that names it gives the site's own name instead.
    EXPECT_EQ(e.mobileSite, "");
    EXPECT_EQ(ServiceEndpoints::read(global(folder, "<mobile_site>m.example.net</mobile_site>")).mobileSite,
              "m.example.net");
    EXPECT_EQ(e.recordingHost, "https://{channel}.rec.example.net");
    EXPECT_EQ(ServiceEndpoints::read(global(folder, "<service_host>http://127.0.0.1:8080</service_host>"))
                  .recordingHost,
              "http://127.0.0.1:8080");
    EXPECT_EQ(e.operationNamespace, "urn:x");
    EXPECT_EQ(e.serviceNamespace, settings::kDefaultServiceNamespace);
    EXPECT_EQ(e.affiliateKey.size(), 40u);
    // The service address stands in for both authHost1 and updateHost, yet it is listed once.
    EXPECT_THAT(e.pageHosts(), ElementsAre("http://127.0.0.1:8080", "https://lb.example.net"));

    // The environment names the service for a run.
    setenv("OSTRIVANE_SERVICE_HOST", "http://127.0.0.1:9999", 1);
    EXPECT_EQ(ServiceEndpoints::read(global(folder, "<service_host>https://s.example</service_host>")).siteHost,
              "http://127.0.0.1:9999");
    // Must come before the last check, which expects no host from any source.
    unsetenv("OSTRIVANE_SERVICE_HOST");

    // Nothing configured: no hosts at all.
    EXPECT_TRUE(ServiceEndpoints::read(global(folder, "")).pageHosts().empty());
}
