/*
 * Drives a fan-out commander inside a recording root and checks how it wires, feeds and stops one
 * chain per stream profile, and how it keeps the list of recorded files. Most tests build a
 * MuxRig, start it at a settings level, push packets or commands in, and read the result from the
 * profile table, the root's log or the catcher. Packets enter on input 0 for video and input 1 for
 * audio, and leave on a pair of output pins per chain. The catcher can take over those pins, but
 * only after a start has connected them. The last tests run media, starts, recordings and renames
 * against each other on several threads.
 */
#include "RTMP/MuxBroadcastCommander.h"

#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/Packet.h"
#include "Control/PinConnection.h"
#include "Control/SinkCommander.h"
#include "Control/ThreadWrapperCommander.h"
#include "RTMP/AudioVideoMuxerCommander.h"
#include "RTMP/BroadcastCommander.h"
#include "settings/QuorvinSettings.h"

#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Takes the place of the chains on the fan-out's output pins: records "<pin>:<kind><profile>",
// kind v, a or s (start packet).
class MuxCatcher : public CommandTarget {
public:
    explicit MuxCatcher(CommandTarget* parent) : CommandTarget(parent, "Catcher", false) {}
    void ReceivePacket(Packet* packet, int inputPin) override { record(packet, inputPin); }
    void ReceiveCommandPacket(Packet* packet, int inputPin) override { record(packet, inputPin); }
    // Takes ownership of the packet and deletes it once noted. Anything that is neither video nor
    // audio is written as 's', so stop packets look the same as start packets here.
    void record(Packet* packet, int pin) {
        const char kind = packet->kind == Packet::VideoFrameKind   ? 'v'
                          : packet->kind == Packet::AudioFrameKind ? 'a'
                                                                   : 's';
        out += (out.empty() ? "" : " ") + std::to_string(pin) + ":" + kind + std::to_string(packet->profileId);
        delete packet;
    }
    std::string out;
};

// Makes a packet with a kind and a profile but no payload, which is enough for routing.
// ReceivePacket() takes it over, so the tests do not delete it.
Packet* media(char kind, int profileId) {
    auto* packet = new Packet();
    packet->kind = kind == 'v' ? Packet::VideoFrameKind : Packet::AudioFrameKind;
    packet->profileId = profileId;
    return packet;
}

// 3 February 2011, 14:05:09 local time.
std::tm februaryThird2011() {
    std::tm local{};
    local.tm_year = 2011 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    // A negative value lets mktime() work out whether daylight saving time applies, so the hour
    // stays 14 in whatever time zone the test runs.
    local.tm_isdst = -1;
    return local;
}

// The fan-out under a recording root with the shipped settings: multi-quality profiles
// {medium, mobile, high, hd} in table order; chains neither publish nor record unless a test says so.
struct MuxRig {
    MuxRig() : mux(&root, "MuxBroadcastCommander") {
        root.addCommandTarget(&mux);
        root.setGlobal("rtmp_preview_only", "true");
        root.setGlobal("savetofile", "false");
        root.settings().GetGlobal()->User_name("jo");
        // A fixed clock makes the stamps predictable: every start of this rig is stamped
        // 20110203-140509 unless a test sets another source. The time is built afresh on each call
        // because mktime() writes to its argument.
        mux.setTimeSource([] {
            std::tm local = februaryThird2011();
            return std::mktime(&local);
        });
    }
    // Stops a running broadcast while the fan-out is still in the tree, and takes it out of the
    // root before the members are destroyed.
    ~MuxRig() {
        if (started)
            stop();
        root.removeCommandTarget(&mux);
    }
    // Replaces the names in one multi-quality list and loads the levels again. The tests call it
    // before initialize(), since the profile table is built there from what was loaded.
    void setList(const char* listName, const std::vector<std::string>& names) {
        root.settings().GetGlobal()->SetValuesList(listName, "quality", names);
        root.settings().LoadMultiQualityLevels();
    }
    // Selects the level, builds the table only if no test has done so yet, and sends one start to
    // each input. The pair counts as a single start sequence. A second start() on the same rig
    // keeps the table and its chains.
    void start(int level) {
        root.settings().SetCurrentSettingsLevel(level);
        if (mux.profiles().empty())
            mux.initialize();
        mux.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 0);
        mux.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 1);
        started = true;
    }
    void stop() {
        mux.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Stop), 0);
        mux.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Stop), 1);
        started = false;
    }
    // Moves the fan-out's output pins 0..5 onto the catcher.
    void catchOutputs() {
        // Six pins cover the three pairs that level 7 uses. Pins without a connection are skipped,
        // so this has to come after start().
        for (int pin = 0; pin < 6; ++pin) {
            if (mux.findConnectionById(pin))
                mux.ConnectTo(catcher, pin, pin);
        }
    }
    const MuxBroadcastProfile& profile(size_t index) { return mux.profiles().at(index); }

    // Members are destroyed in reverse order, so the root goes last, after the two objects that
    // were given it as parent.
    RecordingRoot root;
    MuxCatcher catcher{&root}; // outlives the fan-out, whose pins may lead to it
    MuxBroadcastCommander mux;
    bool started = false;
};

// The four shipped profiles come out in table order, and 16 children make four per entry: queue,
// muxer, broadcaster and sink. With all four multi-quality lists emptied the table falls back to
// one entry that carries the single-profile id.
TEST(MuxBroadcastCommander, TableHoldsEveryMultiQualityProfileOrTheSingleOne) {
    {
        MuxRig rig;
        rig.mux.initialize();
        std::vector<int> ids;
        for (const MuxBroadcastProfile& p : rig.mux.profiles())
            ids.push_back(p.profileId);
        EXPECT_EQ(ids, (std::vector<int>{2, 0, 3, 4}));
        EXPECT_EQ(rig.mux.childCount(), 16);
    }
    {
        MuxRig rig;
        for (const char* list : {"medium_mobile", "high_med_mobile", "hd_med_mobile", "hd_high_med_mobile"})
            rig.setList(list, {});
        rig.mux.initialize();
        ASSERT_EQ(rig.mux.profiles().size(), 1u);
        EXPECT_EQ(rig.profile(0).profileId, MuxBroadcastCommander::kSingleProfileId);
    }
}

// Pins are handed out in pairs to enabled entries only, in table order. At level 7 the high entry
// is disabled, so hd, the fourth entry, gets the third pair: video pin 4 and audio pin 5. The main
// index still counts table entries, which makes it 3 there.
TEST(MuxBroadcastCommander, StartWiresTheEnabledChainsToPinPairs) {
    struct Case {
        const char* name;
        int level;
        // Per table entry (medium, mobile, high, hd): video pin, or -1 when not wired.
        int videoPins[4];
        int mainIndex;
    };
    const Case cases[] = {
        {"single quality wires the first entry", 3, {0, -1, -1, -1}, 0},
        {"medium + mobile", 5, {0, 2, -1, -1}, 0},
        {"hd + medium + mobile, past the disabled high", 7, {0, 2, -1, 4}, 3},
        {"all four", 8, {0, 2, 4, 6}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MuxRig rig;
        rig.start(c.level);
        EXPECT_EQ(rig.mux.mainProfileIndex(), c.mainIndex);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const MuxBroadcastProfile& p = rig.profile(i);
            ThreadWrapperCommander* queue = p.queueThread.get();
            if (c.videoPins[i] < 0) {
                // An entry that takes no part must not be the target of any of the eight possible
                // output pins, whatever its own pin fields hold.
                for (int pin = 0; pin < 8; ++pin) {
                    const PinConnection* wire = rig.mux.findConnectionById(pin);
                    EXPECT_TRUE(!wire || wire->target != queue) << "pin " << pin;
                }
                EXPECT_FALSE(p.broadcaster->isStarted());
                continue;
            }
            EXPECT_EQ(p.videoPin, c.videoPins[i]);
            EXPECT_EQ(p.audioPin, c.videoPins[i] + 1);
            // Follows one chain from end to end: both fan-out pins lead to the same queue, then
            // the muxer, the broadcaster and, on the broadcaster's pin 5, the sink.
            EXPECT_EQ(rig.mux.findConnectionById(p.videoPin)->target, static_cast<CommandTarget*>(queue));
            EXPECT_EQ(rig.mux.findConnectionById(p.audioPin)->target, static_cast<CommandTarget*>(queue));
            EXPECT_EQ(queue->m_commander_id, ThreadWrapperCommander::MuxerWrapperId);
            EXPECT_EQ(queue->findConnectionById(1)->target, static_cast<CommandTarget*>(p.muxer.get()));
            EXPECT_EQ(p.muxer->findConnectionById(1)->target, static_cast<CommandTarget*>(p.broadcaster.get()));
            EXPECT_EQ(p.broadcaster->findConnectionById(5)->target, static_cast<CommandTarget*>(p.sink.get()));
            // The chain's start went through to its end.
            EXPECT_TRUE(p.broadcaster->isStarted());
        }
    }
}

// An hd video packet at level 7 has profile 4 and the third pin pair, so the catcher sees "4:v4";
// mobile audio has the second pair and gives "3:a0". A packet with a wrong kind or a profile that
// is not enabled is logged and reaches no output. With single quality the profile is not looked
// at, so video of profile 4 still leaves on pin 0.
TEST(MuxBroadcastCommander, RoutesEachPacketToTheChainOfItsProfile) {
    struct Case {
        const char* name;
        int level;
        char kind;
        int inputPin;
        int profileId;
        const char* expected; // what the catcher saw, "" when the packet was deleted
        const char* logLine;
    };
    const Case cases[] = {
        {"hd video", 7, 'v', 0, 4, "4:v4", nullptr},
        {"mobile audio", 7, 'a', 1, 0, "3:a0", nullptr},
        {"a disabled profile", 7, 'v', 0, 3, "", "*** invalid profile index ***"},
        {"an unknown profile", 7, 'a', 1, 42, "", "*** invalid profile index ***"},
        {"audio on the video input", 7, 'a', 0, 4, "", "ERROR packet is not video"},
        {"video on the audio input", 7, 'v', 1, 4, "", "ERROR packet is not audio"},
        {"single quality ignores the profile", 3, 'v', 0, 4, "0:v4", nullptr},
        {"single quality audio", 3, 'a', 1, 0, "1:a0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MuxRig rig;
        rig.start(c.level);
        rig.catchOutputs();
        rig.mux.ReceivePacket(media(c.kind, c.profileId), c.inputPin);
        EXPECT_EQ(rig.catcher.out, c.expected);
        if (c.logLine) {
            EXPECT_EQ(rig.root.logCount(c.logLine), 1);
        }
    }
}

// The table exists but no start has come, so the packet is refused with a log line. It still
// counts as received.
TEST(MuxBroadcastCommander, MediaOutsideStartAndStopIsDeleted) {
    MuxRig rig;
    rig.mux.initialize();
    rig.mux.ReceivePacket(media('v', 2), 0);
    EXPECT_EQ(rig.root.logCount("P21MuxBroadcastCommander::ReceivePacket: INVALID call"), 1);
    EXPECT_EQ(rig.mux.receivedCount(0), 1);
}

// Mobile and hd get their start packets before medium, the first entry, and each packet carries
// the profile id of its own chain. A packet on the video input goes to the even pins 2, 4 and 0,
// one on the audio input to 3, 5 and 1. The stop at the end takes the same route.
TEST(MuxBroadcastCommander, StartPacketsAreCopiedForTheLaterProfilesFirst) {
    MuxRig rig;
    rig.start(7);
    rig.catchOutputs();
    // A third start on the video input: no new start sequence, only the copies.
    auto* start = new CommandPacket(CommandPacket::Start);
    start->text1 = "kept";
    start->id = 77;
    rig.mux.ReceiveCommandPacketTarget(start, 0);
    EXPECT_EQ(rig.catcher.out, "2:s0 4:s4 0:s2");
    EXPECT_EQ(rig.root.logCount("MuxBroadcastCommander::onStartBroadcastCmd"), 1);
    rig.mux.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Stop), 1);
    EXPECT_EQ(rig.catcher.out, "2:s0 4:s4 0:s2 3:s0 5:s4 1:s2");
}

// Each letter of the expected text stands for one table entry, so "rr-c" reads: medium and mobile
// record, high is disabled, hd goes to the CDN and records. Naming medium as the overspill level
// moves the CDN to it, while a level that is not published, or an empty entry point, leaves no
// chain with the CDN.
TEST(MuxBroadcastCommander, SettingsOfTheChainsAtAStart) {
    struct Case {
        const char* name;
        int level;
        const char* prodE;
        const char* overspill;
        const char* onlyHighest;
        const char* mobileCodec;
        // Per table entry (medium, mobile, high, hd): 'c' CDN and recording, 'r' recording only,
        // 'n' neither, '-' not taking part.
        const char* expected;
    };
    const Case cases[] = {
        {"single quality: the first entry, CDN as main", 3, "rtmp://cdn/", "", "false", "208", "c---"},
        {"single quality names its own level", 3, "rtmp://cdn/", "med", "false", "208", "c---"},
        {"every chain records", 7, "rtmp://cdn/", "", "false", "208", "rr-c"},
        {"only the highest records", 7, "rtmp://cdn/", "", "true", "208", "nn-c"},
        {"overspill names a level not published", 7, "rtmp://cdn/", "high", "false", "208", "rr-r"},
        {"overspill names medium", 7, "rtmp://cdn/", "med", "false", "208", "cr-r"},
        {"no CDN entry point", 7, "", "med", "false", "208", "rr-r"},
        {"codec 201 does not record", 7, "", "", "false", "201", "rn-r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MuxRig rig;
        rig.root.setGlobal("savetofile", "true");
        rig.root.setGlobal("prodE", c.prodE);
        rig.root.setGlobal("record_only_highest", c.onlyHighest);
        rig.root.settings().GetGeneralLevel(c.level)->SetItemContent("overspill_level", c.overspill);
        rig.root.settings().GetGeneralLevel(0)->SetItemContent("rtmp_video_codec", c.mobileCodec);
        rig.root.settings().SetCurrentSettingsLevel(c.level);
        rig.mux.initialize();
        // Only the start sequence: the chains take their settings but do not start (a CDN writer
        // would go looking for its entry point).
        CommandPacket startPacket(CommandPacket::Start);
        // The handler is called directly with a packet on the stack, which stays owned by the
        // test. The rig's started flag remains false, so its destructor sends no stops.
        rig.mux.OnStartCommandPacket(&startPacket);
        std::string seen;
        for (size_t i = 0; i < 4; ++i) {
            const MuxBroadcastProfile& p = rig.profile(i);
            // Single quality uses the first entry alone, so the enabled flags are consulted only
            // for the multi-quality level.
            const bool takesPart = c.level == 3 ? i == 0 : p.enabled;
            if (!takesPart) {
                seen += '-';
                continue;
            }
            const BroadcastCommander& b = *p.broadcaster;
            // The CDN is tested first because such a chain is expected to record as well. One that
            // streams without saving is marked '!', which matches no expected text.
            seen += b.streamsToAkamai() ? 'c' : b.savesToFile() ? 'r' : 'n';
            if (b.streamsToAkamai() && !b.savesToFile())
                seen.back() = '!';
            EXPECT_EQ(b.startStamp(), "20110203-140509");
            EXPECT_EQ(b.profileLevel(), c.level == 3 ? 3 : p.profileId);
            EXPECT_EQ(b.userFolder(), c.level == 3 ? "" : "jo20110203-140509_multibitrate");
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(MuxBroadcastCommander, StampAndBroadcastNumberOfALocalTime) {
    std::tm local = februaryThird2011();
    EXPECT_EQ(MuxBroadcastCommander::StartStamp(local), "20110203-140509");
    // The number adds the time of day, the zero-based month times 31 days and the day of the
    // month, in seconds: 50709 + 2678400 + 259200 = 2988309.
    EXPECT_EQ(MuxBroadcastCommander::BroadcastNumber(local), 2988309u);
    // 31 December 23:59:59 is past 2^24 seconds: only the low 24 bits are kept.
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 59;
    // The sum is 86399 + 29462400 + 2678400 = 32227199, and keeping 24 bits takes off 16777216,
    // leaving 15449983.
    EXPECT_EQ(MuxBroadcastCommander::BroadcastNumber(local), (23u * 3600 + 59 * 60 + 59 + 11u * 2678400 + 31u * 86400) & 0xFFFFFF);
}

// The unknown name is skipped with a log line, and level 7 is left with no profile to publish
// although the table still has four entries. The start is then refused with a single posted error,
// no chain starts, and media that arrives afterwards is dropped as having an invalid profile.
TEST(MuxBroadcastCommander, ALevelWithNoProfileInTheTableIsRefused) {
    MuxRig rig;
    rig.setList("hd_med_mobile", {"Bogus Quality", "HD + Medium + Mobile"});
    EXPECT_EQ(rig.root.logCount("names \"Bogus Quality\", which is no single quality level; skipped"), 1);
    rig.start(7);
    EXPECT_EQ(rig.root.postedErrorCodes(), std::vector<int>{ERROR_NO_STREAM_PROFILES});
    EXPECT_EQ(rig.root.logCount("publishes none of the 4 stream profiles, broadcast refused"), 1);
    rig.mux.ReceivePacket(media('v', 4), 0);
    EXPECT_EQ(rig.root.logCount("*** invalid profile index ***"), 1);
    for (const MuxBroadcastProfile& p : rig.mux.profiles())
        EXPECT_FALSE(p.broadcaster->isStarted());
}

TEST(MuxBroadcastCommander, WithoutAMatchingFrameTheLargestProfileLeads) {
    MuxRig rig;
    // The level's maxima come from two profiles: width from medium, height from mobile.
    rig.root.settings().GetGeneralLevel(2)->SetItemContent("widget_width", "900");
    rig.root.settings().GetGeneralLevel(2)->SetItemContent("widget_height", "400");
    rig.root.settings().GetGeneralLevel(0)->SetItemContent("widget_width", "424");
    rig.root.settings().GetGeneralLevel(0)->SetItemContent("widget_height", "500");
    rig.root.settings().LoadMultiQualityLevels();
    rig.start(5);
    EXPECT_EQ(rig.mux.mainProfileIndex(), 0);
    EXPECT_EQ(rig.root.logCount("Medium Quality leads as the largest"), 1);
}

// Reach is counted through a log line that each writer emits on receiving the configuration. At
// level 7 only the named profile's two writers get it, and profile 3, disabled there, has none.
// With single quality the announcement goes to all four entries, which makes eight writers.
TEST(MuxBroadcastCommander, AnnouncementsReachTheChainOfTheirProfile) {
    struct Case {
        const char* name;
        int level;
        int profileId;
        int writersReached; // two writers per chain
    };
    const Case cases[] = {
        {"hd chain", 7, 4, 2},
        {"a profile with no chain", 7, 3, 0},
        {"single quality: every child", 3, 3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MuxRig rig;
        rig.start(c.level);
        const uint8_t avcc[] = {1, 2, 3};
        InitRTMPWriterCmd init;
        init.avcc = avcc;
        init.avccSize = 3;
        init.profileId = c.profileId;
        rig.root.execCommand(&init);
        EXPECT_EQ(rig.root.logCount("RTMPWriterCommander: Recieve avcc [3]"), c.writersReached);
    }
}

TEST(MuxBroadcastCommander, AResetFromOneChainsQueueStaysInThatChain) {
    MuxRig rig;
    rig.start(7);
    // Writers have already logged this line before any reset, so the test compares differences and
    // not totals.
    const int before = rig.root.logCount("\"RTMPWriterCommander\" enter");
    ForceResetCommanderOnStuckCmd chainReset;
    chainReset.stuckWrapper = rig.profile(1).queueThread.get();
    rig.root.execCommand(&chainReset);
    EXPECT_EQ(rig.root.logCount("reset of the stuck chain of profile 0"), 1);
    const int afterChain = rig.root.logCount("\"RTMPWriterCommander\" enter");
    EXPECT_EQ(afterChain - before, 2); // that chain's writer and CDN writer

    // With no stuck queue named, the reset applies to the whole tree: four chains with two writers
    // each give 8 more lines.
    ForceResetCommanderOnStuckCmd treeReset;
    rig.root.execCommand(&treeReset);
    EXPECT_EQ(rig.root.logCount("\"RTMPWriterCommander\" enter") - afterChain, 8);
}

// Registers one whole recording and one chunk, then renames while the wanted file name is already
// taken. Slashes in the given name become underscores, and the collision is solved by adding "-2"
// before the extension.
TEST(MuxBroadcastCommander, RecordedFilesAreRenamedSafelyAndNeverOverwrite) {
    MuxRig rig;
    rig.mux.initialize();
    const std::string folder = rig.root.folder();
    const auto opened = [&](const char* stamp, bool chunk) {
        LocalFileNameCmd command;
        command.fileName.folder = folder;
        command.fileName.prefix = "Marendowle Ostrivane";
        command.fileName.timeStamp = stamp;
        command.fileName.suffix = "1328";
        command.fileName.isChunk = chunk;
        command.fileName.BuildFullName();
        if (chunk)
            command.fileName.fullName = folder + "/00001_chunk_" + stamp + ".mp4";
        // The stamp is written into the file as its content, so that the test can tell after a
        // rename which recording ended up under which name.
        std::ofstream(command.fileName.fullName) << stamp;
        command.level = 3;
        rig.root.execCommand(&command);
        return command.fileName.fullName;
    };
    const std::string whole = opened("20110329-142501", false);
    const std::string chunk = opened("20110329-142502", true);
    // The name the user picks is taken already by another recording.
    std::ofstream(folder + "/My_.._Show-20110329-142501_1328.mp4") << "other";

    // A rename without a name leaves the recording as it is.
    RenameLocalFileCmd empty;
    rig.root.execCommand(&empty);
    EXPECT_EQ(rig.mux.recordedFiles().at(0).fullName, whole);

    RenameLocalFileCmd rename;
    rename.name = "My/../Show";
    rig.root.execCommand(&rename);
    const std::vector<LocalFileName> files = rig.mux.recordedFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].prefix, "My_.._Show");
    EXPECT_EQ(files[0].fullName, folder + "/My_.._Show-20110329-142501_1328-2.mp4");
    std::ifstream moved(files[0].fullName);
    std::string text;
    moved >> text;
    EXPECT_EQ(text, "20110329-142501");
    std::ifstream other(folder + "/My_.._Show-20110329-142501_1328.mp4");
    other >> text;
    EXPECT_EQ(text, "other");
    EXPECT_EQ(files[1].fullName, chunk); // a chunk keeps its name

    // A new start begins a new list.
    rig.start(3);
    EXPECT_TRUE(rig.mux.recordedFiles().empty());
}

// Names a user may type into the save dialog: each becomes one safe file name in the recording
// folder, or the rename is refused with a log line and the recording stays where it was.
TEST(MuxBroadcastCommander, HostileRecordingNamesNeverLoseTheFile) {
    struct Case {
        const char* name;
        QString given;
        const char* prefix; // null: refused, the old name kept
    };
    const Case cases[] = {
        {"dot dot", QStringLiteral(".."), "_."},
        {"NUL inside", QString::fromLatin1("a\0b", 3), "a_b"},
        {"300 bytes", QString(300, QLatin1Char('x')), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MuxRig rig;
        rig.mux.initialize();
        LocalFileNameCmd opened;
        opened.fileName.folder = rig.root.folder();
        opened.fileName.prefix = "Marendowle Ostrivane";
        opened.fileName.timeStamp = "20110329-142501";
        opened.fileName.suffix = "1328";
        opened.fileName.BuildFullName();
        std::ofstream(opened.fileName.fullName) << "recorded";
        rig.root.execCommand(&opened);

        RenameLocalFileCmd rename;
        rename.name = c.given;
        rig.root.execCommand(&rename);
        const std::string now = rig.mux.recordedFiles().at(0).fullName;
        if (c.prefix) {
            EXPECT_EQ(now, rig.root.folder() + "/" + c.prefix + "-20110329-142501_1328.mp4");
        } else {
            EXPECT_EQ(now, opened.fileName.fullName);
            EXPECT_EQ(rig.root.logCount("RecordingPaths: cannot rename"), 1);
        }
        // Whether renamed or refused, the listed path must still lead to the recorded content.
        std::ifstream kept(now);
        std::string text;
        kept >> text;
        EXPECT_EQ(text, "recorded");
    }
}

} // namespace

namespace {

// Two threads send media without pause while the main thread stops and restarts the broadcast
// twenty times, so routing overlaps with rewiring.
TEST(MuxBroadcastCommander, MediaThreadsRouteWhileAStartRewires) {
    MuxRig rig;
    rig.start(7);
    std::atomic<bool> done{false};
    const auto sender = [&rig, &done](char kind, int pin) {
        // Runs until the main thread is done and at least 200 packets are sent, however quickly
        // the restarts finish. Profiles alternate between 4, 2 and 0; at level 5 the packets of
        // profile 4 have no chain.
        for (int i = 0; !done.load() || i < 200; ++i)
            rig.mux.ReceivePacket(media(kind, i % 3 == 0 ? 4 : i % 3 == 1 ? 2 : 0), pin);
    };
    std::thread video(sender, 'v', 0);
    std::thread audio(sender, 'a', 1);
    for (int round = 0; round < 20; ++round) {
        rig.stop();
        // Even rounds start level 5 and odd ones level 7, so round 19 leaves the hd entry enabled.
        rig.start(round % 2 == 0 ? 5 : 7);
    }
    done = true;
    video.join();
    audio.join();
    EXPECT_GE(rig.mux.receivedCount(0), 200);
    EXPECT_EQ(rig.profile(3).enabled, true); // the last start was level 7
}

// Two threads each announce 200 files while the main thread renames fifty times. The list must end
// with 400 entries, so a rename may neither lose an entry being added nor duplicate one. The
// stamps combine level and index, as in "4-17", to keep the names apart.
TEST(MuxBroadcastCommander, RecordersAppendWhileTheUserRenames) {
    MuxRig rig;
    rig.mux.initialize();
    const auto recorder = [&rig](int level) {
        for (int i = 0; i < 200; ++i) {
            LocalFileNameCmd opened;
            opened.fileName.folder = rig.root.folder();
            opened.fileName.prefix = "Marendowle Ostrivane";
            opened.fileName.timeStamp = std::to_string(level) + "-" + std::to_string(i);
            opened.fileName.BuildFullName();
            opened.level = level;
            rig.root.execCommand(&opened);
        }
    };
    std::thread first(recorder, 4);
    std::thread second(recorder, 2);
    for (int i = 0; i < 50; ++i) {
        RenameLocalFileCmd rename;
        rename.name = QString("Show %1").arg(i);
        rig.root.execCommand(&rename);
    }
    first.join();
    second.join();
    EXPECT_EQ(rig.mux.recordedFiles().size(), 400u);
}

} // namespace

// A writer that reconnects in place asks the whole tree for a name: only the chain of the broadcast
// under way answers, with that broadcast's start stamp, whatever levels and stamps other chains hold.
TEST(MuxBroadcastCommander, OnlyTheRunningChainOfTheLevelNamesAReconnection) {
    MuxRig rig;
    std::tm local = februaryThird2011();
    // Captures the time by reference, so changing the hour below gives the next start a new stamp.
    // mktime() works on a copy, which leaves the test's own value alone.
    rig.mux.setTimeSource([&local] {
        std::tm copy = local;
        return std::mktime(&copy);
    });
    // Sends the request through the whole tree, as a writer would, and returns what was filled in;
    // an empty text means that no chain answered.
    const auto reconnectName = [&rig](int level) {
        RequestStreamNameCmd request;
        request.level = level;
        request.attempt = 1;
        rig.root.execCommand(&request);
        return request.streamName;
    };
    // The start name of the chain, numbered as the first reconnection.
    const auto firstReconnection = [&rig](size_t chain) {
        // The first "0000" is the reconnection number after the user name:
        // "jo000020110203-140509_" becomes "jo000120110203-140509_". A name without it yields a
        // text that fails the comparison and shows the name.
        std::string name = rig.profile(chain).broadcaster->streamName();
        const size_t number = name.find("0000");
        return number == std::string::npos ? "no number in " + name : name.replace(number, 4, "0001");
    };

    // The shipped level 1 (single quality): every chain holds level 1, only the first one started.
    rig.start(1);
    // rfind() with position 0 can match only at the beginning, so this checks the prefix of the
    // name.
    ASSERT_EQ(rig.profile(0).broadcaster->streamName().rfind("jo000020110203-140509_", 0), 0u);
    EXPECT_EQ(reconnectName(1), firstReconnection(0));
    rig.stop();
    // After the stop the chains still hold level 1, but none is running, so nobody answers.
    EXPECT_EQ(reconnectName(1), "");

    // A multi-quality broadcast leaves the hd chain at level 4 with its stamp; a later single-quality
    // broadcast at level 4 runs on the first chain, under its own stamp.
    local.tm_hour = 15;
    rig.start(7);
    // Level 4 is the hd chain here, the fourth table entry, stamped with hour 15.
    EXPECT_EQ(reconnectName(4), firstReconnection(3));
    rig.stop();
    local.tm_hour = 16;
    rig.start(4);
    ASSERT_EQ(rig.profile(0).broadcaster->streamName().rfind("jo000020110203-160509_", 0), 0u);
    // Two chains now hold level 4, and the answer has to come from the first, running one with
    // hour 16, not from the stopped hd chain with its older stamp.
    EXPECT_EQ(reconnectName(4), firstReconnection(0));
}
