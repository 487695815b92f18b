/*
 * Checks how cards are found: getting the iterator, turning usable cards into devices and judging
 * the driver version. The tests install a driver, or none, before they ask for an iterator, and
 * then compare ids, version texts or log lines. Skipped cards and a missing driver must show up in
 * the log, not as failures.
 */
#include "CaptureBlackMagic/BlackMagicDiscovery.h"
#include "CaptureBlackMagic/BlackMagicDevice.h"
#include "CaptureBlackMagic/CardTestRig.h"

#include <gtest/gtest.h>

namespace {

// Ids in list order, so that comparing the result checks the number of devices and their order
// together.
std::vector<std::string> paths(const std::vector<std::shared_ptr<CaptureDevBase>>& devices) {
    std::vector<std::string> out;
    for (const auto& d : devices)
        out.push_back(d->GetId());
    return out;
}

TEST(BlackMagicDiscovery, TheNullDriverListsNothingAndPassesTheVersionCheck) {
    RecordingRoot root;
    CardDriver::install(nullptr);
    CComPtr<IDeckLinkIterator> iterator = GetBlackMagicMainObj();
    EXPECT_FALSE(iterator);
    EXPECT_FALSE(GetBlackMagicStreamingDiscoveryObj());
    std::vector<std::shared_ptr<CaptureDevBase>> devices;
    AppendBlackMagicDevices(devices, iterator);
    EXPECT_TRUE(devices.empty());
    std::string installed, required;
    // Without an iterator the version reads as 0.0.0, and that passes although it is below the
    // required 9.0: zero is exempt from the minimum.
    EXPECT_TRUE(IsBlackMagicApiVersionValid(&installed, &required, iterator));
    EXPECT_EQ(installed, "0.0.0");
    EXPECT_EQ(required, "9.0");
    EXPECT_EQ(root.logCount("DeckLink driver version: 0.0.0"), 1);
    EXPECT_EQ(
        root.logCount("A DeckLink iterator could not be created. Maybe DeckLink drivers not installed."), 2);
    EXPECT_EQ(root.logCount("Enumerating BlackMagic devices:"), 1);
    EXPECT_EQ(root.logCount("------------------------------"), 1) << "no closing line without an iterator";
}

TEST(BlackMagicDiscovery, CardsOfOneModelAreCountedAndUnusableCardsSkipped) {
    RecordingRoot root;
    // The version 150994944 is 9 << 24, so 9.0.0. Two of the five cards cannot be used, one for
    // want of a configuration interface and one for want of a name, which leaves three devices.
    ScopedSimulatedDriver driver("version 150994944\n"
                                 "card Sim Card\n  video SDI HDMI\n"
                                 "card Sim Broken\n  noconfiguration\n"
                                 "card Sim Card\n  video SDI\n"
                                 "card Sim Nameless\n  noname\n"
                                 "card Sim Quad\n  video HDMI\n");
    CComPtr<IDeckLinkIterator> iterator = GetBlackMagicMainObj();
    ASSERT_TRUE(iterator);
    std::vector<std::shared_ptr<CaptureDevBase>> devices;
    AppendBlackMagicDevices(devices, iterator);
    // The number in brackets counts the cards of one model from 0. The second Sim Card gets [1]
    // although an unusable card stands between the two, and Sim Quad starts again at [0].
    EXPECT_EQ(paths(devices),
              (std::vector<std::string>{"DeckLinkSDK://Sim Card [0]", "DeckLinkSDK://Sim Card [1]",
                                        "DeckLinkSDK://Sim Quad [0]"}));
    EXPECT_EQ(devices[2]->GetName(), "Sim Quad");
    EXPECT_EQ(root.logCount("DeckLink driver version: 9.0.0"), 1);
    EXPECT_EQ(root.logCount("AppendBlackMagicDevices: query IDeckLinkConfiguration interface failed"), 1);
    // The log numbers run over all listed devices from 1, unlike the ids. Skipped cards use up no
    // number, so Sim Quad, the fifth card, is [3].
    EXPECT_EQ(root.logCount("[1] Sim Card"), 1);
    EXPECT_EQ(root.logCount("[2] Sim Card"), 1);
    EXPECT_EQ(root.logCount("[3] Sim Quad"), 1);
    EXPECT_EQ(root.logCount("------------------------------"), 2);
}

TEST(BlackMagicDiscovery, VersionsBelowNineAreRejected) {
    struct Case {
        int64_t version;
        bool valid;
        const char* text;
    };
    // The major number sits in bits 24 to 31, the minor in 16 to 23 and the third in 8 to 15. So
    // 150994943, one below 9 << 24, reads as 8.255.255 and is rejected. Bits from 32 up are
    // ignored: 1 << 40 reads as 0.0.0, which is valid like plain zero.
    const Case cases[] = {
        {150994943, false, "8.255.255"},
        {150994944, true, "9.0.0"},
        {0, true, "0.0.0"},
        {(8 << 24) + (2 << 16) + (1 << 8), false, "8.2.1"},
        {(9 << 24) + (7 << 16) + (1 << 8), true, "9.7.1"},
        {int64_t(1) << 40, true, "0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingRoot root;
        ScopedSimulatedDriver driver("version " + std::to_string(c.version) + "\n");
        CComPtr<IDeckLinkIterator> iterator(CreateDeckLinkIteratorInstance());
        std::string installed, required;
        EXPECT_EQ(IsBlackMagicApiVersionValid(&installed, &required, iterator), c.valid);
        EXPECT_EQ(installed, c.text);
        // The formatter is also called directly with the same number, so the text is checked
        // without going through a driver.
        EXPECT_EQ(GetBlackMagicVersionString(uint64_t(c.version)), c.text);
    }
}

} // namespace
