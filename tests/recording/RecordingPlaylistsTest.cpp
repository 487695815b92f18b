#include "recording/RecordingPlaylists.h"
#include "recording/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

ChunkPass passFor(const TempFolder& folder, const std::string& chunk) {
    ChunkPass pass;
    pass.streamFolder = folder.path();
    pass.baseFolder = folder.path();
    pass.chunkName = chunk;
    pass.streamName = "s";
    pass.keyFramesEvery = 60;
    pass.fps = 30;
    pass.width = 320;
    pass.height = 240;
    pass.audioBitrate = 128;
    pass.videoBitrate = 700;
    return pass;
}

std::string chunkName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d_s_x", n);
    return name;
}

// Chunk n of a recording whose chunks begin at `firstMs` and last `ms` each.
ChunkPass timedPass(const TempFolder& folder, int n, double firstMs, double ms) {
    ChunkPass pass = passFor(folder, chunkName(n));
    pass.firstFrameMs = firstMs;
    pass.durationMs = ms;
    return pass;
}

std::string entry(const char* seconds, int n, bool discontinuity = false) {
    return std::string(discontinuity ? "#EXT-X-DISCONTINUITY\n" : "") + "#EXTINF:" + seconds + ", \nts/" +
           chunkName(n) + ".ts\n";
}

TEST(RecordingPlaylists, TargetDurationOfAChunk) {
    struct Case {
        const char* name;
        unsigned frames;
        double fps;
        int target;
    } cases[] = {
        {"60 at 30", 60, 30, 2},
        {"50 at 30", 50, 30, 2},
        {"60 at 25", 60, 25, 3},
        {"60 at 29.97", 60, 29.97, 2},
        {"below half a frame", 60, 0.3, 1},
        {"every key frame", 0, 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingPlaylists::TargetDuration(c.frames, c.fps), c.target);
    }
}

TEST(RecordingPlaylists, FirstSegmentWritesListsPagesAndManifest) {
    TempFolder folder;
    RecordingPlaylists lists;
    lists.AddSegment(passFor(folder, "00001_s_x"), false);

    EXPECT_EQ(readText(folder.file("live.m3u8")),
              "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-ALLOW-CACHE:NO\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:1\n"
              "#EXTINF:2.000, \nts/00001_s_x.ts\n");
    EXPECT_EQ(readText(folder.file("archive.m3u8")), readText(folder.file("live.m3u8")));
    EXPECT_EQ(
        readText(folder.file("live.f4m")),
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n <manifest xmlns=\"http://ns.adobe.com/f4m/1.0\">\n"
        " <id>Test</id>\n <duration>2.000</duration>\n <mimeType>video/mp4</mimeType>\n"
        " <streamType>recorded</streamType>\n <deliveryType>streaming</deliveryType>\n"
        " <media url=\"mp4/00001_s_x.mp4\" bitrate=\"828\" width=\"320\" height=\"240\" />\n </manifest>");
    const std::string head =
        "<!DOCTYPE html>\n<html>\n <head>\n  <title>Video TS test</title>\n </head>\n <body>\n"
        "  <video id=\"movie\" autoplay=\"true\" preload controls> <source src=\"";
    EXPECT_EQ(readText(folder.file("viewer.html")),
              head + "live.m3u8\" /> NO HTML5 </video> </body>\n</html>");
    EXPECT_EQ(readText(folder.file("archive.html")),
              head + "archive.m3u8\" /> NO HTML5 </video>  </body>\n</html>");
    EXPECT_EQ(RecordingPlaylists::PageText(RecordingPlaylists::Page::BaseLive),
              head + "live.m3u8\" /> NO HTML5 </video>\n </body>\n</html>");
    EXPECT_EQ(folder.countEndingWith(".tmp"), 0);
}

TEST(RecordingPlaylists, SevenPassesKeepTheNewestSixAndTheStopClosesTheArchive) {
    TempFolder folder;
    RecordingPlaylists lists;
    for (int n = 1; n <= 7; ++n)
        lists.AddSegment(passFor(folder, chunkName(n)), false);
    const std::string manifestBefore = readText(folder.file("live.f4m"));

    std::string window;
    for (int n = 2; n <= 7; ++n)
        window += entry("2.000", n);
    EXPECT_EQ(readText(folder.file("live.m3u8")), RecordingPlaylists::ListHeader(2, 2) + window);

    lists.AddSegment(passFor(folder, chunkName(8)), true);
    const std::string archive = readText(folder.file("archive.m3u8"));
    EXPECT_EQ(archive.substr(0, RecordingPlaylists::ListHeader(2, 1).size()),
              RecordingPlaylists::ListHeader(2, 1));
    EXPECT_NE(archive.find("\nts/" + chunkName(1) + ".ts\n"), std::string::npos);
    const std::string tail = "\nts/" + chunkName(8) + ".ts\n#EXT-X-ENDLIST\n";
    EXPECT_EQ(archive.substr(archive.size() - tail.size()), tail);
    EXPECT_EQ(readText(folder.file("live.f4m")), manifestBefore) << "the stop leaves the manifest alone";
    // A player of the live list learns that the broadcast is over and stops reloading it.
    std::string liveWindow;
    for (int n = 3; n <= 8; ++n)
        liveWindow += entry("2.000", n);
    EXPECT_EQ(readText(folder.file("live.m3u8")),
              RecordingPlaylists::ListHeader(2, 3) + liveWindow + "#EXT-X-ENDLIST\n");
}

// A stop that brings no segment still closes both lists.
TEST(RecordingPlaylists, AStopWithoutASegmentClosesBothLists) {
    TempFolder folder;
    RecordingPlaylists lists;
    lists.Finish(passFor(folder, chunkName(1)));
    EXPECT_FALSE(std::filesystem::exists(folder.file("live.m3u8"))) << "nothing was listed";
    lists.AddSegment(passFor(folder, chunkName(1)), false);
    lists.Finish(passFor(folder, chunkName(2)));
    for (const char* name : {"live.m3u8", "archive.m3u8"})
        EXPECT_EQ(readText(folder.file(name)),
                  RecordingPlaylists::ListHeader(2, 1) + entry("2.000", 1) + "#EXT-X-ENDLIST\n")
            << name;
}

// Chunks of a rendition encoded faster than its level says are shorter than the level's chunk; a
// chunk cut short by a failure shorter still. Each entry says its own length.
TEST(RecordingPlaylists, EntriesLastAsLongAsTheirChunks) {
    TempFolder folder;
    RecordingPlaylists lists;
    const struct {
        double firstMs, ms;
    } chunks[] = {{0, 1000}, {1000, 1000.4}, {2000.4, 2400}, {4400.4, 233.3}};
    for (int n = 1; n <= 4; ++n)
        lists.AddSegment(timedPass(folder, n, chunks[n - 1].firstMs, chunks[n - 1].ms), n == 4);
    EXPECT_EQ(readText(folder.file("archive.m3u8")),
              RecordingPlaylists::ListHeader(2, 1) + entry("1.000", 1) + entry("1.000", 2) +
                  entry("2.400", 3) + entry("0.233", 4) + "#EXT-X-ENDLIST\n");
}

// A live list's target duration never changes: it comes from the chunk plan when the lists are
// first written. An entry fits it when its length rounded to the nearest second does; one that
// does not is logged, and the target stays.
TEST(RecordingPlaylists, TheTargetComesFromTheChunkPlanAndNeverChanges) {
    TempFolder folder;
    RecordingPlaylists lists;
    const double lengths[] = {2000.7, 2499, 2600, 1000};
    testing::internal::CaptureStdout();
    double first = 0;
    for (int n = 1; n <= 4; ++n) {
        lists.AddSegment(timedPass(folder, n, first, lengths[n - 1]), false);
        first += lengths[n - 1];
        const std::string live = readText(folder.file("live.m3u8"));
        EXPECT_EQ(live.substr(0, RecordingPlaylists::ListHeader(2, 1).size()), RecordingPlaylists::ListHeader(2, 1))
            << live;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(chunkName(3) + " lasts 2.600 s, longer than the lists' target duration of 2 s"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(chunkName(2) + " lasts"), std::string::npos) << "2.499 s rounds to 2: " << log;
    EXPECT_EQ(log.find(chunkName(1) + " lasts"), std::string::npos) << "2.001 s rounds to 2: " << log;

    // A chunk plan that never fills a whole second still has a target of one.
    TempFolder fast;
    RecordingPlaylists fastLists;
    ChunkPass pass = timedPass(fast, 1, 0, 400);
    pass.keyFramesEvery = 10;
    fastLists.AddSegment(pass, true);
    EXPECT_EQ(readText(fast.file("archive.m3u8")),
              RecordingPlaylists::ListHeader(1, 1) + entry("0.400", 1) + "#EXT-X-ENDLIST\n");
}

// Where time jumps between two listed chunks (one left out between them, or one that ended early),
// the later entry starts a discontinuity; chunks that join do not.
TEST(RecordingPlaylists, AGapInTimeStartsADiscontinuity) {
    TempFolder folder;
    RecordingPlaylists lists;
    lists.AddSegment(timedPass(folder, 1, 0, 2000), false);
    lists.AddSegment(timedPass(folder, 2, 2000, 2000), false);
    lists.AddSegment(timedPass(folder, 4, 6000, 700), false); // chunk 3 is missing, 4 ended early
    lists.AddSegment(timedPass(folder, 5, 8000, 2000), false);
    EXPECT_EQ(readText(folder.file("live.m3u8")), RecordingPlaylists::ListHeader(2, 1) + entry("2.000", 1) +
                                                      entry("2.000", 2) + entry("0.700", 4, true) +
                                                      entry("2.000", 5, true));

    // Once the tagged entries leave the live window, the list counts them.
    for (int n = 6; n <= 11; ++n)
        lists.AddSegment(timedPass(folder, n, 2000.0 * (n - 1), 2000), false);
    const std::string live = readText(folder.file("live.m3u8"));
    EXPECT_NE(live.find("#EXT-X-MEDIA-SEQUENCE:5\n#EXT-X-DISCONTINUITY-SEQUENCE:2\n"), std::string::npos)
        << live;
    EXPECT_EQ(live.find("#EXT-X-DISCONTINUITY\n"), std::string::npos);
}

// Without a web address every list names its files from its own folder, so the recording folder
// plays from any static web server; with one, the address leads every name.
TEST(RecordingPlaylists, UrlsAreRelativeToTheirListWithoutAWebAddress) {
    TempFolder folder;
    struct Case {
        const char* tsUrl;
        bool multiQuality;
        const char* stream;
        const char* segment;
        const char* variant;
        const char* chunkInBase;
    } cases[] = {
        {"", false, "s", "ts/c.ts", "s/live.m3u8", "s/mp4/c.mp4"},
        {"", true, "s", "ts/c.ts", "s/live.m3u8", "s/mp4/c.mp4"},
        {"http://h/", false, "s", "http://h/s/ts/c.ts", "http://h/u/s/live.m3u8", "http://h/s/mp4/c.mp4"},
        {"http://h/", true, "s", "http://h/u/s/ts/c.ts", "http://h/u/s/live.m3u8", "http://h/u/s/mp4/c.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tsUrl) + (c.multiQuality ? " multi " : " single ") + c.stream);
        ChunkPass pass = passFor(folder, "c");
        pass.tsUrl = c.tsUrl;
        pass.multiQuality = c.multiQuality;
        pass.userFolder = "u";
        pass.streamName = c.stream;
        pass.profiles = {{c.stream, "c", 320, 240, 700, 128, ""}};
        EXPECT_EQ(RecordingPlaylists::SegmentUrl(pass), c.segment);
        const std::string variants = RecordingPlaylists::VariantList(pass, "live.m3u8");
        EXPECT_EQ(variants.substr(variants.rfind(",RESOLUTION=320x240\n") + 20), std::string(c.variant) + "\n");
        EXPECT_NE(RecordingPlaylists::MultiManifest(pass, 2).find(std::string("url=\"") + c.chunkInBase + "\""),
                  std::string::npos);
        const std::string single = RecordingPlaylists::SingleManifest(pass, 2);
        if (*c.tsUrl)
            EXPECT_NE(single.find(" <media url=\"/c.mp4\""), std::string::npos) << single;
        else
            EXPECT_NE(single.find(" <media url=\"mp4/c.mp4\""), std::string::npos) << single;
        EXPECT_EQ(single.find("<baseURL>") == std::string::npos, !*c.tsUrl) << single;
        // A recording without a stream name keeps its segments in the folder's own "ts" folder.
        pass.streamName.clear();
        pass.multiQuality = false;
        EXPECT_EQ(RecordingPlaylists::SegmentUrl(pass), std::string(c.tsUrl) + "ts/c.ts");
    }
}

TEST(RecordingPlaylists, MultiQualityBaseFilesNameEveryProfile) {
    TempFolder folder;
    ChunkPass pass = passFor(folder, "c1");
    pass.multiQuality = true;
    pass.userFolder = "u";
    pass.tsUrl = "http://h/";
    pass.profiles = {{"s-hd", "c1", 1920, 1080, 4500, 160, "avc1.640033"},
                     {"s-mob", "m&1", 424, 240, 250, 32, ""}};
    pass.streamName = "s-hd";
    pass.streamFolder = folder.file("s-hd");
    std::filesystem::create_directories(pass.streamFolder);
    RecordingPlaylists lists;
    lists.AddSegment(pass, false);
    EXPECT_EQ(readText(folder.file("live.m3u8")), RecordingPlaylists::VariantList(pass, "live.m3u8"));
    EXPECT_EQ(readText(folder.file("archive.m3u8")), RecordingPlaylists::VariantList(pass, "archive.m3u8"));
    EXPECT_EQ(readText(folder.file("live.f4m")), RecordingPlaylists::MultiManifest(pass, 2));
    EXPECT_NE(readText(folder.file("s-hd/live.m3u8")).find("http://h/u/s-hd/ts/c1.ts"), std::string::npos);
    // Each variant is labelled with its own stream; one not known yet has no label.
    EXPECT_EQ(RecordingPlaylists::VariantList(pass, "live.m3u8"),
              "#EXTM3U\n#EXT-X-VERSION:3\n"
              "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=4660000,CODECS=\"avc1.640033, "
              "mp4a.40.2\",RESOLUTION=1920x1080\n"
              "http://h/u/s-hd/live.m3u8\n"
              "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=282000,RESOLUTION=424x240\n"
              "http://h/u/s-mob/live.m3u8\n");
    // Once it is known, the next pass names it.
    pass.profiles[1].codecs = "avc1.42C015";
    pass.chunkName = "c2";
    lists.AddSegment(pass, false);
    const std::string variants = readText(folder.file("archive.m3u8"));
    EXPECT_EQ(variants, RecordingPlaylists::VariantList(pass, "archive.m3u8"));
    EXPECT_NE(variants.find("BANDWIDTH=282000,CODECS=\"avc1.42C015, mp4a.40.2\",RESOLUTION"),
              std::string::npos)
        << variants;
    const std::string manifest = RecordingPlaylists::MultiManifest(pass, 2);
    EXPECT_NE(manifest.find(" <media url=\"http://h/u/s-hd/mp4/c1.mp4\" bitrate=\"4660\" width=\"1920\" "
                            "height=\"1080\" />\n"),
              std::string::npos);
    EXPECT_NE(manifest.find("http://h/u/s-mob/mp4/m&amp;1.mp4"), std::string::npos) << "texts are escaped";
    EXPECT_EQ(manifest.substr(manifest.size() - 12), " </manifest>");
}

} // namespace

// Lists taken up from disk after a run ended without its stop come out as those of a run that
// never stopped: the live window, its discontinuity count and the archive all carry on.
TEST(RecordingPlaylists, ResumedListsCarryOnAsIfNeverInterrupted) {
    for (const int before : {0, 3, 8}) {
        SCOPED_TRACE(before);
        TempFolder whole, resumed;
        RecordingPlaylists uninterrupted, first;
        for (int n = 1; n <= before; ++n) {
            if (n == 2) {
                uninterrupted.NoteDiscontinuity();
                first.NoteDiscontinuity();
            }
            uninterrupted.AddSegment(passFor(whole, chunkName(n)), false);
            first.AddSegment(passFor(resumed, chunkName(n)), false);
        }
        uninterrupted.AddSegment(passFor(whole, chunkName(before + 1)), true);
        RecordingPlaylists next;
        next.Resume(passFor(resumed, chunkName(before + 1)));
        next.AddSegment(passFor(resumed, chunkName(before + 1)), true);

        EXPECT_EQ(next.listedCount(), before + 1);
        EXPECT_EQ(readText(resumed.file("archive.m3u8")), readText(whole.file("archive.m3u8")));
        EXPECT_EQ(readText(resumed.file("live.m3u8")), readText(whole.file("live.m3u8")));
        EXPECT_TRUE(std::filesystem::exists(resumed.file("viewer.html")));
    }
}

// Lists an earlier run wrote keep their own target when they are taken up.
TEST(RecordingPlaylists, ResumedListsKeepTheirTarget) {
    TempFolder folder;
    std::ofstream(folder.file("archive.m3u8")) << RecordingPlaylists::ListHeader(5, 1) << entry("4.800", 1);
    RecordingPlaylists lists;
    lists.Resume(passFor(folder, chunkName(2)));
    lists.AddSegment(passFor(folder, chunkName(2)), true);
    EXPECT_EQ(readText(folder.file("archive.m3u8")),
              RecordingPlaylists::ListHeader(5, 1) + entry("4.800", 1) + entry("2.000", 2) + "#EXT-X-ENDLIST\n");
}
