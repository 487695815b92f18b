/*
 * Lets a test drive one MeasureCommander step by step. The test sets a global clock, pushes frames
 * and notices into the monitor, and reads the outcome from the recording root, the sink's counters
 * and the monitor's own read-outs. Questions the monitor asks on the way are answered by the
 * scripted writer, and machine figures come from fixture files. Settings that a test changes are
 * set on the root before start(), and the clock is moved before the packet or notice that should
 * see the new time.
 */
#pragma once

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "Control/VideoFrame.h"
#include "monitoring/MeasureCommander.h"
#include "support/root/RecordingRoot.h"

#include <QDir>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>

// The wall clock of a test, moved by hand.
inline std::atomic<double> g_testNow{0};
// A plain function, so that its address can serve as the time source of both the root and the
// monitor. The load is atomic because the threads test moves the clock while other threads deliver
// packets.
inline double testNow() {
    return g_testNow.load();
}

// Stands for the RTMP writers and the reconnect stage: answers the monitor's questions.
class ScriptedWriter : public CommandTarget {
public:
    explicit ScriptedWriter(CommandTarget* parent) : CommandTarget(parent, "RTMPWriterCommander") {}

    void execCommand(Command* command) override {
        switch (command->type()) {
        case RequestRtmpBitrateCmd::kTypeId:
            // Added to the value already in the command, whereas the answers below overwrite
            // theirs.
            static_cast<RequestRtmpBitrateCmd*>(command)->bitrate += bitrateKbps.load();
            break;
        case GetServerIpCmd::kTypeId:
            static_cast<GetServerIpCmd*>(command)->serverIp = serverIp;
            break;
        case GetPingTimeCmd::kTypeId:
            static_cast<GetPingTimeCmd*>(command)->pingTime = pingMs;
            break;
        case GetReconnectCountCmd::kTypeId:
            static_cast<GetReconnectCountCmd*>(command)->reconnectCount = reconnects;
            break;
        default:
            break;
        }
    }

    std::atomic<double> bitrateKbps{0};
    // inet_addr gives network byte order; the statistics tests expect to read it back as 10.0.0.7.
    uint32_t serverIp = inet_addr("10.0.0.7");
    int pingMs = 35;
    int reconnects = 0;
};

// Counts what leaves the monitor's output pins and deletes it.
class CountingSink : public CommandTarget {
public:
    explicit CountingSink(CommandTarget* parent) : CommandTarget(parent, "MuxBroadcastCommander") {}
    void ReceivePacket(Packet* packet, int inputPin) override {
        (inputPin == 0 ? video : audio).fetch_add(1);
        // The frames come from new in MonitorRig, and their way ends here.
        delete packet;
    }
    std::atomic<int> video{0};
    std::atomic<int> audio{0};
};

// Fixture files in the layout of /proc and /sys, below a private folder.
class FiguresTree {
public:
    FiguresTree() { setDefaults(); }

    std::string path() const { return m_dir.path().toStdString(); }
    // Creates the missing folders and replaces the old content. The slash put in before the
    // relative path means rfind always finds one.
    void write(const std::string& relative, const std::string& content) const {
        const std::string full = path() + "/" + relative;
        std::string folder = full.substr(0, full.rfind('/'));
        QDir().mkpath(QString::fromStdString(folder));
        // The temporary stream closes at the end of this statement, so the content can be read as
        // soon as write() returns.
        std::ofstream(full, std::ios::trunc) << content;
    }
    void remove(const std::string& relative) const { std::remove((path() + "/" + relative).c_str()); }

    // Resident share of a 1000000 kB machine, in percent.
    void setResidentPercent(double percent) const {
        const long pageKb = ::sysconf(_SC_PAGESIZE) / 1024;
        // One percent of 1000000 kB is 10000 kB. With 4 kB pages, 10 percent gives 100000 / 4 =
        // 25000 pages; the cast drops any fraction of a page.
        const long residentPages = long(percent * 10000.0 / double(pageKb));
        // The resident size is the second field of statm and counts pages, not kilobytes.
        write("proc/self/statm",
              std::to_string(residentPages * 4) + " " + std::to_string(residentPages) + " 100 10 0 500 0\n");
    }
    // The aggregate line with the given busy and idle totals.
    void setTicks(uint64_t busy, uint64_t idle) const {
        // Busy goes into the user column and idle into the fourth; the zeros keep the sum at busy
        // + idle. The defaults 1000 and 9000 thus mean 10 percent busy.
        write("proc/stat", "cpu  " + std::to_string(busy) + " 0 0 " + std::to_string(idle) +
                               " 0 0 0 0 0 0\ncpu0 1 2 3 4 5 6 7 0 0 0\nintr 1\n");
    }
    void setDefaults() const {
        // MemTotal has to stay at the 1000000 kB that setResidentPercent computes with.
        write("proc/meminfo", "MemTotal:        1000000 kB\nMemFree:          400000 kB\n"
                              "MemAvailable:     600000 kB\n");
        setResidentPercent(10);
        setTicks(1000, 9000);
    }

private:
    QTemporaryDir m_dir;
};

// The monitor under test on the recording root, with a scripted writer, a sink on its output
// pins, fixture figures and the hand-moved clock.
class MonitorRig {
public:
    MonitorRig() : writer(&root), sink(&root), monitor(&root, "MeasureCommander") {
        // The clock outlives a rig, so it is set back here; a second rig in the same test also
        // moves it for the first.
        g_testNow.store(1000);
        root.setTimeSource(&testNow);
        monitor.setTimeSource(&testNow);
        monitor.setSystemFiguresRoot(figures.path());
        root.addCommandTarget(&monitor);
        root.addCommandTarget(&writer);
        root.addCommandTarget(&sink);
        // Pin 0 carries video and pin 1 audio, which is how the sink tells them apart.
        monitor.ConnectTo(sink, 0, 0);
        monitor.ConnectTo(sink, 1, 1);
        root.setGlobal("device_rate", "false");
        root.settings().GetGeneralLevel()->Frames_per_second(25);
    }
    // Undoes the connections and registrations while all members are still alive.
    ~MonitorRig() {
        monitor.Disconnect(0);
        monitor.Disconnect(1);
        root.removeCommandTarget(&monitor);
        root.removeCommandTarget(&writer);
        root.removeCommandTarget(&sink);
    }

    void start() {
        monitor.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 0);
        // Drops what the start itself recorded, so that expectations cover only what comes after
        // it.
        root.clearRecords();
    }
    void stop() { monitor.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Stop), 0); }
    // Leaves the wall clock alone: several calls in a row are frames arriving in the same
    // millisecond.
    void video(double mediaMs, int id = 1, int profileId = Packet::kNoProfile, unsigned bytes = 100) {
        auto* frame = new VideoFrame;
        frame->format = VideoFrame::H264VSOFTS;
        frame->allocate(bytes, nullptr);
        frame->time = mediaMs;
        frame->id = id;
        frame->profileId = profileId;
        monitor.ReceivePacket(frame, 0);
    }
    void audio(double mediaMs, unsigned bytes = 50) {
        auto* frame = new AudioFrame;
        frame->allocate(bytes, nullptr);
        frame->time = mediaMs;
        monitor.ReceivePacket(frame, 1);
    }
    // A check at wall time `wallMs` driven by a video packet at media time `mediaMs`.
    void checkAt(double wallMs, double mediaMs) {
        g_testNow.store(wallMs);
        video(mediaMs);
    }
    // Takes the command by value, so an answer the monitor writes into it is lost to the caller. A
    // test that needs the answer passes a pointer to its own command instead.
    template <typename T> void notice(T command) { monitor.execCommand(&command); }

    // Declared first because the writer, the sink and the monitor are constructed with its
    // address; it is also destroyed last.
    RecordingRoot root;
    FiguresTree figures;
    ScriptedWriter writer;
    CountingSink sink;
    MeasureCommander monitor;
};
