// The PSNR probe behind a real encoder and decoder: its figures against ffmpeg's psnr filter on the
// same two picture sequences.
#include "EncoderChain.h"
#include "MediaTools.h"

#include "Control/CommandCatalogue.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/H264vSoftsDecoderCommander.h"
#include "h264vsofts/H264vSoftsEncoderCommander.h"
#include "monitoring/PnsrCommander.h"
#include "settings/QuorvinSettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

struct PnsrVideoCommander : H264vSoftsEncoderCommander {
    using H264vSoftsEncoderCommander::H264vSoftsEncoderCommander;
    static const char* staticName() { return "H264vSoftsEncoderCommander"; }
};

// The ffmpeg arguments below repeat 320x240 as text, so a change of size must be made there too.
// kFrames also fixes how many pictures must come back from the decoder.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 300;

// Builds a new packet on every call, because the probe and the encoder each get their own for the
// same picture. The shared id is what the two frame columns of the CSV are compared by; id 3 gets
// the time 100 ms.
VideoFrame* picture(const std::vector<uint8_t>& bytes, int id) {
    auto* frame = new VideoFrame;
    frame->format = VideoFrame::YUV12;
    frame->setSize(kWidth, kHeight);
    frame->bytesPerLine = kWidth;
    frame->allocate(unsigned(bytes.size()), nullptr);
    std::memcpy(frame->data, bytes.data(), bytes.size());
    frame->length = uint32_t(bytes.size());
    frame->time = id * 1000.0 / 30.0;
    frame->id = id;
    frame->profileId = settings::LEVEL_NORMAL;
    return frame;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

TEST(PnsrProbeReadBack, CsvMatchesFfmpegPsnrFrameByFrame) {
    ASSERT_EQ(mediatools::missingTools(), "");
    EncoderTestRoot root;
    root.setLevel(settings::LEVEL_NORMAL);
    root.setGlobal("psnr_calc", "true");
    auto general = root.settings().GetGeneralLevel();
    general->SetItemContent("rtmp_video_codec", "206");
    general->SetItemContent("widget_width", std::to_string(kWidth));
    general->SetItemContent("widget_height", std::to_string(kHeight));

    EncoderChain<PnsrVideoCommander> chain(root, ThreadWrapperCommander::VideoEncoderWrapperId, 0);
    ApplyVideoSettingsCmd apply;
    apply.width = kWidth;
    apply.height = kHeight;
    apply.fps = 30;
    apply.videoBitrate = 300;
    apply.keyFramesEvery = 60;
    chain.encoder.execCommand(&apply);
    SetEncoderProfileCmd profile;
    profile.profileId = settings::LEVEL_NORMAL;
    profile.isMainProfile = true;
    chain.encoder.execCommand(&profile);

    // encoder -> decoder -> probe pin 1; the source pictures -> probe pin 0.
    H264vSoftsDecoderCommander decoder(&root, "H264vSoftsDecoderCommander");
    PnsrCommander probe(&root, "PnsrCommander");
    root.addCommandTarget(&decoder); // takes the encoder's parameter sets
    chain.encoder.ConnectTo(decoder, 0, 0);
    decoder.ConnectTo(probe, 1, 1);
    probe.ConnectTo(chain.sink, 1, 1);
    CommandTarget source(nullptr, "source");
    source.ConnectTo(probe, 0, 0);
    probe.initialize();

    // The source side of the probe is started before the encoder chain, and the test ends here if
    // the probe is not active, before any picture is made.
    auto* start = new CommandPacket(CommandPacket::Start);
    start->profileId = settings::LEVEL_NORMAL;
    source.SendPacket(start, 0);
    chain.start(settings::LEVEL_NORMAL);
    ASSERT_TRUE(probe.isActive());

    mediatools::RawVideo pattern("testsrc2=size=320x240:rate=30", kWidth, kHeight, kFrames);
    std::vector<uint8_t> bytes, sourceStream;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(pattern.next(bytes)) << "ffmpeg gave only " << i << " pictures";
        // Kept byte for byte, since ffmpeg later has to measure against the same pictures the
        // probe was given.
        sourceStream.insert(sourceStream.end(), bytes.begin(), bytes.end());
        source.SendPacket(picture(bytes, i), 0);
        chain.send(picture(bytes, i));
        // Faster than real time: each picture waits for the encoder to take the one before it, or
        // the encoder would drop the oldest of a queue that grows.
        const EncoderPictureGate& gate = chain.encoder.pictureGate();
        // After picture i, i + 1 pictures have been sent, and the wait ends once i of them are
        // taken or dropped, so the first picture waits for nothing. The 60000 sleeps of 1 ms bound
        // the wait; when they run out the loop goes on, and the count of decoded pictures is
        // checked later.
        for (int wait = 0; gate.taken() + gate.dropped() < i && wait < 60000; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    chain.stop();
    ASSERT_TRUE(chain.sink.waitForStops(1));
    // Sent only after the sink has had a stop, so the source side of the probe is not stopped
    // while the chain is still finishing.
    source.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    // The decoder was registered by hand and is destroyed before the root, so it has to be taken
    // out first.
    root.removeCommandTarget(&decoder);

    std::vector<uint8_t> decodedStream;
    int decodedCount = 0;
    // Pin 1 of the sink is fed by the probe's output 1, so these are the decoded pictures in their
    // order of arrival, 115200 bytes each.
    for (const StreamSink::Frame& frame : chain.sink.framesOn(1)) {
        ASSERT_EQ(frame.bytes.size(), size_t(kWidth) * kHeight * 3 / 2);
        decodedStream.insert(decodedStream.end(), frame.bytes.begin(), frame.bytes.end());
        ++decodedCount;
    }
    // ffmpeg pairs pictures by their position in the two files, so one lost picture would shift
    // every later pair.
    ASSERT_EQ(decodedCount, kFrames);

    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    writeFile(folder + "/source.yuv", sourceStream);
    writeFile(folder + "/decoded.yuv", decodedStream);
    const std::string raw = "-f rawvideo -pix_fmt yuv420p -s 320x240 -r 30 -i ";
    // Changing into the folder lets stats_file be a plain name that needs no escaping in the
    // filter graph. Raw files carry no header, so pixel format, size and rate stand before each
    // input.
    const std::string log = mediatools::run("cd '" + folder + "' && ffmpeg -nostdin -v error " + raw +
                                                "decoded.yuv " + raw + "source.yuv -lavfi psnr=stats_file=psnr.log -f null - 2>&1",
                                            true);
    // With -v error ffmpeg stays silent unless something fails.
    EXPECT_EQ(log, "");
    std::map<int, double> expected; // by frame number
    std::ifstream stats(folder + "/psnr.log");
    for (std::string line; std::getline(stats, line);) {
        // The filter numbers frames from 1 while the ids start at 0, so n:1 becomes key 0. The
        // offsets 2 and 9 are the lengths of the two labels.
        const size_t n = line.find("n:"), avg = line.find("psnr_avg:");
        ASSERT_NE(avg, std::string::npos) << line;
        expected[std::stoi(line.substr(n + 2)) - 1] = std::stod(line.substr(avg + 9));
    }
    ASSERT_EQ(expected.size(), size_t(kFrames));

    std::ifstream csv(root.folder() + "Pnsr.csv");
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line, "FrameOR;FrameDEC;Pnsr;CalcTime");
    int compared = 0;
    double lowest = 1e9;
    while (std::getline(csv, line)) {
        int original = -1, decoded = -1;
        double psnr = 0, took = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d;%d;%lf;%lf", &original, &decoded, &psnr, &took), 4) << line;
        EXPECT_EQ(original, decoded);
        // Checked before the lookup, because operator[] would add a 0 for an unknown frame. The
        // tolerance below is half a unit of the second decimal, 0.005, plus a small margin.
        ASSERT_EQ(expected.count(original), 1u) << line;
        // ffmpeg prints two decimals.
        EXPECT_NEAR(psnr, expected[original], 0.0051) << "frame " << original;
        lowest = std::min(lowest, psnr);
        ++compared;
    }
    EXPECT_EQ(compared, kFrames);
    // No limit is set on the quality itself; the lowest figure only goes into the test report.
    RecordProperty("lowest_psnr", std::to_string(lowest));
}
