/*
 * Records small or sparse files through the MP4 writer, then reads the boxes back and compares
 * sizes, offsets and table entries with values worked out by hand. A typical test opens the
 * writer, adds streams, feeds frames with chosen durations and closes, since the sample tables are
 * checked only in a finished file. Log text printed during Close is captured where it shows which
 * branch the writer took. Payload offsets in the checks count from the end of the box header, so
 * they include the four version and flag bytes of a full box.
 */
#include "recording/FileWriterMp4.h"
#include "recording/FileWriterStreamAudio.h"
#include "recording/FileWriterStreamVideo.h"
#include "recording/Mp4BoxReader.h"
#include "recording/TempFolder.h"
#include "recording/TestMp4Writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr int64_t k4GiB = int64_t(1) << 32;

// Each test gets its own folder and path. The helpers add streams with fixed settings, so the
// expected numbers in the tests rest on 320x240 video in 90000 ticks and, by default, 44100 Hz
// stereo audio.
class Mp4Writer : public testing::Test {
protected:
    FileWriterStreamVideo* addVideo(FileWriterMp4& writer) {
        auto video = std::make_unique<FileWriterStreamVideo>();
        video->SetStreamName("Ostrivane Video");
        video->InitVideo(320, 240);
        return static_cast<FileWriterStreamVideo*>(writer.StreamAdd(std::move(video)));
    }
    FileWriterStreamAudio* addAudio(FileWriterMp4& writer, int rate = 44100, int channels = 2) {
        auto audio = std::make_unique<FileWriterStreamAudio>();
        audio->SetStreamName("Ostrivane Audio");
        audio->SetTimeScale(rate);
        audio->InitAudio(rate, channels, 128, 5);
        return static_cast<FileWriterStreamAudio*>(writer.StreamAdd(std::move(audio)));
    }
    // Frames of `size` bytes whose times advance by the given durations in turn.
    static void writeFrames(FileWriterMp4& writer, FileWriterStream* stream, int count,
                            const std::vector<int64_t>& steps, uint32_t size = 4) {
        // Times restart at 0 on each call, so a stream should be filled by one call. The steps are
        // used in rotation: {3000, 3010} gives the times 0, 3000, 6010, 9010. The last step used
        // never reaches the writer, because no frame follows to show it. Frames 0, 30, 60 and so
        // on are key frames.
        std::vector<uint8_t> data(size, 0xAB);
        int64_t time = 0;
        for (int i = 0; i < count; ++i) {
            FileWriterFrameHeader header;
            header.size = size;
            header.key = i % 30 == 0;
            header.time = time;
            // A fatal assertion returns from this helper only; the calling test carries on.
            ASSERT_TRUE(writer.WriteFrame(stream->StreamNumber(), &header, data.data(), int(size)));
            time += steps[size_t(i) % steps.size()];
        }
    }
    Entries stts(Mp4BoxReader& file, int track) {
        Mp4BoxReader::Box box = file.find("moov/trak#" + std::to_string(track) + "/mdia/minf/stbl/stts");
        Entries out;
        // A missing box comes back with an empty type and turns into an empty list, which then
        // fails the caller's comparison instead of reading at a wrong offset.
        if (box.type.empty())
            return out;
        // The entry count follows the version and flags; after it come pairs of 32-bit values, a
        // number of samples and the duration each of them has.
        const uint32_t n = file.u32(box.payload() + 4);
        for (uint32_t i = 0; i < n; ++i)
            out.emplace_back(file.u32(box.payload() + 8 + i * 8), file.u32(box.payload() + 12 + i * 8));
        return out;
    }
    // Time scale and duration of a track's "mdhd" and the duration of its "tkhd" (version 0 boxes).
    struct Timing {
        uint32_t mediaTimeScale, mediaDuration, trackDuration;
    };
    Timing timing(Mp4BoxReader& file, int track) {
        const std::string trak = "moov/trak#" + std::to_string(track);
        const int64_t mdhd = file.find(trak + "/mdia/mdhd").payload();
        const int64_t tkhd = file.find(trak + "/tkhd").payload();
        // In version 0 boxes the creation and modification times take 4 bytes each. That puts the
        // mdhd time scale at 12 and its duration at 16, while tkhd has the track ID at 12, a
        // reserved word at 16 and the duration at 20.
        return {file.u32(mdhd + 12), file.u32(mdhd + 16), file.u32(tkhd + 20)};
    }

    TempFolder folder;
    std::string path = folder.file("rec.mp4");
};

TEST_F(Mp4Writer, HeadAndBoxOrder) {
    {
        FileWriterMp4 writer;
        ASSERT_TRUE(writer.Open(path));
        writeFrames(writer, addVideo(writer), 3, {3000});
        ASSERT_TRUE(writer.Close());
    }
    Mp4BoxReader file(path);
    const std::vector<uint8_t> ftyp = {0,   0,   0,   32,  'f', 't', 'y', 'p', 'i', 's', 'o',
                                       'm', 0,   0,   2,   0,   'i', 's', 'o', 'm', 'a', 'v',
                                       'c', '1', 'M', '4', 'V', ' ', 'm', 'p', '4', '2'};
    EXPECT_EQ(file.bytes(0, 32), ftyp);
    std::vector<std::string> order;
    for (const Mp4BoxReader::Box& box : file.topLevel())
        order.push_back(box.type + "@" + std::to_string(box.offset) + "+" + std::to_string(box.size));
    // The media data starts at 56: 32 bytes of ftyp, 16 of free and the 8-byte mdat header. Three
    // frames of 4 bytes make mdat 8 + 12 = 20 long, so moov begins at 48 + 20 = 68 and runs to the
    // end of the file.
    EXPECT_EQ(order, (std::vector<std::string>{"ftyp@0+32", "free@32+16", "mdat@48+20",
                                               "moov@68+" + std::to_string(file.fileSize() - 68)}));
    EXPECT_EQ(file.find("moov/mvhd").size, 108);
    EXPECT_EQ(file.find("moov/trak/tkhd").size, 92);
    EXPECT_EQ(file.find("moov/trak/mdia/mdhd").size, 32);
    std::vector<std::string> tables;
    for (const Mp4BoxReader::Box& box : file.children(file.find("moov/trak/mdia/minf/stbl").payload(),
                                                      file.find("moov/trak/mdia/minf/stbl").offset +
                                                          file.find("moov/trak/mdia/minf/stbl").size))
        tables.push_back(box.type);
    // The video track has a stss table because its first frame is a key frame, and stco rather
    // than co64 because its offsets are small.
    EXPECT_EQ(tables, (std::vector<std::string>{"stsd", "stts", "stss", "stsc", "stsz", "stco"}));
}

TEST_F(Mp4Writer, VideoFrameRate) {
    struct Case {
        const char* name;
        std::vector<int64_t> steps;
        int frames;
        Entries entries;
        // The media duration counts in the track's own scale, the track duration in 90000 ticks.
        // At 30 fps the 60 frames are 60 * 1000 = 60000 in a scale of 30000, but 60 * 3000 =
        // 180000 in the track header. A custom or uneven rate keeps the 90000 scale, so both
        // numbers agree.
        uint32_t mediaTimeScale, mediaDuration, trackDuration;
        // In the uneven case the fed durations are 3000, 3010 and 3000, and the last frame repeats
        // the 3000 before it. That gives the closing run of two and the total of 12010.
        const char* logged;
    } cases[] = {
        {"30 fps",
         {3000},
         60,
         {{60, 1000}},
         30000,
         60000,
         180000,
         "Mp4: Detected standard frame rate: 30000/1000 '30.00'"},
        {"29.97 fps",
         {3003},
         60,
         {{60, 1001}},
         30000,
         60060,
         180180,
         "Mp4: Detected standard frame rate: 30000/1001 'NTSC 29.97'"},
        {"20 fps is a custom rate",
         {4500},
         40,
         {{40, 4500}},
         90000,
         180000,
         180000,
         "Mp4: Detected custom frame rate: 20.00 fps 90000/4500"},
        {"durations 0.17% off the average",
         {3000, 3010},
         4,
         {{1, 3000}, {1, 3010}, {2, 3000}},
         90000,
         12010,
         12010,
         "Mp4: ConstantFrameRate fail: Bad frame duration min(3000) max(3010)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileWriterMp4 writer;
        ASSERT_TRUE(writer.Open(path));
        writeFrames(writer, addVideo(writer), c.frames, c.steps);
        // Capture starts after the frames are written, so the text found must have been printed by
        // Close, which is where the frame rate is judged.
        CaptureStdout();
        ASSERT_TRUE(writer.Close());
        const std::string log = GetCapturedStdout();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        Mp4BoxReader file(path);
        EXPECT_EQ(stts(file, 0), c.entries);
        const Timing t = timing(file, 0);
        EXPECT_EQ(t.mediaTimeScale, c.mediaTimeScale);
        EXPECT_EQ(t.mediaDuration, c.mediaDuration);
        EXPECT_EQ(t.trackDuration, c.trackDuration);
        // With a single track the movie lasts as long as that track, so mvhd must carry the same
        // number.
        EXPECT_EQ(file.u32(file.find("moov/mvhd").payload() + 16), c.trackDuration) << "movie duration";
    }
}

TEST_F(Mp4Writer, LongRunIsSplitAtTheReadBlock) {
    FileWriterMp4 writer;
    ASSERT_TRUE(writer.Open(path));
    // One long first frame keeps the rate from being constant, so every duration is listed.
    std::vector<int64_t> steps(70000, 3000);
    // The steps apply by frame index, so frame 0 lasts 6000 and the other 69999 last 3000.
    steps[0] = 6000;
    writeFrames(writer, addVideo(writer), 70000, steps, 1);
    ASSERT_TRUE(writer.Close());
    Mp4BoxReader file(path);
    // Equal durations are not merged across blocks of 65536 entries. The first block holds the
    // long frame and 65535 short ones, the second the remaining 70000 - 65536 = 4464, hence two
    // runs with the same duration.
    EXPECT_EQ(stts(file, 0), (Entries{{1, 6000}, {65535, 3000}, {4464, 3000}}));
    const int64_t stss = file.find("moov/trak/mdia/minf/stbl/stss").payload();
    // Key frames fall on 0, 30, ..., 69990, which is 69990 / 30 + 1 = 2334 of them; the last sits
    // at entry index 2333.
    EXPECT_EQ(file.u32(stss + 4), 2334u);
    EXPECT_EQ(file.u32(stss + 8 + 4 * 2333), 69991u); // frame 69990, 1-based
    const int64_t stsz = file.find("moov/trak/mdia/minf/stbl/stsz").payload();
    EXPECT_EQ(file.u32(stsz + 8), 70000u);
    const int64_t stco = file.find("moov/trak/mdia/minf/stbl/stco").payload();
    // Entry i lies at payload + 8 + 4 * i, which for i = 69999 equals 4 + 4 * 70000. Frames are
    // one byte each and start at 56, so the last one is at 56 + 69999.
    EXPECT_EQ(file.u32(stco + 4 + 4 * 70000), uint32_t(56 + 69999));
}

TEST_F(Mp4Writer, AudioLongerThanVideoEndsWithIt) {
    FileWriterMp4 writer;
    ASSERT_TRUE(writer.Open(path));
    writeFrames(writer, addVideo(writer), 30, {3000});  // 1 s
    writeFrames(writer, addAudio(writer), 130, {1024}); // about 3 s
    CaptureStdout();
    ASSERT_TRUE(writer.Close());
    const std::string log = GetCapturedStdout();
    // 43 frames end within the video's 44100 samples; from the one that crosses it on, every frame
    // but the last lasts 10 ticks.
    const uint32_t shortened = 43 * 1024 + 86 * 10 + 1024;
    EXPECT_NE(log.find("Mp4: new audio duration (" + std::to_string(shortened) + ") instead of (133120)"),
              std::string::npos)
        << log;
    Mp4BoxReader file(path);
    EXPECT_EQ(stts(file, 1), (Entries{{43, 1024}, {86, 10}, {1, 1024}}));
    const Timing t = timing(file, 1);
    EXPECT_EQ(t.mediaTimeScale, 44100u);
    EXPECT_EQ(t.mediaDuration, shortened);
    // The track header counts in 90000 ticks, so the samples are rescaled with a 64-bit product,
    // which would overflow 32 bits: 45916 * 90000 / 44100 = 93706, rounded down.
    EXPECT_EQ(t.trackDuration, uint32_t(int64_t(shortened) * 90000 / 44100));
    // Shortening changes durations only; the 130 samples stay in the size table.
    EXPECT_EQ(file.u32(file.find("moov/trak#1/mdia/minf/stbl/stsz").payload() + 8), 130u);
}

TEST_F(Mp4Writer, TracksNamesAndSampleEntries) {
    // The record is longer than one byte can count and its values change from byte to byte, so a
    // cut or shifted copy would not compare equal.
    std::vector<uint8_t> avcc(600);
    for (size_t i = 0; i < avcc.size(); ++i)
        avcc[i] = uint8_t(i);
    {
        FileWriterMp4 writer;
        writer.SetEncoderName("0123456789012345678901234567890123456789"); // 40 characters
        ASSERT_TRUE(writer.Open(path));
        FileWriterStreamVideo* video = addVideo(writer);
        writeFrames(writer, video, 3, {3000});
        writeFrames(writer, addAudio(writer), 3, {1024});
        // The record is set between Stop and Close: no more frames are taken by then, but the
        // sample entry that holds it is still to be written.
        writer.Stop();
        video->SetAvcc(avcc.data(), int(avcc.size()));
        ASSERT_TRUE(writer.Close());
    }
    Mp4BoxReader file(path);
    const int64_t mvhd = file.find("moov/mvhd").payload();
    // Track IDs are 1 and 2, so the next free one is 3. The field is the last word of the 100-byte
    // mvhd payload.
    EXPECT_EQ(file.u32(mvhd + 96), 3u) << "next track ID";
    for (int track = 0; track < 2; ++track) {
        SCOPED_TRACE(track);
        const std::string trak = "moov/trak#" + std::to_string(track);
        EXPECT_EQ(file.u32(file.find(trak + "/tkhd").payload() + 12), uint32_t(track + 1));
        Mp4BoxReader::Box hdlr = file.find(trak + "/mdia/hdlr");
        const std::string name = track == 0 ? "Ostrivane Video" : "Ostrivane Audio";
        // The name follows 24 bytes of fixed fields. Taking off those and the 8-byte box header
        // leaves size - 32 bytes, which must be the name and its closing zero.
        std::vector<uint8_t> tail = file.bytes(hdlr.payload() + 24, size_t(hdlr.size - 32));
        EXPECT_EQ(std::string(tail.begin(), tail.end()), name + '\0');
    }
    EXPECT_EQ(file.u32(file.find("moov/trak#1/tkhd").payload() + 76), 0u) << "audio has no width";
    // Width is a 16.16 fixed-point number, so 320 pixels are stored as 320 << 16.
    EXPECT_EQ(file.u32(file.find("moov/trak#0/tkhd").payload() + 76), 320u << 16);

    Mp4BoxReader::Box avc1 = file.find("moov/trak/mdia/minf/stbl/stsd/avc1");
    std::vector<uint8_t> compressor = file.bytes(avc1.payload() + 42, 32);
    // The compressor name is a 32-byte field whose first byte is the length, so 31 characters fit
    // and the 40-character encoder name is cut to its first 31.
    EXPECT_EQ(compressor[0], 31);
    EXPECT_EQ(std::string(compressor.begin() + 1, compressor.end()), "0123456789012345678901234567890");
    Mp4BoxReader::Box avcC = file.find("moov/trak/mdia/minf/stbl/stsd/avc1/avcC");
    EXPECT_EQ(avcC.size, 8 + 600) << "the whole record";
    EXPECT_EQ(file.bytes(avcC.payload(), 600), avcc);

    // 44100 Hz stereo AAC at 128 kbit/s in stream 1.
    Mp4BoxReader::Box esds = file.find("moov/trak#1/mdia/minf/stbl/stsd/mp4a/esds");
    const std::vector<uint8_t> descriptor = {0x03, 25, 0x00, 0x02, 0x00, 0x04, 17,   0x40, 0x15,
                                             0,    0,  0,    0x00, 0x01, 0xF4, 0x00, 0,    0,
                                             0,    0,  0x05, 2,    0x12, 0x10, 0x06, 1,    2};
    // The 12 bytes ahead of the descriptor are the box header (8) and the version and flags (4),
    // which makes 12 + 27 = 39.
    EXPECT_EQ(esds.size, int64_t(12 + descriptor.size()));
    EXPECT_EQ(file.bytes(esds.payload() + 4, descriptor.size()), descriptor);
    Mp4BoxReader::Box mp4a = file.find("moov/trak#1/mdia/minf/stbl/stsd/mp4a");
    EXPECT_EQ(file.u16(mp4a.payload() + 16), 2u) << "channels";
    // The sample rate is 16.16 fixed point too. 44100 << 16 is above the signed 32-bit range, so
    // the unsigned literal matters.
    EXPECT_EQ(file.u32(mp4a.payload() + 24), 44100u << 16);
    // A track without a stss table counts each of its samples as a sync sample, which is what
    // audio needs.
    EXPECT_TRUE(file.find("moov/trak#1/mdia/minf/stbl/stss").type.empty());
}

// The "mdat" size form at the 2 GiB boundary, and "co64" for a track with a sample past 4 GiB. The
// gaps are sparse holes, so the files take little disk space.
TEST_F(Mp4Writer, LargeFileForms) {
    struct Case {
        const char* name;
        int64_t mdatSize; // header included
        bool largeMdat;
    } cases[] = {{"exactly 2 GiB", 0x80000000LL, false}, {"one byte more", 0x80000001LL, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMp4Writer writer;
        ASSERT_TRUE(writer.Open(path));
        FileWriterStreamVideo* video = addVideo(writer);
        writeFrames(writer, video, 1, {3000}, 1);
        // The skipped gap is what remains of the wanted size after the 8-byte header and the two
        // one-byte frames, one on either side of it.
        ASSERT_TRUE(writer.Skip(c.mdatSize - 8 - 2));
        FileWriterFrameHeader header;
        header.size = 1;
        header.time = 3000;
        ASSERT_TRUE(writer.WriteFrame(0, &header, "y", 1));
        CaptureStdout();
        ASSERT_TRUE(writer.Close());
        const std::string log = GetCapturedStdout();
        EXPECT_EQ(log.find("Write 64bit 'mdat' atom") != std::string::npos, c.largeMdat);
        Mp4BoxReader file(path);
        std::vector<Mp4BoxReader::Box> top = file.topLevel();
        ASSERT_EQ(top.size(), 4u);
        // A 64-bit size needs a 16-byte header instead of 8. The extra 8 bytes are taken from the
        // free box, which shrinks from 16 to 8, so mdat starts at 40 instead of 48 and its size
        // grows by 8, while the payload still begins at 56.
        if (c.largeMdat) {
            EXPECT_EQ(top[1].size, 8);
            EXPECT_EQ(top[2].offset, 40);
            EXPECT_EQ(top[2].header, 16);
            EXPECT_EQ(top[2].size, c.mdatSize + 8);
        } else {
            EXPECT_EQ(top[2].offset, 48);
            EXPECT_EQ(top[2].header, 8);
            EXPECT_EQ(top[2].size, c.mdatSize);
        }
        EXPECT_EQ(top[3].type, "moov");
        // The media data did not move.
        const int64_t stco = file.find("moov/trak/mdia/minf/stbl/stco").payload();
        EXPECT_EQ(file.u32(stco + 8), 56u);
    }

    TestMp4Writer writer;
    ASSERT_TRUE(writer.Open(path));
    FileWriterStreamVideo* video = addVideo(writer);
    FileWriterStreamAudio* audio = addAudio(writer);
    // Audio goes in before the gap, so its offsets fit in 32 bits while the video track has one
    // frame on each side. The offset form is therefore shown to be chosen per track, not per file.
    writeFrames(writer, audio, 5, {1024});
    writeFrames(writer, video, 1, {3000});
    ASSERT_TRUE(writer.Skip(k4GiB));
    FileWriterFrameHeader header;
    header.size = 4;
    header.time = 3000;
    // Read just before the write, this is the offset of the late frame: 56 + 5 * 4 + 4 + 4 GiB,
    // which is 80 bytes past the 4 GiB mark.
    const int64_t far = writer.FilePos();
    ASSERT_TRUE(writer.WriteFrame(video->StreamNumber(), &header, "late", 4));
    ASSERT_TRUE(writer.Close());
    Mp4BoxReader file(path);
    EXPECT_TRUE(file.find("moov/trak#0/mdia/minf/stbl/stco").type.empty());
    const int64_t co64 = file.find("moov/trak#0/mdia/minf/stbl/co64").payload();
    EXPECT_EQ(file.u32(co64 + 4), 2u);
    // co64 entries are 8 bytes wide, so the second one lies at 8 + 8 = 16.
    EXPECT_EQ(int64_t(file.u64(co64 + 16)), far);
    EXPECT_FALSE(file.find("moov/trak#1/mdia/minf/stbl/stco").type.empty()) << "audio stays below 4 GiB";
    EXPECT_EQ(file.bytes(far, 4), (std::vector<uint8_t>{'l', 'a', 't', 'e'}));
}

// A writer that goes while its file is open still finishes it, and so does a second Open.
TEST_F(Mp4Writer, UnclosedFilesAreFinished) {
    const std::string second = folder.file("second.mp4");
    {
        auto writer = std::make_unique<FileWriterMp4>();
        ASSERT_TRUE(writer->Open(path));
        writeFrames(*writer, addVideo(*writer), 10, {3000});
        // Opening the second path has to finish the first file, whose stream does not serve the
        // new recording; another is added below. The second file is finished when the unique_ptr
        // goes out of scope.
        ASSERT_TRUE(writer->Open(second));
        writeFrames(*writer, addVideo(*writer), 5, {3000});
    }
    for (const auto& [name, frames] : {std::pair{path, 10u}, std::pair{second, 5u}}) {
        SCOPED_TRACE(name);
        Mp4BoxReader file(name);
        std::vector<Mp4BoxReader::Box> top = file.topLevel();
        ASSERT_EQ(top.size(), 4u);
        EXPECT_EQ(top[3].type, "moov");
        // The differing frame counts, 10 and 5, show that no frames of one recording leaked into
        // the index of the other.
        EXPECT_EQ(file.u32(file.find("moov/trak/mdia/minf/stbl/stsz").payload() + 8), frames);
    }
    EXPECT_EQ(folder.countEndingWith(".hdr_tmp"), 0);
}

} // namespace
