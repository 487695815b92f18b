/*
 * Feeds the muxer short scripts of timed video and audio packets and compares the order in which
 * they leave. A script's words become direct calls on the muxer, whose two outputs both end in a
 * catcher that turns each packet into a label. A "|" enters the same list just before the stop, so
 * whatever follows it was held back until then. The other tests read the notices and log lines
 * that the recording root gathered on the way.
 */
#include "RTMP/AudioVideoMuxerCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/Packet.h"

#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records what leaves the muxer: "v<time>" from output 0, "a<time>" from output 1.
class Catcher : public CommandTarget {
public:
    explicit Catcher(CommandTarget* parent) : CommandTarget(parent, "Catcher", false) {}
    void ReceivePacket(Packet* packet, int inputPin) override {
        out.push_back(label(inputPin, packet->time));
        // The packet's journey ends here, so the catcher frees it.
        delete packet;
    }
    static std::string label(int pin, double time) {
        char text[32];
        // %g drops trailing zeros, so 40.0 gives "v40" and 99.99 gives "v99.99", the same spelling
        // as in the scripts.
        std::snprintf(text, sizeof text, "%c%g", pin == 0 ? 'v' : 'a', time);
        return text;
    }
    std::vector<std::string> out;
};

struct Chain {
    explicit Chain(bool recordAudio) : muxer(&root, "AudioVideoMuxerCommander"), catcher(&root) {
        root.setAudioRecordEnabled(recordAudio);
        muxer.ConnectTo(catcher, 0, 0);
        muxer.ConnectTo(catcher, 1, 1);
    }
    void start(int profileId = 4) {
        // This packet lives on the stack, so the muxer can use it only during the call; media
        // packets are allocated because their receiver deletes them.
        CommandPacket startPacket(CommandPacket::Start);
        startPacket.profileId = profileId;
        muxer.OnStartCommandPacket(&startPacket);
    }
    // The default id is not a multiple of 7, so scripts cause no queue size notices through their
    // packets.
    void send(char stream, double time, int id = 1) {
        auto* packet = new Packet();
        packet->kind = stream == 'v' ? Packet::VideoFrameKind : Packet::AudioFrameKind;
        packet->time = time;
        packet->id = id;
        muxer.ReceivePacket(packet, stream == 'v' ? 0 : 1);
    }
    void cut(double time) {
        SetStopTimePointFromSourceCmd command;
        command.stopTimePoint = time;
        muxer.execCommand(&command);
    }
    void stop() {
        // The marker must go in before the call, since the stop itself flushes the held packets
        // into the same list.
        catcher.out.push_back("|");
        muxer.OnStopCommandPacket();
    }
    // Runs a script of words: "start", "stop", "cut<time>", "v<time>", "a<time>".
    std::string run(const std::string& script) {
        std::istringstream words(script);
        for (std::string word; words >> word;) {
            if (word == "start")
                start();
            else if (word == "stop")
                stop();
            else if (word.rfind("cut", 0) == 0)
                cut(std::stod(word.substr(3)));
            else
                send(word[0], std::stod(word.substr(1)));
        }
        std::string joined;
        for (const std::string& label : catcher.out)
            joined += (joined.empty() ? "" : " ") + label;
        return joined;
    }

    // The root is declared first because the other two take it as parent when constructed; it is
    // also destroyed last.
    RecordingRoot root;
    AudioVideoMuxerCommander muxer;
    Catcher catcher;
};

} // namespace

// A packet waits until the other stream shows that nothing earlier can come. In "v0 v40 v80 a40",
// v0 is older than a40 and leaves, a40 wins the tie with v40, and then no audio is left to compare
// with, so v40 and v80 wait for the stop. In the gap case the step stays 23 after a500, so the
// sound reaches 523: v510 goes, v530 waits.
TEST(AudioVideoMuxer, ReleaseOrder) {
    struct Case {
        const char* what;
        bool recordAudio;
        const char* script;
        const char* out;
    };
    for (const Case& c : {
             Case{"no audio recorded: straight through", false, "start v0 v40 a10 v80 stop",
                  "v0 v40 a10 v80 |"},
             Case{"earlier first, audio on a tie", true, "start v0 v40 v80 a40 stop", "v0 a40 | v40 v80"},
             Case{"only video: all at the stop", true, "start v0 v40 v80 stop", "| v0 v40 v80"},
             Case{"the stop time itself is cut", true, "start cut100 v99.99 a100 v100 a99.99 stop",
                  "a99.99 | v99.99"},
             Case{"a stop time before the start is forgotten", true, "cut50 start v60 a70 stop", "v60 | a70"},
             Case{"held video outlives a later stop time", true, "start v100 cut50 a200 stop", "| v100"},
             Case{"nothing before the start", true, "v0 a0 start stop", "|"},
             Case{"video past the bound goes out alone", true,
                  "start v0 v500 v1000 v1001 v1500 a200 a1600 stop",
                  "v0 a200 v500 v1000 v1001 v1500 | a1600"},
             Case{"audio older than what went out passes at once", true,
                  "start v0 v600 v1200 v1800 a100 a700 a2000 stop", "v0 v600 a100 a700 v1200 v1800 | a2000"},
             Case{"audio past the bound likewise", true, "start a0 a1001 a1002 v1500 stop",
                  "a0 a1001 a1002 | v1500"},
             // The sound sent last ends where the next frame starts: 23 ms on from 23 here.
             Case{"video within the last sound frame goes at once", true, "start a0 a23 v30 stop",
                  "a0 a23 v30 |"},
             Case{"video at the next frame's start waits for it", true, "start a0 a23 v46 stop", "a0 a23 | v46"},
             Case{"one sound frame gives no step", true, "start a0 v10 stop", "a0 | v10"},
             Case{"a gap in the sound does not stretch the step", true, "start a0 a23 a500 v510 v530 stop",
                  "a0 a23 a500 v510 | v530"},
             Case{"a new start forgets the step", true, "start a0 a23 stop start v30 a40 v45 stop",
                  "| a0 a23 v30 a40 | v45"},
         }) {
        // A new chain for each case keeps queues, stop time and sound step from leaking into the
        // next.
        Chain chain(c.recordAudio);
        EXPECT_EQ(chain.run(c.script), c.out) << c.what;
    }
}

// A notice goes to the GUI thread for each packet whose sequence number is a multiple of 7, with
// the queue sizes before it, and one {0, 0} at the stop; none while passing straight through.
TEST(AudioVideoMuxer, QueueSizeNotices) {
    for (bool recordAudio : {true, false}) {
        Chain chain(recordAudio);
        chain.start(4);
        chain.send('v', 0, 0);
        chain.send('v', 40, 1);
        // Ids 0 and 7 are the multiples of 7. The first finds both queues empty, the second finds
        // two video packets waiting, which gives {0, 0} and {2, 0}; the stop adds the last {0, 0}.
        chain.send('a', 100, 7);
        chain.send('a', 120, 8);
        chain.stop();
        std::vector<std::vector<int>> notices;
        for (const auto& n : chain.root.postedOf<NotifyAudioVideoMuxerInternalQueueSizeCmd>())
            notices.push_back({n.firstQueueSize, n.secondQueueSize, n.profileId});
        if (recordAudio)
            EXPECT_EQ(notices, (std::vector<std::vector<int>>{{0, 0, 4}, {2, 0, 4}, {0, 0, 4}}));
        else
            EXPECT_EQ(notices, (std::vector<std::vector<int>>{{0, 0, 4}}));
    }
}

// 8 s of video without audio: the queue never spans more than the bound, and each stall is logged
// once, however long it lasts.
TEST(AudioVideoMuxer, AnAudioStallKeepsTheQueueWithinTheBound) {
    Chain chain(true);
    chain.muxer.setWaitBound(500);
    chain.start();
    // The numbers run on through both streams, so every seventh packet yields a sample of the
    // queue size.
    int seq = 1;
    const auto video = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            chain.send('v', i * 40.0, seq++);
    };
    video(0, 200);
    // This one sound packet ends the first stall, so the silence after it counts as a second one
    // and is logged again.
    chain.send('a', 8000, seq++);
    video(200, 400);
    chain.stop();
    int largest = 0;
    for (const auto& n : chain.root.postedOf<NotifyAudioVideoMuxerInternalQueueSizeCmd>())
        largest = std::max(largest, n.firstQueueSize);
    // 500 / 40 + 1 = 13 frames, at 0 to 480 ms, fit in the bound; a fourteenth would span 520 ms.
    EXPECT_LE(largest, 500 / 40 + 1);
    EXPECT_EQ(chain.root.logCount("AudioVideoMuxerCommander: no audio for over 500 ms"), 2);
    // 400 video packets, one audio packet and the "|" marker: nothing is lost in a stall.
    EXPECT_EQ(chain.catcher.out.size(), 402u);
}
