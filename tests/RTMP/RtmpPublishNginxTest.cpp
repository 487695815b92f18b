/*
 * Publishes a generated clip to a real nginx server, directly over TCP or through an HTTP tunnel,
 * and checks what the server made of it. Every test gets its own temporary directory, server and
 * clip from the fixture. While the clip is sent in real time, ffprobe joins as a viewer to read
 * the metadata; afterwards the server is stopped and its recording is probed and decoded. A long
 * tunnel run that watches the process's memory is disabled by default.
 */
#include "RTMP/RtmpProtoHttp.h"
#include "RTMP/RtmpProtoTcp.h"
#include "RTMP/RtmpStream.h"

#include "CommandOutput.h"
#include "FlvFixture.h"
#include "Publisher.h"
#include "QtApplication.h"
#include "support/peers/NginxRtmpServer.h"
#include "support/peers/RtmptBridge.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <future>
#include <iostream>
#include <map>
#include <sstream>

namespace {

// "key=value" lines of ffprobe's default writer.
std::multimap<std::string, std::string> probe(const std::string& path) {
    std::string output;
    runCommand(
        "ffprobe -v error -show_entries stream=codec_name:format=duration:format_tags -of default=nw=1 '" +
            path + "'",
        output);
    // A multimap, because codec_name appears once for each stream in the file.
    std::multimap<std::string, std::string> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Only the first equals sign separates, so a value may contain more of them.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return values;
}

std::string one(const std::multimap<std::string, std::string>& values, const std::string& key) {
    auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

} // namespace

// Owns what a publish test needs: the directory, the server and the clip. SetUp checks the
// directory before the clip is made in it, and a failed step there keeps the test body from
// running. The helpers split the checks between the live stream and the finished recording.
class RtmpPublishNginx : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_nginx.start()) << m_nginx.error();
        ASSERT_TRUE(m_fixture.make(m_dir.path().toStdString(), 10.0)) << m_fixture.error();
    }

    // Checks what nginx recorded against what was sent.
    void expectRecording(const std::string& streamName) {
        // The server is stopped before its file is read, so nothing is still being appended. It
        // also means that anything needing the live server has to be done before this call.
        m_nginx.stop();
        const std::string recording = m_nginx.recordingPath(streamName);
        const auto values = probe(recording);
        for (const auto& [key, value] : values)
            std::cout << "ffprobe " << streamName << ".flv: " << key << "=" << value << "\n";
        std::vector<std::string> codecs;
        for (auto [it, end] = values.equal_range("codec_name"); it != end; ++it)
            codecs.push_back(it->second);
        // The codecs are searched for rather than compared by position, so the order of the
        // streams in the file doesn't matter.
        EXPECT_NE(std::find(codecs.begin(), codecs.end(), "h264"), codecs.end()) << recording;
        EXPECT_NE(std::find(codecs.begin(), codecs.end(), "aac"), codecs.end());
        const double sent = std::stod(one(probe(m_fixture.path()), "duration"));
        const double recorded = std::stod(one(values, "duration"));
        std::cout << "duration sent " << sent << " s, recorded " << recorded << " s\n";
        EXPECT_NEAR(recorded, sent, 0.2);

        std::string decodeErrors;
        // Decoding the whole file to nowhere while printing errors only makes any output a sign of
        // damage that the container's headers wouldn't show.
        runCommand("ffmpeg -nostdin -v error -i '" + recording + "' -f null -", decodeErrors);
        EXPECT_EQ(decodeErrors, "");
    }

    // nginx records audio and video only; the metadata is what it hands to a viewer of the live
    // stream, read here by ffprobe while the publisher sends in real time.
    std::future<std::multimap<std::string, std::string>> probeLive(const std::string& streamName) {
        const std::string url = "rtmp://127.0.0.1:" + std::to_string(m_nginx.port()) + "/live/" + streamName;
        // The address is captured by copy because the task goes on after this function and its
        // local string are gone.
        return std::async(std::launch::async, [url] { return probe(url); });
    }

    void expectMetadata(std::future<std::multimap<std::string, std::string>>& live) {
        // Waits until ffprobe has finished. A future gives up its result once, so this can be
        // called a single time for each probe.
        const auto values = live.get();
        for (const auto& [key, value] : values)
            std::cout << "ffprobe live: " << key << "=" << value << "\n";
        EXPECT_EQ(one(values, "TAG:broadcasting_app"), "Ostrivane 20.2.39");
        EXPECT_EQ(one(values, "TAG:streamIdentifier"), "001A2B");
        EXPECT_EQ(one(values, "TAG:title"), "Ostrivane stream");
        EXPECT_EQ(one(values, "TAG:operation_system"), "MacOSx");
    }

    QTemporaryDir m_dir;
    NginxRtmpServer m_nginx;
    FlvFixture m_fixture;
};

TEST_F(RtmpPublishNginx, TcpPublishIsRecordedWhole) {
    auto* tcp = new RtmpProtoTcp();
    tcp->Initialize("127.0.0.1", unsigned(m_nginx.port()), 5000, 524288);
    Publisher publisher(tcp);
    const std::string tcUrl = "rtmp://127.0.0.1:" + std::to_string(m_nginx.port()) + "/live";
    ASSERT_TRUE(publisher.start("live", tcUrl, "tcp")) << m_nginx.errorLog();
    EXPECT_EQ(publisher.session().State(), RTMP_PUBLISHING);
    // Started once publishing has been accepted, so that the stream exists when the viewer asks
    // for it.
    auto live = probeLive("tcp");
    ASSERT_TRUE(publisher.send(m_fixture.tags(), Publisher::Pacing::RealTime));
    const auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE(publisher.stop());
    EXPECT_LT(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(500));
    // Comes before expectRecording, which stops the server the live probe depends on.
    expectMetadata(live);
    expectRecording("tcp");
}

TEST_F(RtmpPublishNginx, RtmptPublishThroughTheBridgeIsRecordedWhole) {
    ensureQtApplication();
    RtmptBridge bridge("127.0.0.1", m_nginx.port());
    ASSERT_TRUE(bridge.start());
    auto* http = new RtmpProtoHttp();
    // The tunnel's real port travels inside the host string, while the separate port argument
    // stays at 80.
    http->Initialize("127.0.0.1:" + std::to_string(bridge.port()), 80, 5000, 524288);
    Publisher publisher(http);
    const std::string tcUrl = "rtmpt://127.0.0.1:" + std::to_string(bridge.port()) + "/live";
    ASSERT_TRUE(publisher.start("live", tcUrl, "rtmpt")) << m_nginx.errorLog();
    EXPECT_FALSE(http->SessionId().isEmpty());
    auto live = probeLive("rtmpt");
    ASSERT_TRUE(publisher.send(m_fixture.tags(), Publisher::Pacing::RealTime));
    EXPECT_TRUE(publisher.stop());
    // Shows that the media really went through the tunnel in many requests and did not pass in a
    // few large ones.
    EXPECT_GT(bridge.requests(), 100);
    expectMetadata(live);
    expectRecording("rtmpt");
}

namespace {

// Reads the resident size from Linux's process status. The number is padded in front and followed
// by a unit; stol skips the one and stops at the other. Without such a line the result is -1.
long residentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

// A demonstration run by hand, not in CI: a long publish through the tunnel, in real time, with the
// process's resident size sampled every 30 s; what the server sends in the replies is read and
// leaves the input, so the size stays flat once warm.
//   RTMP_integration_tests --gtest_also_run_disabled_tests --gtest_filter='*LongRtmpt*'
//   (OSTRIVANE_TUNNEL_SECONDS, 600 by default). On a release build: under AddressSanitizer the
//   allocator's quarantine keeps growing the size, whatever the code does.
TEST_F(RtmpPublishNginx, DISABLED_LongRtmptPublishKeepsItsSize) {
    ensureQtApplication();
    const char* seconds = std::getenv("OSTRIVANE_TUNNEL_SECONDS");
    const int total = seconds ? std::atoi(seconds) : 600;
    std::vector<FlvTag> tags;
    // Repeats the ten-second clip until the requested time is covered: 600 s take 60 copies, 25 s
    // take 3. Each copy is moved on by 10000 ms, so the time line continues instead of jumping
    // back to the start.
    for (int loop = 0; loop * 10 < total; ++loop)
        for (FlvTag tag : m_fixture.tags()) {
            tag.timestamp += int64_t(loop) * 10000;
            tags.push_back(std::move(tag));
        }
    RtmptBridge bridge("127.0.0.1", m_nginx.port());
    ASSERT_TRUE(bridge.start());
    auto* http = new RtmpProtoHttp();
    http->Initialize("127.0.0.1:" + std::to_string(bridge.port()), 80, 5000, 524288);
    Publisher publisher(http);
    ASSERT_TRUE(publisher.start("live", "rtmpt://127.0.0.1:" + std::to_string(bridge.port()) + "/live", "long"));
    std::atomic<bool> done{false};
    std::vector<long> samples;
    std::thread sampler([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int at = 0; !done; ++at) {
            // Sleeping until a time counted from the start keeps the samples 30 s apart, however
            // long each takes. The first is taken immediately.
            std::this_thread::sleep_until(start + std::chrono::seconds(30) * at);
            samples.push_back(residentKb());
            std::cout << "t=" << at * 30 << " s  RSS " << samples.back() << " kB  requests "
                      << bridge.requests() << std::endl;
        }
    });
    const bool sent = publisher.send(tags, Publisher::Pacing::RealTime);
    // The sampler looks at the flag only between samples, so the join can take up to 30 s. After
    // it the samples can be read without a lock.
    done = true;
    sampler.join();
    EXPECT_TRUE(sent);
    std::cout << "input buffer at the end " << http->Input().Size() << " bytes" << std::endl;
    EXPECT_TRUE(publisher.stop());
    // The first two samples, at 0 and 30 s, are left out below, so four are needed to have at
    // least two to compare.
    ASSERT_GE(samples.size(), 4u);
    // After the first minute's warm-up, within 2 MB.
    const auto [low, high] = std::minmax_element(samples.begin() + 2, samples.end());
    std::cout << "RSS after warm-up from " << *low << " to " << *high << " kB" << std::endl;
    EXPECT_LT(*high - *low, 2048);
}
