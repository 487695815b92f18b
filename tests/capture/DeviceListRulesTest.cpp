/*
 * Checks how a flat list of found devices is turned into the list offered to the user: some
 * entries are dropped, and for video the MXO2 inputs are gathered under one entry per box. The
 * result is rendered as text by a helper, so order, grouping and group ids are compared in one
 * step.
 */
#include "capture/DeviceListRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A list written as "name" for a plain device and "group: input, input" for a grouped one.
std::vector<std::string> shown(const std::vector<DeviceNameInfo>& list) {
    std::vector<std::string> result;
    for (const DeviceNameInfo& device : list) {
        // An empty name marks a plain device; a grouped one carries the name of its group there.
        if (device.name.empty()) {
            result.push_back(device.current()->displayName);
            continue;
        }
        std::string line = device.name + ":";
        // An input whose group id differs from the group's name gets a question mark, so a wrong
        // id breaks the comparison.
        for (const DeviceNameInfo::DevInputInfo& input : device.inputs)
            line += " " + input.displayName + (input.groupId == device.name ? "" : "?");
        result.push_back(line);
    }
    return result;
}

} // namespace

// Of eleven entries five are dropped: the Blackmagic class, both DeckLink spellings, the empty
// class and the empty display name. Three of the other six stay plain in the order found, and
// three fall into two groups. The LE group precedes the Mini group although a Mini input was found
// first.
TEST(DeviceListRules, CardsWithABackEndOfTheirOwnAreLeftOutAndMatroxBoxesGroupedAfterThePlainEntries) {
    const std::vector<DeviceNameInfo> found = {
        {"UVC Camera VendorID_1133 ProductID_2081", "HD Webcam", ""},
        {"Matrox MXO2 Mini", "Matrox MXO2 Mini - HDMI", ""},
        {"Blackmagic Design", "Intensity Pro", ""},
        {"my_empty", "DeckLink Mini Recorder", ""},
        {"my_empty", "Decklink Duo", ""},
        {"Matrox MXO2 Mini", "Matrox MXO2 Mini - SDI", ""},
        {"Matrox MXO2 LE", "Matrox MXO2 LE - Analog", ""},
        {"Matrox", "Matrox Mojito - Input", ""}, // no MXO2: a plain entry
        {"", "No Class", ""},
        {"my_empty", "", ""},
        {"my_empty", "Second Camera", ""},
    };
    EXPECT_EQ(shown(ArrangeDeviceList(found, true)),
              (std::vector<std::string>{"HD Webcam", "Matrox Mojito - Input", "Second Camera",
                                        "Matrox MXO2 LE: Matrox MXO2 LE - Analog",
                                        "Matrox MXO2 Mini: Matrox MXO2 Mini - HDMI Matrox MXO2 Mini - SDI"}));
    // Audio inputs are never grouped; the skip rules hold all the same.
    EXPECT_EQ(shown(ArrangeDeviceList(found, false)),
              (std::vector<std::string>{"HD Webcam", "Matrox MXO2 Mini - HDMI", "Matrox MXO2 Mini - SDI",
                                        "Matrox MXO2 LE - Analog", "Matrox Mojito - Input", "Second Camera"}));
    EXPECT_TRUE(ArrangeDeviceList({}, true).empty());
}
