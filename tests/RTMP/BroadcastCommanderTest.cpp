/*
 * Checks how the broadcaster names its streams, wires its member writers and passes packets
 * through them. Commands and global settings are given first, because the start reads them to
 * build the chain. Media and commands enter on pins 0 and 1, run through the members that take
 * part, return to the broadcaster on pins 4 and 5 and leave for the sink on the outputs with those
 * numbers. Stream names are asked for through the root, and the answer comes back inside the
 * request.
 */
#include "RTMP/BroadcastCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/Packet.h"
#include "RTMP/RTMPWriterCommander.h"
#include "recording/MP4vSoftsMuxerCommander.h"
#include "recording/RTMPFileWriterCommander.h"
#include "settings/QuorvinSettings.h"

#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Stands where the sink is: records "<pin>:<kind>" of what leaves on outputs 4 and 5.
class BroadcastCatcher : public CommandTarget {
public:
    explicit BroadcastCatcher(CommandTarget* parent) : CommandTarget(parent, "Catcher", false) {}
    void ReceivePacket(Packet* packet, int inputPin) override {
        // The recorded pin is the catcher's own input. With output 4 joined to input 0, a frame
        // leaving there reads "0:media".
        out.push_back(std::to_string(inputPin) + ":media");
        delete packet;
    }
    void ReceiveCommandPacket(Packet* packet, int inputPin) override {
        out.push_back(std::to_string(inputPin) + ":command");
        delete packet;
    }
    std::vector<std::string> out;
};

struct Rig {
    Rig() : broadcaster(&root, "BroadcastCommander") {
        // Registered so that a command executed on the root, such as a stream name request,
        // reaches the broadcaster.
        root.addCommandTarget(&broadcaster);
        root.settings().GetGlobal()->User_name("studio");
    }
    // Runs while both members still exist, so the root keeps no pointer to a destroyed
    // broadcaster.
    ~Rig() { root.removeCommandTarget(&broadcaster); }

    // The two rates live in different settings groups, and the stream name ends in their sum:
    // "1200" and "128" give 1328.
    void setLevelRates(int level, const char* video, const char* audio) {
        root.settings().GetH264Level(level)->SetItemContent("video_bitrate", video);
        root.settings().GetGeneralLevel(level)->SetItemContent("audio_bitrate", audio);
    }
    void setChannel(const std::string& stamp) {
        SetQuorvinChannelCmd channel;
        channel.channelName = "chan";
        channel.secondText = stamp;
        broadcaster.execCommand(&channel);
    }
    void setLevel(int level) {
        SetProfileLevelTypeCmd command;
        command.level = level;
        broadcaster.execCommand(&command);
    }
    std::string request(int level, int number) {
        RequestStreamNameCmd request;
        request.level = level;
        request.attempt = number;
        // A marker that survives when nobody answers, which tells a request left alone from one
        // answered with an empty name.
        request.streamName = "untouched";
        root.execCommand(&request);
        return request.streamName;
    }
    // The members output 0 leads through, up to the return pin.
    std::string chain() {
        const std::map<CommandTarget*, std::string> names = {
            {&broadcaster, "this"},
            {&broadcaster.rtmpWriter(), "rtmp"},
            {&broadcaster.akamaiWriter(), "cdn"},
            {&broadcaster.fileWriter(), "file"},
            {&broadcaster.vsoftMuxer(), "kit"}};
        std::string text = "this";
        CommandTarget* at = &broadcaster;
        // The longest chain visits four members and returns, which is five hops. The limit of six
        // ends the walk when connections circle without coming back to the broadcaster.
        for (int hops = 0; hops < 6; ++hops) {
            const PinConnection* video = at->findConnectionById(0);
            const PinConnection* audio = at->findConnectionById(1);
            // Video and audio must go to the same member at each hop, so a chain wired on one pin
            // only, or split in two, counts as broken.
            if (!video || !audio || video->target != audio->target)
                return text + ">broken";
            text += ">" + names.at(video->target);
            if (video->target == &broadcaster) {
                if (video->inputPin != 4 || audio->inputPin != 5)
                    return text + "(wrong return pins)";
                return text;
            }
            at = video->target;
        }
        return text + ">loop";
    }
    void start() {
        CommandPacket packet(CommandPacket::Start);
        broadcaster.OnStartCommandPacket(&packet);
    }

    RecordingRoot root;
    BroadcastCommander broadcaster;
};

TEST(BroadcastCommander, StreamNamesCarryUserNumberStampQualityAndBitRate) {
    struct Case {
        const char* name;
        int currentLevel; // the selected quality level
        int profileLevel;
        int number;
        const char* user;
        const char* expected;
    };
    // The expected names are user, number padded to at least four digits, stamp, quality and total
    // bit rate: "studio" + "0012" + "20110329-142501" + "-high" + "_1328". The quality part
    // appears when the selected level is 6 and is left out when it is 3.
    const Case cases[] = {
        {"multi-quality start", 6, 3, 0, "studio", "studio000020110329-142501-high_1328"},
        {"reconnection 12", 6, 3, 12, "studio", "studio001220110329-142501-high_1328"},
        {"five digits in full", 6, 3, 12345, "studio", "studio1234520110329-142501-high_1328"},
        {"custom profile", 6, 10, 0, "studio", "studio000020110329-142501-custom_900"},
        {"single quality has no suffix", 3, 3, 0, "studio", "studio000020110329-142501_1328"},
        {"empty user begins with the number", 6, 3, 1, "", "000120110329-142501-high_1328"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Replaces the name set by the rig, before the start.
        rig.root.settings().GetGlobal()->User_name(c.user);
        rig.setLevelRates(3, "1200", "128");
        // Level 10 gets other rates, 800 + 100 = 900, so a name built from the wrong level would
        // show.
        rig.setLevelRates(10, "800", "100");
        rig.root.settings().SetCurrentSettingsLevel(c.currentLevel);
        rig.setChannel("20110329-142501");
        rig.setLevel(c.profileLevel);
        rig.start();
        EXPECT_EQ(rig.request(c.profileLevel, c.number), c.expected);
        // Another chain's level leaves the request alone.
        EXPECT_EQ(rig.request(c.profileLevel == 3 ? 4 : 3, c.number), "untouched");
    }
}

TEST(BroadcastCommander, EmptyStampTakesTheTimeOnceAndKeepsIt) {
    Rig rig;
    rig.root.settings().SetCurrentSettingsLevel(3);
    rig.setChannel("");
    rig.setLevel(3);
    rig.start();
    const std::string first = rig.request(3, 0);
    const std::string stamp = rig.broadcaster.startStamp();
    // Eight digits, a dash and six digits make 15, the form of "20110329-142501". This check stops
    // the test before a shorter stamp could be indexed out of range.
    ASSERT_EQ(stamp.size(), 15u) << stamp;
    EXPECT_EQ(stamp[8], '-');
    EXPECT_NE(first.find(stamp), std::string::npos);
    EXPECT_EQ(rig.request(3, 1).find(stamp), 10u); // "studio0001" then the same stamp
}

TEST(BroadcastCommander, StartWiresTheMembersThatTakePart) {
    struct Case {
        const char* name;
        bool save;
        bool cdn;
        const char* previewOnly;
        const char* useKit;
        const char* expected;
    };
    // The order is fixed: a recorder first, then cdn, then rtmp. Saving to a file brings in one
    // recorder, the kit for a setting of 1 and the file writer for 0 or -3. Preview only set to
    // "true" leaves rtmp out.
    const Case cases[] = {
        {"nothing takes part", false, false, "true", "0", "this>this"},
        {"missing items read false and 0", false, false, "", "", "this>rtmp>this"},
        {"kit recorder", true, false, "true", "1", "this>kit>this"},
        {"file recorder at 0", true, false, "true", "0", "this>file>this"},
        {"file recorder when negative", true, false, "true", "-3", "this>file>this"},
        {"everything", true, true, "false", "0", "this>file>cdn>rtmp>this"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.root.setGlobal("rtmp_preview_only", c.previewOnly);
        rig.root.setGlobal("UseVsoftMp4", c.useKit);
        SaveToFileCmd save;
        save.enabled = c.save;
        rig.broadcaster.execCommand(&save);
        StreamToAkamaiCmd cdn;
        cdn.enabled = c.cdn;
        rig.broadcaster.execCommand(&cdn);
        rig.setChannel("20110329-142501");
        rig.setLevel(2);
        rig.start();
        EXPECT_EQ(rig.chain(), c.expected);
        EXPECT_TRUE(rig.broadcaster.isStarted());
        // The stream name goes to the writer and into the level's run-time name.
        EXPECT_EQ(rig.broadcaster.rtmpWriter().streamName(), rig.broadcaster.streamName());
        // The start was made at level 2, so that level's settings must hold the name.
        EXPECT_EQ(rig.root.settings().GetH264Level(2)->streamName.get(), rig.broadcaster.streamName());
    }
}

// The first start wires in the file recorder and the second must leave it out, on the same
// broadcaster, so connections from the first run would show up here.
TEST(BroadcastCommander, EachStartRewiresFromScratch) {
    Rig rig;
    rig.root.setGlobal("rtmp_preview_only", "true");
    SaveToFileCmd save;
    save.enabled = true;
    rig.broadcaster.execCommand(&save);
    rig.start();
    EXPECT_EQ(rig.chain(), "this>file>this");
    rig.broadcaster.OnStopCommandPacket();

    // The recorder is left out: it must not stay wired to the return pins either.
    save.enabled = false;
    rig.broadcaster.execCommand(&save);
    // Choosing the kit while saving is off must bring in neither recorder.
    rig.root.setGlobal("UseVsoftMp4", "1");
    rig.start();
    EXPECT_EQ(rig.chain(), "this>this");
    // The walk in chain() starts at the broadcaster and would never visit a member that is left
    // out, so leftover connections are looked for on the writer directly.
    EXPECT_EQ(rig.broadcaster.fileWriter().findConnectionById(0), nullptr);
    EXPECT_EQ(rig.broadcaster.fileWriter().findConnectionById(1), nullptr);
}

TEST(BroadcastCommander, StartAndStopPassTheChainAndComeBackToTheSink) {
    Rig rig;
    // With no member taking part, packets sent out on 0 and 1 come straight back on 4 and 5, which
    // leaves the broadcaster's own counting as the thing under test.
    rig.root.setGlobal("rtmp_preview_only", "true");
    BroadcastCatcher sink(&rig.root);
    rig.broadcaster.ConnectTo(sink, 4, 0);
    rig.broadcaster.ConnectTo(sink, 5, 1);
    // Command and media packets have separate entry points, so the packet's kind picks the call.
    const auto send = [&rig](Packet* packet, int pin) {
        if (packet->kind == Packet::CommandPacketKind)
            rig.broadcaster.ReceiveCommandPacketTarget(packet, pin);
        else
            rig.broadcaster.ReceivePacket(packet, pin);
    };

    send(new Packet(), 0); // before the start: deleted
    EXPECT_EQ(rig.root.logCount("P18BroadcastCommander::ReceivePacket: INVALID call"), 1);
    send(new CommandPacket(CommandPacket::Start), 0);
    send(new CommandPacket(CommandPacket::Start), 1);
    // Two start packets, each counted on the way out and again on its return: 2 x 2 = 4.
    EXPECT_EQ(rig.broadcaster.startCounter(), 4); // out and back
    // Although a start arrives on both pins, the broadcast itself is started once.
    EXPECT_EQ(rig.root.logCount("BroadcastCommander::onStartBroadcastCmd"), 1);
    auto* frame = new Packet();
    frame->kind = Packet::VideoFrameKind;
    send(frame, 0);
    send(new CommandPacket(CommandPacket::Stop), 0);
    // One stop ends only the video side; the broadcaster stays started until the audio side has
    // stopped too.
    EXPECT_TRUE(rig.broadcaster.isStarted());
    send(new CommandPacket(CommandPacket::Stop), 1);
    EXPECT_FALSE(rig.broadcaster.isStarted());
    EXPECT_EQ(rig.broadcaster.startCounter(), 0);
    // The packet sent before the start is missing, and the frame stays between the starts and the
    // stops, so commands and media keep their order through the chain.
    const std::vector<std::string> expected = {"0:command", "1:command", "0:media", "0:command", "1:command"};
    EXPECT_EQ(sink.out, expected);
}

} // namespace
