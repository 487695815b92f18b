/*
 * Checks how the text describing simulated cards is parsed, one setting per line under the card it
 * belongs to. The first test reads a well formed text and compares the resulting fields. The
 * second gives lines that cannot be read and expects parsing to go on, with the faulty lines
 * listed in the errors vector and the card's values unchanged.
 */
#include "platform/cards/SimulatedCardScenario.h"
#include "platform/cards/DeckLinkApi.h"

#include <gtest/gtest.h>

namespace {

TEST(SimulatedCardScenario, ReadsCardsAndTheirAnomalies) {
    std::vector<std::string> errors;
    const SimulatedCardScenario s = SimulatedCardScenario::parse("version 150994944\n"
                                                                 "card Sim Card  # the first\n"
                                                                 "  video SDI HDMI\n"
                                                                 "  audio AES\n"
                                                                 "  modes Hp25 pal\n"
                                                                 "  channels 2\n"
                                                                 "  speed 0\n"
                                                                 "  anomaly backstep 5 30\n"
                                                                 "card Sim Quad\n"
                                                                 "  noconfiguration\n",
                                                                 &errors);
    // The remark after # on the card line is not an error, and the name compared below shows that
    // it is dropped along with the blanks before it.
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(s.apiVersion, 150994944);
    ASSERT_EQ(s.cards.size(), 2u);
    const SimulatedCardDescription& a = s.cards[0];
    EXPECT_EQ(a.modelName, "Sim Card");
    // Several words on one line add up, so SDI and HDMI end up as two bits in one mask.
    EXPECT_EQ(a.videoConnections, bmdVideoConnectionSDI | bmdVideoConnectionHDMI);
    EXPECT_TRUE(a.acceptsAes);
    EXPECT_FALSE(a.acceptsAnalog);
    // A mode is a code of four characters, so the three letters of "pal" are filled up with a
    // blank.
    EXPECT_EQ(a.modes, (std::vector<uint32_t>{FourCC("Hp25"), FourCC("pal ")}));
    EXPECT_EQ(a.channelCounts, std::vector<uint32_t>{2});
    // Zero is a valid speed, unlike zero channels, which the next test expects to be refused.
    EXPECT_EQ(a.speed, 0.0);
    ASSERT_EQ(a.anomalies.size(), 1u);
    EXPECT_EQ(a.anomalies[0].kind, SimulatedCardAnomaly::Kind::BackStep);
    // The two numbers after the kind are the frame and the value, in that order: "backstep 5 30"
    // gives frame 5 and value 30.
    EXPECT_EQ(a.anomalies[0].frame, 5);
    EXPECT_EQ(a.anomalies[0].value, 30);
    EXPECT_FALSE(s.cards[1].hasConfiguration);
}

TEST(SimulatedCardScenario, SkipsLinesItCannotReadAndSaysWhich) {
    std::vector<std::string> errors;
    const SimulatedCardScenario s = SimulatedCardScenario::parse("  video SDI\n"
                                                                 "card A\n"
                                                                 "  video Firewire\n"
                                                                 "  channels 0\n"
                                                                 "  anomaly wobble 3\n"
                                                                 "  modes TooLong\n",
                                                                 &errors);
    // The video line before any card is refused and does not create a card by itself, so only
    // "card A" counts.
    ASSERT_EQ(s.cards.size(), 1u);
    // No readable line set this, so SDI is what a card starts with, and the failed "Firewire" line
    // has left it alone.
    EXPECT_EQ(s.cards[0].videoConnections, bmdVideoConnectionSDI) << "a line that fails changes nothing";
    EXPECT_EQ(errors,
              (std::vector<std::string>{"line 1: \"video\" outside a card", "line 3: cannot read \"video\"",
                                        "line 4: cannot read \"channels\"", "line 5: cannot read \"anomaly\"",
                                        "line 6: cannot read \"modes\""}));
}

} // namespace
