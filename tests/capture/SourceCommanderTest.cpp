/*
 * Tests how SourceCommander fans clock packets out to the desktop, camera and audio sources and
 * passes their output to the processing chain. The fixture connects its output pins to a
 * ChainRecorder, sends Start, FrameTick and Stop on the clock pin, and steers the sources with
 * commands. A source has to be linked before the Start, and the desktop and the camera also have
 * to be switched on by mask before ticks reach them. Further tests watch the gate that waits for
 * sources and its time out, the performance log, the restart of audio devices and the rebasing of
 * times.
 */
#include "Control/AudioFrame.h"
#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "capture/SourceCommander.h"
#include "capture/SourcePassThrough.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The processing chain's place: records what reaches its inputs.
class ChainRecorder : public CommandTarget {
public:
    // The fixture connects both video outputs to input 0 and the audio output to input 3.
    explicit ChainRecorder(CommandTarget* parent) : CommandTarget(parent, "ChainRecorder") {}
    struct Seen {
        int pin;
        int kind;
        int code;
        int sourceId;
        double time;
    };
    void ReceivePacket(Packet* packet, int inputPin) override { keep(packet, inputPin); }
    void ReceiveCommandPacket(Packet* packet, int inputPin) override { keep(packet, inputPin); }
    // A negative code, the default, counts each packet of the kind whatever its code, which is
    // what frames need, as their code stays 0.
    int count(int kind, int code = -1) const {
        int n = 0;
        for (const Seen& s : seen)
            n += s.kind == kind && (code < 0 || s.code == code);
        return n;
    }
    std::vector<Seen> seen;

private:
    // The recorder is the last owner of a packet: it copies what the tests look at and deletes it.
    // Tests must therefore read `seen` and not the packets they sent.
    void keep(Packet* packet, int inputPin) {
        Seen s{inputPin, packet->kind, 0, 0, packet->time};
        // The kind decides which cast is valid, so it has to be tested before code or sourceId is
        // read.
        if (packet->kind == Packet::CommandPacketKind)
            s.code = static_cast<CommandPacket*>(packet)->code;
        if (packet->kind == Packet::VideoFrameKind)
            s.sourceId = static_cast<VideoFrame*>(packet)->sourceId;
        seen.push_back(s);
        delete packet;
    }
};

class SourceCommanderTest : public ::testing::Test {
protected:
    // The fan-out's own behaviour, with a camera that answers at once: the real camera's start
    // waits for a GUI thread these tests do not run.
    static SourceCommander::Factories passThroughCamera() {
        // Only the camera is replaced. A factory left empty makes the commander create its own
        // child, as the test of the children's names shows.
        SourceCommander::Factories factories;
        factories.camera = [](CommandTarget* parent, const char* name) -> CommandTarget* {
            return new SourcePassThrough(parent, name);
        };
        return factories;
    }
    SourceCommanderTest() : source(&root, "SourceCommander", passThroughCamera()), chain(&root) {
        // The variable belongs to the whole process, so the destructor unsets it again for the
        // tests that follow.
        setenv("OSTRIVANE_RESOURCES", root.folder().c_str(), 1);
        root.addCommandTarget(&source);
        root.addCommandTarget(&chain);
        source.ConnectTo(chain, SourceCommander::kVideoPin, 0);
        source.ConnectTo(chain, SourceCommander::kSecondVideoPin, 0);
        source.ConnectTo(chain, SourceCommander::kAudioPin, 3);
    }
    // `chain` is declared after `source` and so is destroyed first. Cutting the connections here
    // keeps the source from pointing at a chain that is gone.
    ~SourceCommanderTest() override {
        source.Disconnect(SourceCommander::kVideoPin);
        source.Disconnect(SourceCommander::kSecondVideoPin);
        source.Disconnect(SourceCommander::kAudioPin);
        root.removeCommandTarget(&source);
        root.removeCommandTarget(&chain);
        unsetenv("OSTRIVANE_RESOURCES");
    }
    void clock(int code, double time = 0) {
        auto* packet = new CommandPacket(code);
        packet->time = time;
        // The packet is handed over with this call and is neither used nor deleted here
        // afterwards.
        source.ReceiveCommandPacketTarget(packet, SourceCommander::kClockPin);
    }
    void start(bool camera, bool audio) {
        // The links are set before the Start, which goes out once for each linked source. The
        // lambda captures by value because it is kept after this function returns and its
        // parameters are gone.
        source.setLinkSource([=] { return SourceCommander::Links{camera, audio}; });
        clock(CommandPacket::Start);
    }
    // Serves StartSourceCmd and StopSourceCmd, whose mask has the value 1 for the camera and 2 for
    // the desktop.
    template <typename T> void command(int mask) {
        T cmd;
        cmd.mask = mask;
        source.execCommand(&cmd);
    }
    // Chooses which sources the gate waits for. The time out test shows 0 waiting for the desktop
    // and 1 for the camera, while 2 still waits for the camera when the desktop is on.
    void mode(int value) {
        BroadcastingModeCmd cmd;
        cmd.BroadcastingMode = value;
        source.execCommand(&cmd);
    }

    RecordingRoot root;
    SourceCommander source;
    ChainRecorder chain;
};

TEST_F(SourceCommanderTest, ChildrenKeepTheirNamesOrderAndFactories) {
    std::vector<std::string> made;
    // Only the audio factory is given, so `made` gets a single entry although all three children
    // exist with their fixed names.
    SourceCommander::Factories factories;
    factories.audio = [&](CommandTarget* parent, const char* name) -> CommandTarget* {
        made.push_back(name);
        return new CommandTarget(parent, name);
    };
    SourceCommander other(&root, "SourceCommander", factories);
    EXPECT_EQ(made, std::vector<std::string>{"AudioGrabberCommander"});
    EXPECT_EQ(other.desktop()->name(), "DesktopGrabberCommander");
    EXPECT_EQ(other.camera()->name(), "CameraCommander");
    // The command carries the answer back: executing it fills in cameraCommander.
    FindCameraSourceCommanderCmd find;
    other.execCommand(&find);
    EXPECT_EQ(find.cameraCommander, other.camera());
}

TEST_F(SourceCommanderTest, StartsAndStopsReachTheChainOncePerLinkedSource) {
    struct Case {
        bool camera, audio;
        int starts;
    } cases[] = {{false, false, 1}, {true, false, 2}, {true, true, 3}};
    // The desktop counts without a link of its own, so the starts are 1 for it, plus 1 for the
    // camera and 1 for audio when linked.
    for (const Case& c : cases) {
        chain.seen.clear();
        start(c.camera, c.audio);
        EXPECT_TRUE(source.isStarted());
        EXPECT_EQ(chain.count(Packet::CommandPacketKind, CommandPacket::Start), c.starts);
        clock(CommandPacket::Stop);
        EXPECT_EQ(chain.count(Packet::CommandPacketKind, CommandPacket::Stop), c.starts);
        EXPECT_FALSE(source.isStarted()) << c.starts;
        // The counter has to be back at 0, or the next case would begin in a commander that is
        // still partly started.
        EXPECT_EQ(source.startCounter(), 0);
    }
}

TEST_F(SourceCommanderTest, TicksReachOnlyEnabledSourcesAndTheDesktopFrameTakesTimeZero) {
    start(false, false);
    mode(0);
    clock(CommandPacket::FrameTick, 500.0); // nothing enabled: no frame
    EXPECT_EQ(chain.count(Packet::VideoFrameKind), 0);
    command<StartSourceCmd>(1); // camera not linked: stays off
    command<StartSourceCmd>(2);
    // These three ticks follow the one at 500, which came before the desktop was on, so exactly
    // three frames are due.
    for (double t : {533.0, 566.0, 600.0})
        clock(CommandPacket::FrameTick, t);
    ASSERT_EQ(chain.count(Packet::VideoFrameKind), 3);
    std::vector<double> times;
    for (const ChainRecorder::Seen& s : chain.seen) {
        // `seen` also holds the Start command, so the frames have to be picked out by kind.
        if (s.kind == Packet::VideoFrameKind) {
            EXPECT_EQ(s.sourceId, VideoFrame::kDesktopSourceId);
            times.push_back(s.time);
        }
    }
    // Stamped when the tick reached the desktop: the first is time 0, none later below it.
    EXPECT_EQ(times[0], 0.0);
    // Equal times pass as well, which matters because the ticks are sent back to back, without any
    // pause.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    command<StopSourceCmd>(2);
    // The broadcast is still running here, so it is the mask alone that keeps this tick from
    // producing a fourth frame.
    clock(CommandPacket::FrameTick, 633.0);
    EXPECT_EQ(chain.count(Packet::VideoFrameKind), 3);
    clock(CommandPacket::Stop);
}

// A camera that keeps the ticks it is handed.
class TickKeeper : public SourcePassThrough {
public:
    using SourcePassThrough::SourcePassThrough;
    std::vector<std::unique_ptr<CommandPacket>> ticks;

protected:
    // Takes ownership of the tick instead of passing it on, so its fields can still be examined
    // after the call. The cast relies on ticks being command packets.
    void OnTick(Packet* tick) override { ticks.emplace_back(static_cast<CommandPacket*>(tick)); }
};

TEST_F(SourceCommanderTest, EachSourcesCopyOfATickCarriesEveryFieldWithAFreshTimeAndIdZero) {
    TickKeeper* camera = nullptr;
    SourceCommander::Factories factories;
    factories.camera = [&](CommandTarget* parent, const char* name) -> CommandTarget* {
        return camera = new TickKeeper(parent, name);
    };
    // A commander of its own is needed because the factories can only be given at construction.
    SourceCommander fanOut(&root, "SourceCommander", factories);
    root.addCommandTarget(&fanOut);
    fanOut.setLinkSource([] { return SourceCommander::Links{true, false}; });
    fanOut.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), SourceCommander::kClockPin);
    StartSourceCmd enable;
    enable.mask = 1;
    fanOut.execCommand(&enable);

    auto* tick = new CommandPacket(CommandPacket::FrameTick);
    // The time and the id are the two fields the copy must not take over. No clock reading gives
    // -5, so a time that was merely copied is certain to be noticed.
    tick->time = -5.0;
    tick->id = 41;
    tick->text1 = "first";
    tick->text2 = "second";
    tick->profileId = 3;
    tick->unscaled = false;
    tick->queueSize = 7;
    tick->waitForFrame = true;
    tick->reservedFlag = true;
    tick->reservedInteger = 9;
    tick->dropFactor = 0.5;
    tick->reservedIndex = 4;
    // Read before the tick is sent, so a copy stamped on its way through cannot have an earlier
    // time.
    const double sentAt = GetSystemTimeMillisec();
    // The tick is given away here, so the table below compares the copy with literal values and
    // not with the original.
    fanOut.ReceiveCommandPacketTarget(tick, SourceCommander::kClockPin);
    ASSERT_EQ(camera->ticks.size(), 1u);
    const CommandPacket& copy = *camera->ticks[0];
    // Each field gets its own line with a name, so one run reports all the fields that differ and
    // not just the first.
    struct Field {
        const char* name;
        bool same;
    } fields[] = {
        {"code", copy.code == CommandPacket::FrameTick},
        {"kind name", std::string(copy.kindName) == "CommandPacket"},
        {"fresh time", copy.time >= sentAt},
        {"id 0", copy.id == 0},
        {"text1", copy.text1 == "first"},
        {"text2", copy.text2 == "second"},
        {"profile", copy.profileId == 3},
        {"unscaled", !copy.unscaled},
        {"queue size", copy.queueSize == 7},
        {"wait for frame", copy.waitForFrame},
        {"take newest (no desktop)", !copy.takeNewest},
        {"reserved flag", copy.reservedFlag},
        {"reserved integer", copy.reservedInteger == 9},
        {"drop factor", copy.dropFactor == 0.5},
        {"reserved index", copy.reservedIndex == 4},
    };
    for (const Field& f : fields)
        EXPECT_TRUE(f.same) << f.name;
    fanOut.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Stop), SourceCommander::kClockPin);
    // fanOut is destroyed when the test ends, so it is taken off the root's list beforehand.
    root.removeCommandTarget(&fanOut);
}

TEST_F(SourceCommanderTest, AnOpenGateReportsTheAwaitedSourcesOnceAfterTheTimeOut) {
    // In the third case the desktop is on and delivers, so the camera is the only source still
    // missing and the only one reported.
    struct Case {
        int mode;
        bool desktopOn;
        int code;
    } cases[] = {{1, false, ERROR_CAMERA_OPEN}, {0, false, ERROR_DESKTOP_CAPTURE}, {2, true, ERROR_CAMERA_OPEN}};
    root.setGlobal("source_time_out", "1000");
    for (const Case& c : cases) {
        root.clearRecords();
        start(true, false);
        mode(c.mode);
        if (c.desktopOn)
            command<StartSourceCmd>(2);
        // 31 ticks cover 3000 ms, three times the time out. An error repeated after each further
        // 1000 ms would show up as extra codes.
        for (double t = 0; t <= 3000; t += 100)
            clock(CommandPacket::FrameTick, 10000.0 + t);
        EXPECT_EQ(root.postedErrorCodes(), std::vector<int>{c.code}) << c.mode;
        clock(CommandPacket::Stop);
    }
    // Once the gate closes nothing is reported.
    root.clearRecords();
    // The desktop is the only source awaited and it delivers, so the same 3000 ms pass without an
    // error.
    start(false, false);
    mode(0);
    command<StartSourceCmd>(2);
    for (double t = 0; t <= 3000; t += 100)
        clock(CommandPacket::FrameTick, t);
    EXPECT_TRUE(root.postedErrorCodes().empty());
    clock(CommandPacket::Stop);
}

// A hand-edited 0 or less would report a camera that has not delivered by the second tick.
TEST_F(SourceCommanderTest, ASourceTimeOutOfZeroOrLessWaitsTheDefaultAndIsLoggedOnce) {
    for (const char* value : {"0", "-5"}) {
        SCOPED_TRACE(value);
        // A fresh commander for each value, because the message is expected once in the
        // commander's life. The two runs below share it and must add only one line between them.
        SourceCommander fanOut(&root, "SourceCommander", passThroughCamera());
        root.addCommandTarget(&fanOut);
        root.clearRecords();
        root.setGlobal("source_time_out", value);
        for (int run = 0; run < 2; ++run) {
            fanOut.setLinkSource([] { return SourceCommander::Links{true, false}; });
            fanOut.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), SourceCommander::kClockPin);
            BroadcastingModeCmd camera;
            camera.BroadcastingMode = 1;
            fanOut.execCommand(&camera);
            // The ticks span 3000 ms, well below the 30000 ms default, so the silent camera must
            // not be reported yet.
            for (double t = 0; t <= 3000; t += 100) {
                auto* tick = new CommandPacket(CommandPacket::FrameTick);
                tick->time = 10000.0 + t;
                fanOut.ReceiveCommandPacketTarget(tick, SourceCommander::kClockPin);
            }
            fanOut.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Stop), SourceCommander::kClockPin);
        }
        EXPECT_TRUE(root.postedErrorCodes().empty());
        // The message repeats the rejected value as it was set, so "0" and "-5" each have their
        // own text to look for.
        EXPECT_EQ(root.logCount(std::string("SourceCommander: source_time_out ") + value +
                                " is no wait at all, 30000 ms used"),
                  1);
        root.removeCommandTarget(&fanOut);
    }
}

TEST_F(SourceCommanderTest, PerformanceLogHasOneLinePerActiveSourceAndTickAndANewStartTruncatesIt) {
    root.setGlobal("performance_log", "true");
    // Opens the file anew at each call, so the later check sees what the second start has left of
    // it.
    auto lines = [&] {
        std::ifstream in(root.folder() + "PerfomanceSource.csv");
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    };
    // Audio is linked but never switched on by a command, and yet it gets its lines. The desktop
    // needs the mask first.
    start(false, true);
    command<StartSourceCmd>(2);
    clock(CommandPacket::FrameTick, 1.0);
    clock(CommandPacket::FrameTick, 2.0);
    clock(CommandPacket::Stop);
    std::vector<std::string> first = lines();
    // One heading, plus two ticks with a desktop line and an audio line each, makes 5.
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0], "Source;Frame;TimeSt;Time");
    // rfind with position 0 only matches at the beginning of the line. The columns after the frame
    // number hold times that change from run to run, so they are not compared.
    EXPECT_EQ(first[1].rfind("desktop;0;", 0), 0u) << first[1];
    EXPECT_EQ(first[2].rfind("audio;0;", 0), 0u) << first[2];
    // The frame number counts ticks for each source separately: the second tick gives 1 for audio,
    // not 3.
    EXPECT_EQ(first[4].rfind("audio;1;", 0), 0u) << first[4];

    start(false, false);
    clock(CommandPacket::Stop);
    // No tick was sent in this run, so the heading is all that remains and the five earlier lines
    // are gone.
    EXPECT_EQ(lines(), std::vector<std::string>{"Source;Frame;TimeSt;Time"});
}

// The mask's bits name the sources: the effects stage starts both with 3 while a layout changes,
// and stopping 3 switches both off again. The performance log names the sources each tick reached.
TEST_F(SourceCommanderTest, TheStartAndStopMasksSwitchTheSourcesTheirBitsName) {
    root.setGlobal("performance_log", "true");
    // Joins the first column of each line after the heading. One tick with mask 3 writes a desktop
    // line and a camera line, which reads "desktop camera ".
    auto ticked = [&] {
        std::ifstream in(root.folder() + "PerfomanceSource.csv");
        std::string sources;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Source;", 0) != 0)
                sources += line.substr(0, line.find(';')) + " ";
        }
        return sources;
    };
    struct Case {
        int mask;
        const char* sources;
    } cases[] = {{1, "camera "}, {2, "desktop "}, {3, "desktop camera "}};
    for (const Case& c : cases) {
        // Each start truncates the log, so the result holds only the ticks of this case.
        start(true, false);
        command<StartSourceCmd>(c.mask);
        clock(CommandPacket::FrameTick, 1.0);
        command<StopSourceCmd>(c.mask);
        // A source that the stop mask missed would log this tick too and appear twice in the
        // result.
        clock(CommandPacket::FrameTick, 2.0);
        clock(CommandPacket::Stop);
        EXPECT_EQ(ticked(), c.sources) << c.mask;
    }
}

// The audio grabber's place for the device restart: answers the device and channel lists and
// records the deletes and creates it is asked for, in order.
class GrabberStandIn : public SourcePassThrough {
public:
    GrabberStandIn(CommandTarget* parent, const char* name) : SourcePassThrough(parent, name) {}
    // Each command is also passed on to the base class at the end, whether it was recognised here
    // or not.
    void execCommand(Command* command) override {
        if (auto* all = dynamic_cast<GetAllAudioDevicesCmd*>(command)) {
            all->devices = devices;
            all->channels = channels;
        } else if (auto* remove = dynamic_cast<DeleteAudioDeviceCmd*>(command)) {
            calls.push_back("delete " + std::to_string(remove->sourceId) + " " + remove->deviceId +
                            (remove->save ? " save" : ""));
            // The delete frees the channel: whatever the handler reads later must be its own copy.
            for (auto& channel : channels) {
                if (channel && channel->deviceId == remove->deviceId)
                    *channel = AudioCurDevice{};
            }
        } else if (auto* create = dynamic_cast<CreateAudioDeviceCmd*>(command)) {
            // std::to_string writes a double with six decimals, which is why the expected calls
            // show 0.500000 and 0.250000.
            calls.push_back("create " + create->deviceId + " " + std::to_string(create->sourceId) +
                            (create->start ? " start " : " ") + std::to_string(create->volume) +
                            (create->mute ? " mute" : "") + (create->mono ? " mono" : ""));
        }
        CommandTarget::execCommand(command);
    }
    std::vector<AudioDeviceEntry> devices;
    std::vector<std::shared_ptr<AudioCurDevice>> channels;
    std::vector<std::string> calls;
};

TEST(SourceCommanderAudioTest, RestartRecreatesEverySystemChannelButLeavesTheCaptureDeviceAudio) {
    RecordingRoot root;
    GrabberStandIn* grabber = nullptr;
    SourceCommander::Factories factories;
    factories.audio = [&](CommandTarget* parent, const char* name) -> CommandTarget* {
        return grabber = new GrabberStandIn(parent, name);
    };
    SourceCommander source(&root, "SourceCommander", factories);
    root.addCommandTarget(&source);
    // Two system devices with a capture device's audio between them; the latter has a bare number
    // as its key and a device node as its last item.
    grabber->devices = {{"Mic", 101, "mic|Mic", "Mic"},
                        {"Camera audio", 102, "102", "/dev/video0"},
                        {"Line", 101, "line|Line", "Line"}};
    auto channel = [](const std::string& key, int id, double volume, bool mute, bool mono) {
        auto entry = std::make_shared<AudioCurDevice>();
        entry->deviceId = key;
        entry->sourceId = id;
        entry->volume = volume;
        entry->mute = mute;
        entry->mono = mono;
        return entry;
    };
    // Listed in another order than the devices, with one channel whose device no longer exists.
    // The calls follow the channel order: Line first, then Mic.
    grabber->channels = {channel("line|Line", 3, 0.5, true, false), channel("102", 1, 1.0, false, false),
                         channel("gone|Gone", 4, 1.0, false, false),
                         channel("mic|Mic", 0, 0.25, false, true)};

    RestartAudioDevicesCmd restart;
    // The same command is sent again after the Start, so the only difference between the two
    // results is the running broadcast.
    source.execCommand(&restart); // not broadcasting: nothing
    EXPECT_TRUE(grabber->calls.empty());

    source.setLinkSource([] { return SourceCommander::Links{false, true}; });
    auto* start = new CommandPacket(CommandPacket::Start);
    source.ReceiveCommandPacketTarget(start, SourceCommander::kClockPin);
    source.execCommand(&restart);
    // Each delete names the channel by its key with -1 as source id and without save. The create
    // that follows must bring back the old source id, volume and flags, such as 3, 0.5 and mute
    // for Line. The channel "102" is left alone, and "gone|Gone" has no device to be created from.
    EXPECT_EQ(grabber->calls,
              (std::vector<std::string>{"delete -1 line|Line", "create line|Line 3 start 0.500000 mute",
                                        "delete -1 mic|Mic", "create mic|Mic 0 start 0.250000 mono"}));
    EXPECT_EQ(root.logCount(" Don't restart device [Camera audio] [102]"), 1);
    source.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Stop), SourceCommander::kClockPin);
    root.removeCommandTarget(&source);
}

TEST_F(SourceCommanderTest, ConnectingWithoutGatingRebasesAudioToNowAndStopTimesToTheBroadcast) {
    start(false, false);
    // The connection takes its time from the system clock, so the exact value is unknown; the
    // readings on both sides limit what it may be.
    const double before = GetSystemTimeMillisec();
    ConnectAudioGrabberCmd connect;
    source.execCommand(&connect);
    const double after = GetSystemTimeMillisec();
    const double zero = source.gate().startTime();
    EXPECT_GE(zero, before);
    EXPECT_LE(zero, after);

    // Audio now passes at once, rebased to the connection; no video source is awaited.
    auto* frame = new AudioFrame();
    frame->allocate(192, nullptr);
    frame->channels = 2;
    frame->sampleRate = 48000;
    frame->sampleFormat = SampleFormat::Int16Le;
    // 40 ms after the connection, so the chain must see a time of 40.0 and not the system time.
    frame->time = zero + 40.0;
    // The frame is handed over and ends up in the recorder, which deletes it.
    source.ReceivePacket(frame, SourceCommander::kAudioInPin);
    ASSERT_EQ(chain.count(Packet::AudioFrameKind), 1);
    EXPECT_EQ(chain.seen.back().time, 40.0);
    EXPECT_TRUE(source.gate().awaitedIds().empty());

    // Asks the root to keep these commands before the stop time is sent, so that executed has
    // something to return.
    root.keepExecuted<SetStopTimePointFromSourceCmd>();
    SetStopTimePointCmd stop;
    // The command holds a system time, while the one passed on counts from the start of the
    // broadcast: zero + 2500 becomes 2500.
    stop.stopTime = zero + 2500.0;
    source.execCommand(&stop);
    const auto relative = root.executed<SetStopTimePointFromSourceCmd>();
    ASSERT_EQ(relative.size(), 1u);
    EXPECT_EQ(relative[0].stopTimePoint, 2500.0);
    clock(CommandPacket::Stop);
}

} // namespace
