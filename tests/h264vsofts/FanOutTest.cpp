/*
 * Runs generated pictures and a sine tone through EncoderCommander and checks what comes out for
 * each of three profiles. FanOutRig wires producer, fan-out and sink together, and its broadcast()
 * plays one start-to-stop run in step with the video output. The collected frames are split by
 * profile, written to MP4 files and examined with ffprobe and ffmpeg. The test reuses one rig for
 * three runs and switches parallel_stream between them; sink and root keep accumulating, so later
 * checks work from offsets or running totals.
 */
#include "EncoderTestRoot.h"
#include "support/QueuesTaken.h"
#include "MediaTools.h"
#include "StreamSink.h"

#include "Control/AudioFrame.h"
#include "Control/CommandPacket.h"
#include "Control/ThreadWrapperCommander.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/EncoderCommander.h"
#include "h264vsofts/MP3EncoderCommander.h"
#include "recording/FileWriterMp4.h"
#include "recording/FileWriterStreamAudio.h"
#include "recording/FileWriterStreamVideo.h"
#include "settings/QuorvinSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace {

constexpr int kMixRate = 44100;

struct Picture {
    int profile;
    int width;
    int height;
};
// The full-size picture must stay first: when one encoder serves all streams, broadcast() feeds
// only the first entry.
constexpr Picture kPictures[] = {
    {settings::LEVEL_HD, 1920, 1080}, {settings::LEVEL_MEDIUM, 856, 480}, {settings::LEVEL_MOBILE, 424, 240}};

struct FanOutRig {
    FanOutRig() : fanout(&root, "EncoderCommander") {
        root.setLevel(settings::LEVEL_HD_MEDIUM_MOBILE);
        root.addCommandTarget(&fanout);
        // Producer pin 0 carries video and pin 2 audio, the numbers broadcast() sends on. At the
        // sink, video arrives on pin 0 and audio on pin 1, which byProfile() relies on.
        producer.ConnectTo(fanout, 0, EncoderCommander::kVideoIn);
        producer.ConnectTo(fanout, 2, EncoderCommander::kAudioIn);
        fanout.ConnectTo(sink, EncoderCommander::kVideoOut, 0);
        fanout.ConnectTo(sink, EncoderCommander::kAudioOut, 1);
        fanout.initialize();
    }
    // The encoder threads are ended here because members are destroyed in reverse order: the sink
    // goes before the fan-out, and a thread still running could deliver to a sink that no longer
    // exists.
    ~FanOutRig() {
        for (auto& record : fanout.videoEncoders())
            record->wrapper->TerminateThread(false);
        for (auto& record : fanout.audioEncoders())
            record->wrapper->TerminateThread(false);
    }

    // Feeds `seconds` of per-profile pictures at 30 fps and of mixed audio, between a start and a stop.
    void broadcast(int seconds) {
        const int frames = seconds * 30;
        std::vector<std::unique_ptr<mediatools::RawVideo>> sources;
        for (const Picture& p : kPictures)
            sources.push_back(std::make_unique<mediatools::RawVideo>(
                "testsrc2=size=" + std::to_string(p.width) + "x" + std::to_string(p.height) + ":rate=30",
                p.width, p.height, frames));
        // The sink's counts span all runs of the rig, so the waits below are measured from these
        // starting values.
        const size_t videoBefore = sink.framesOn(0).size();
        const int stopsBefore = sink.stops();
        sendCommand(CommandPacket::Start, 0);
        sendCommand(CommandPacket::Start, 2);
        started = fanout.connectedAudioEncoders();
        int videoEncoders = 0;
        for (auto& record : fanout.videoEncoders())
            videoEncoders += record->outputPin > 0 ? 1 : 0;
        // With one encoder for every stream only the full-size pictures come, as the quality-profile
        // stage passes them then: copies queued beside them would count as newer pictures behind.
        const size_t fed = fanout.perProfileRouting() ? sources.size() : 1;
        std::vector<uint8_t> bytes;
        int64_t position = 0;
        for (int i = 0; i < frames; ++i) {
            const double time = i * 1000.0 / 30.0;
            for (size_t s = 0; s < fed; ++s) {
                // A failed ASSERT leaves only broadcast(), not the test that called it, which is
                // why the test looks at HasFatalFailure() after each run.
                ASSERT_TRUE(sources[s]->next(bytes));
                auto* frame = new VideoFrame;
                frame->format = VideoFrame::YUV12;
                frame->setSize(kPictures[s].width, kPictures[s].height);
                // The stride equals the width, so rows are packed and the raw picture can be
                // copied in one piece.
                frame->bytesPerLine = kPictures[s].width;
                frame->allocate(unsigned(bytes.size()), nullptr);
                std::memcpy(frame->data, bytes.data(), bytes.size());
                // Milliseconds, shared by the pictures of all profiles at this index: picture 1 is
                // at 33.33.
                frame->time = time;
                frame->profileId = kPictures[s].profile;
                producer.SendPacket(frame, 0);
            }
            // The end is computed from the picture index rather than by adding a rounded step, so
            // rounding could not build up if the rate did not divide evenly. At 44100 Hz each
            // picture gets 1470 samples, and picture 119 ends at 176400, exactly 4 seconds.
            const int64_t end = int64_t(i + 1) * kMixRate / 30;
            producer.SendPacket(mixedAudio(position, int(end - position)), 2);
            position = end;
            // Faster than real time: each set of pictures is encoded (a picture of every stream)
            // before the next comes, or the encoders would drop the oldest of a growing queue.
            ASSERT_TRUE(sink.waitForFramesOn(0, videoBefore + std::size(kPictures) * size_t(i + 1)));
        }
        // The loop waits for video output alone, so audio may still be queued at this point.
        ASSERT_TRUE(queuesTaken(fanout)) << "the stops would overtake what is still queued";
        sendCommand(CommandPacket::Stop, 0);
        sendCommand(CommandPacket::Stop, 2);
        // One stop is expected from each counted video encoder and each started audio encoder, on
        // top of those from earlier runs.
        ASSERT_TRUE(sink.waitForStops(stopsBefore + videoEncoders + started));
    }
    void sendCommand(int code, int pin) {
        auto* packet = new CommandPacket(code);
        producer.SendPacket(packet, pin);
    }
    static AudioFrame* mixedAudio(int64_t position, int frames) {
        auto* frame = new AudioFrame;
        // Four bytes per sample frame: two channels of 16 bits, so 1470 frames take 5880 bytes.
        frame->allocate(unsigned(frames * 4), nullptr);
        auto* samples = reinterpret_cast<int16_t*>(frame->data);
        // The phase comes from the absolute position, so the tone continues without a jump from
        // one packet to the next. 0.0627 radians per sample at 44100 Hz is about 440 Hz, and both
        // channels get the same value.
        for (int i = 0; i < frames; ++i)
            samples[2 * i] = samples[2 * i + 1] = int16_t(8000 * std::sin(0.0627 * double(position + i)));
        frame->channels = 2;
        frame->sampleRate = kMixRate;
        frame->sampleFormat = SampleFormat::Int16Le;
        frame->sampleCount = frames;
        frame->samplePosition = position;
        frame->sourceId = AudioFrame::kMixerSourceId;
        frame->time = double(position) * 1000.0 / kMixRate;
        return frame;
    }

    // Must be declared before the fan-out, which receives its address on construction and has to
    // be destroyed first.
    EncoderTestRoot root;
    EncoderCommander fanout;
    StreamSink sink;
    CommandTarget producer{nullptr, "producer"};
    int started = 0;
};

// Keeps arrival order within each profile. A profile without frames has no entry, and the test's
// operator[] then yields an empty list that fails the size check.
std::map<int, std::vector<StreamSink::Frame>> byProfile(const std::vector<StreamSink::Frame>& frames,
                                                        int pin) {
    std::map<int, std::vector<StreamSink::Frame>> out;
    for (const StreamSink::Frame& frame : frames) {
        if (frame.pin == pin)
            out[frame.profileId].push_back(frame);
    }
    return out;
}

// Muxes one profile's frames into an MP4 file and returns its path, or an empty string if opening
// or closing fails or either stream has no frames.
std::string writeProfileFile(const std::string& folder, int profile,
                             const std::vector<StreamSink::Frame>& video,
                             const std::vector<StreamSink::Frame>& audio, const std::vector<uint8_t>& avcc) {
    const std::string path = folder + "/profile" + std::to_string(profile) + ".mp4";
    FileWriterMp4 writer;
    if (!writer.Open(path) || video.empty() || audio.empty())
        return {};
    auto videoStream = std::make_unique<FileWriterStreamVideo>();
    videoStream->InitVideo(video[0].width, video[0].height);
    // The writer takes ownership of the stream, so this plain pointer is kept for SetAvcc() below
    // and is usable only while the writer lives.
    FileWriterStreamVideo* v = videoStream.get();
    const int videoNumber = writer.StreamAdd(std::move(videoStream))->StreamNumber();
    auto audioStream = std::make_unique<FileWriterStreamAudio>();
    // The width field of an audio frame is used as its sample rate. One tick is then one sample,
    // and samplePosition can be written below as the time without conversion.
    audioStream->SetTimeScale(audio[0].width);
    audioStream->InitAudio(audio[0].width, audio[0].height, 64, 5);
    const int audioNumber = writer.StreamAdd(std::move(audioStream))->StreamNumber();
    for (const StreamSink::Frame& f : video) {
        FileWriterFrameHeader header;
        header.key = f.key;
        header.size = uint32_t(f.bytes.size());
        // Milliseconds to 90 kHz ticks, rounded to nearest: 33.33 ms becomes 3000, where plain
        // truncation could give 2999.
        header.time = int64_t(f.time * 90.0 + 0.5);
        writer.WriteFrame(videoNumber, &header, f.bytes.data(), int(f.bytes.size()));
    }
    for (const StreamSink::Frame& f : audio) {
        FileWriterFrameHeader header;
        header.key = true;
        header.size = uint32_t(f.bytes.size());
        header.time = f.samplePosition;
        writer.WriteFrame(audioNumber, &header, f.bytes.data(), int(f.bytes.size()));
    }
    writer.Stop();
    // The decoder configuration is handed over after the last frame but before Close(), whose
    // result decides whether the path is returned.
    v->SetAvcc(avcc.data(), int(avcc.size()));
    return writer.Close() ? path : std::string();
}

// Asks ffprobe for the bare duration, in seconds, of the stream picked by a selector such as
// "a:0". Text that does not start with a number becomes 0.
double probeDuration(const std::string& path, const char* stream) {
    const std::string text =
        mediatools::run("ffprobe -v error -select_streams " + std::string(stream) +
                        " -show_entries stream=duration -of default=nw=1:nk=1 '" + path + "'");
    return std::atof(text.c_str());
}

} // namespace

TEST(EncoderFanOut, ThreeProfilesMakeThreeFilesAndParallelStreamFlipsBetweenStarts) {
    ASSERT_EQ(mediatools::missingTools(), "");
    FanOutRig rig;
    rig.broadcast(4);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(rig.fanout.perProfileRouting());
    EXPECT_EQ(rig.started, 3);

    const auto frames = rig.sink.frames();
    auto video = byProfile(frames, 0);
    auto audio = byProfile(frames, 1);
    const auto announced = rig.root.videoAnnouncements();
    ASSERT_EQ(announced.size(), 3u);
    std::map<int, std::vector<uint8_t>> avcc;
    for (const auto& a : announced)
        avcc[a.profileId] = a.avcc;
    // Byte 3 of an AVC configuration record is the level times ten, so 51 means level 5.1.
    EXPECT_EQ(avcc[settings::LEVEL_HD][3], 51) << "level_idc of the 1920 x 1080 stream";
    // A multiset, because two profiles announce identical bytes and both must be counted.
    std::multiset<std::vector<uint8_t>> configs;
    for (const auto& c : rig.root.audioConfigs())
        configs.insert(c);
    // Bits 00010 0100 0010 read as AAC LC, rate index 4 (44100 Hz), two channels. The other pair,
    // 00010 0111 0001, is AAC LC, index 7 (22050 Hz), mono, matching the mobile checks below.
    EXPECT_EQ(configs.count({0x12, 0x10}), 2u);
    EXPECT_EQ(configs.count({0x13, 0x88}), 1u);

    QTemporaryDir dir;
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(p.profile);
        // 4 seconds at 30 fps: no picture may be dropped or doubled.
        ASSERT_EQ(video[p.profile].size(), 120u);
        for (const auto& f : video[p.profile])
            ASSERT_EQ(f.width, p.width);
        const std::string path = writeProfileFile(dir.path().toStdString(), p.profile, video[p.profile],
                                                  audio[p.profile], avcc[p.profile]);
        ASSERT_FALSE(path.empty());
        const std::string info = mediatools::run("ffprobe -v error -show_entries "
                                                 "stream=codec_name,width,height,sample_rate,channels -of "
                                                 "default=nw=1 '" +
                                                 path + "'");
        EXPECT_NE(info.find("width=" + std::to_string(p.width)), std::string::npos) << info;
        EXPECT_NE(info.find("height=" + std::to_string(p.height)), std::string::npos) << info;
        const bool mobile = p.profile == settings::LEVEL_MOBILE;
        EXPECT_NE(info.find(mobile ? "sample_rate=22050" : "sample_rate=44100"), std::string::npos) << info;
        EXPECT_NE(info.find(mobile ? "channels=1" : "channels=2"), std::string::npos) << info;
        // A 1024-sample AAC frame lasts about 46 ms at 22050 Hz, so the tolerance allows roughly
        // one audio frame of difference.
        EXPECT_NEAR(probeDuration(path, "a:0"), probeDuration(path, "v:0"), 0.050) << info;
        // Decodes the whole file and discards the result; at this log level ffmpeg prints errors
        // only, so empty text is expected.
        EXPECT_EQ(mediatools::run("ffmpeg -v error -i '" + path + "' -f null -", true), "");
    }

    // parallel_stream on: one encoder makes every stream of the level from the full-size pictures.
    rig.root.setGlobal("parallel_stream", "true");
    // Counts first-run frames of both pins, so it is a valid offset into the sink's combined list
    // but not into a list split by profile.
    const size_t firstRun = frames.size();
    rig.broadcast(2);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_FALSE(rig.fanout.perProfileRouting());
    EXPECT_EQ(rig.fanout.videoEncoders().size(), 1u);
    const auto afterFirst = rig.sink.frames();
    const auto parallelFrames =
        std::vector<StreamSink::Frame>(afterFirst.begin() + long(firstRun), afterFirst.end());
    auto parallelVideo = byProfile(parallelFrames, 0);
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(p.profile);
        EXPECT_EQ(parallelVideo[p.profile].size(), 60u);
    }
    // A running total: three announcements from the first run and three more from the single
    // encoder, one for each stream.
    EXPECT_EQ(rig.root.videoAnnouncements().size(), 6u);

    // And off again: every profile has its own encoder and is fed.
    rig.root.setGlobal("parallel_stream", "false");
    // Taken before the run starts, so that the slice below holds only what this run adds.
    const size_t secondRun = rig.sink.frameCount();
    rig.broadcast(2);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(rig.fanout.perProfileRouting());
    const auto all = rig.sink.frames();
    auto lastVideo = byProfile(std::vector<StreamSink::Frame>(all.begin() + long(secondRun), all.end()), 0);
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(p.profile);
        // 60 pictures in 2 seconds for every profile shows that feeding by profile resumed after
        // the switch back.
        EXPECT_EQ(lastVideo[p.profile].size(), 60u);
    }
}
