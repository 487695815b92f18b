/*
 * Checks a capture device made from a text scenario: its input lists, the modes it offers, its
 * stored configuration text, and starting and stopping. The tests create a RecordingRoot, then the
 * simulated driver, then the devices, so leaving the scope releases the devices before the driver
 * and the root last. The root also collects the log lines that the start tests count.
 */
#include "CaptureBlackMagic/BlackMagicDevice.h"
#include "CaptureBlackMagic/BlackMagicDiscovery.h"
#include "CaptureBlackMagic/CardTestRig.h"

#include <gtest/gtest.h>

namespace {

// The scenario's cards as devices.
std::vector<std::shared_ptr<CaptureDevBase>> devicesOf(const std::string& scenario,
                                                       std::unique_ptr<ScopedSimulatedDriver>& driver) {
    // The driver has to be installed before the iterator is created. It goes back through the
    // reference because its destructor installs a null driver: as a local it would be gone before
    // the caller used the devices.
    driver = std::make_unique<ScopedSimulatedDriver>(scenario);
    std::vector<std::shared_ptr<CaptureDevBase>> devices;
    AppendBlackMagicDevices(devices, CComPtr<IDeckLinkIterator>(CreateDeckLinkIteratorInstance()));
    return devices;
}

// Keeps the list order, so a single comparison checks both the names and their sequence.
std::vector<std::string> names(const std::vector<SAudioInputInfo>& inputs) {
    std::vector<std::string> out;
    for (const auto& i : inputs)
        out.push_back(i.name);
    return out;
}

TEST(BlackMagicDevice, ListsInputsAndRestoresTheAudioConnection) {
    RecordingRoot root;
    std::unique_ptr<ScopedSimulatedDriver> driver;
    auto devices = devicesOf("card A\n  video SDI HDMI\n  audio Analog\n"
                             "card B\n  video Component Composite SVideo\n  audio AES Analog\n",
                             driver);
    ASSERT_EQ(devices.size(), 2u);
    std::vector<SVideoInputInfo> video;
    std::vector<SAudioInputInfo> audio;
    devices[0]->GetVideoInputs(video);
    devices[0]->GetAudioInputs(audio);
    EXPECT_EQ(video, (std::vector<SVideoInputInfo>{{1, "SDI", SVideoInputInfo::SDI},
                                                   {2, "HDMI", SVideoInputInfo::HDMI}}));
    EXPECT_EQ(names(audio), (std::vector<std::string>{"Embedded", "Analog"}));
    // Analog was listed last, yet the active connection must still be the embedded one: listing
    // may not leave a different input selected.
    EXPECT_EQ(devices[0]->GetActiveAudioInput(), int64_t(bmdAudioConnectionEmbedded));

    // Both vectors still hold the first card's entries here. The expected three video inputs and
    // two audio names come out only if the calls replace the contents instead of appending.
    devices[1]->GetVideoInputs(video);
    devices[1]->GetAudioInputs(audio);
    EXPECT_EQ(video.size(), 3u);
    EXPECT_EQ(video[2].name, "S-Video");
    EXPECT_EQ(names(audio), (std::vector<std::string>{"AES/EBU", "Analog"}))
        << "no digital input, no embedded audio";
}

TEST(BlackMagicDevice, OffersEachSupportedModeIn2DThen3D) {
    RecordingRoot root;
    std::unique_ptr<ScopedSimulatedDriver> driver;
    auto devices = devicesOf("card A\n  video SDI HDMI\n  modes Hp25 ntsc\n  modes3d Hp25\n", driver);
    ASSERT_EQ(devices.size(), 1u);
    // HDMI is made active so that the query for SDI below asks about a different input; otherwise
    // the check that the active input is restored would prove nothing.
    ASSERT_TRUE(devices[0]->ActivateVideoInput(bmdVideoConnectionHDMI));
    std::vector<std::shared_ptr<MediaTypeBase>> types;
    EXPECT_TRUE(devices[0]->GetVideoInputMediaTypes(bmdVideoConnectionSDI, types));
    std::vector<std::string> listed;
    for (const auto& t : types)
        listed.push_back(t->GetName());
    // The scenario names Hp25 before ntsc, but NTSC is expected first, so the order does not
    // follow the scenario. The 3D variants come after all 2D ones, and only Hp25 has one.
    EXPECT_EQ(listed, (std::vector<std::string>{"NTSC", "HD1080p 25", "HD1080p 25 (3D)"}));
    EXPECT_EQ(devices[0]->GetActiveVideoInput(), int64_t(bmdVideoConnectionHDMI))
        << "the active input is restored";
    EXPECT_FALSE(devices[0]->GetVideoInputMediaTypes(bmdVideoConnectionComposite, types)) << "no such input";
    // The refused query must leave the caller's list alone: it still holds the three types found
    // for SDI.
    EXPECT_EQ(types.size(), 3u);
}

TEST(BlackMagicDevice, ConfigurationChunksRoundTripAndForeignOnesAreRefused) {
    RecordingRoot root;
    std::unique_ptr<ScopedSimulatedDriver> driver;
    auto devices = devicesOf("card A\n  video SDI HDMI\n  audio AES\n", driver);
    CaptureDevBase& device = *devices.at(0);

    // A stored configuration is a tag followed by key=value items, separated by colons. Reading it
    // and writing it again has to give the same text, character for character.
    const std::string hdmi = "BlackMagicDeviceConfig:VideoConnection=HDMI:AudioConnection=Embedded:"
                             "DisplayMode=HD1080i@25:PixelFormat=UYVY:VideoInputFlags=Default";
    ASSERT_TRUE(device.UnserializeConfig(hdmi.data(), hdmi.size()));
    EXPECT_EQ(device.SerializeConfig(), hdmi);

    // The flag value 2 is the 3D one, written as VideoInputFlags=3D below. The video connection is
    // not touched here, so HDMI from the text above has to survive in the new text.
    ASSERT_TRUE(
        device.SetMediaType(std::make_shared<BlackMagicMediaType>(FourCC("Hp25"), bmdFormat8BitYUV, 2)));
    ASSERT_TRUE(device.ActivateAudioInput(bmdAudioConnectionAESEBU));
    const std::string stereo = device.SerializeConfig();
    EXPECT_EQ(stereo,
              "BlackMagicDeviceConfig:VideoConnection=HDMI:AudioConnection=AESEBU:DisplayMode=HD1080p@25:"
              "PixelFormat=UYVY:VideoInputFlags=3D");
    // Going back to the first text clears 3D and AES/EBU, so finding them afterwards shows that
    // they came from the second text and not from the calls above.
    ASSERT_TRUE(device.UnserializeConfig(hdmi.data(), hdmi.size()));
    ASSERT_TRUE(device.UnserializeConfig(stereo.data(), stereo.size()));
    EXPECT_TRUE(device.GetMediaType()->Has3D());
    EXPECT_EQ(device.GetActiveAudioInput(), int64_t(bmdAudioConnectionAESEBU));

    struct Case {
        const char* name;
        std::string chunk;
        bool accepted;
    };
    // A foreign tag and an item without a value are refused as a whole. The bare tag is valid and
    // sets the defaults, here SDI, embedded audio and NTSC.
    const Case cases[] = {
        {"another device's tag", "GenericMediaType:Width=720", false},
        {"malformed", "BlackMagicDeviceConfig:VideoConnection", false},
        {"no items: the defaults", "BlackMagicDeviceConfig", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the stereo text makes both outcomes visible: a refused chunk leaves
        // exactly this text, while an accepted one replaces it with the defaults.
        ASSERT_TRUE(device.UnserializeConfig(stereo.data(), stereo.size()));
        EXPECT_EQ(device.UnserializeConfig(c.chunk.data(), c.chunk.size()), c.accepted);
        EXPECT_EQ(
            device.SerializeConfig(),
            c.accepted
                ? "BlackMagicDeviceConfig:VideoConnection=SDI:AudioConnection=Embedded:DisplayMode=NTSC:"
                  "PixelFormat=UYVY:VideoInputFlags=Default"
                : stereo);
    }
    EXPECT_FALSE(device.SetMediaType(nullptr));
}

// A `video` line without names gives a card with no inputs. The answer is then -1, and the
// configuration can still be written, with a placeholder for the connection.
TEST(BlackMagicDevice, CardWithoutReadInputsAnswersMinusOne) {
    RecordingRoot root;
    std::unique_ptr<ScopedSimulatedDriver> driver;
    auto devices = devicesOf("card A\n  video\n", driver);
    EXPECT_EQ(devices.at(0)->GetActiveVideoInput(), -1);
    EXPECT_NE(devices[0]->SerializeConfig().find(":VideoConnection=UNKNOWN_VIDEO_CONNECTION:"),
              std::string::npos);
}

TEST(BlackMagicDevice, StartTriesSixteenThenEightThenTwoChannels) {
    struct Case {
        const char* channels;
        bool started;
        int accepted;
    };
    // `channels` lists the counts that the card accepts. With "8 2" the start must settle on 8, as
    // larger counts are tried first; 6 matches none of 16, 8 and 2, so that start fails.
    const Case cases[] = {{"16", true, 16}, {"8 2", true, 8}, {"2", true, 2}, {"6", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        RecordingRoot root;
        std::unique_ptr<ScopedSimulatedDriver> driver;
        auto devices = devicesOf(std::string("card A\n  video SDI\n  modes ntsc\n  frames 0\n  channels ") +
                                     c.channels + "\n",
                                 driver);
        CaptureDevBase& device = *devices.at(0);
        EXPECT_EQ(device.Start(), c.started);
        EXPECT_EQ(device.Started(), c.started) << "a failed start leaves nothing held";
        const std::string line = c.started ? "AudioChannelCount=" + std::to_string(c.accepted)
                                           : "DeckLink: the card accepts none of 16, 8 or 2 audio channels";
        EXPECT_EQ(root.logCount(line), 1);
        // Stopping twice must do no harm, and the "6" case also stops a device that never started.
        device.Stop();
        device.Stop();
        EXPECT_FALSE(device.Started());
        // A count of one means that no reference to the callback taken during the start is left
        // over after the stop.
        EXPECT_EQ(static_cast<BlackMagicDevice&>(device).inputCallback().refCount(), 1u);
    }
}

TEST(BlackMagicDevice, StartWithARejectedModeFailsAndNamesIt) {
    RecordingRoot root;
    std::unique_ptr<ScopedSimulatedDriver> driver;
    // No media type is set, so the device starts with its default, NTSC, which this card does not
    // offer.
    auto devices = devicesOf("card A\n  video SDI\n  modes Hp25\n", driver);
    EXPECT_FALSE(devices.at(0)->Start());
    EXPECT_FALSE(devices[0]->Started());
    EXPECT_EQ(root.logCount("EnableVideoInput failed for video mode \"NTSC\""), 1);
}

} // namespace
