/*
 * Turns each converted chunk into list entries and rewrites the lists, manifests and pages that
 * name it. AddSegment drives the work: it writes the pages on the first pass, builds an entry from
 * the pass, and hands it to Push, which files it in both the live window and the archive text. The
 * list builders then render that state as whole files, so nothing is ever appended on disk. Resume
 * rebuilds the same state by replaying archive.m3u8 through Push, and Finish closes the lists when
 * the stop brings no segment. The object's own state has no lock; the mutex here covers only what
 * recorders share.
 */
#include "recording/RecordingPlaylists.h"

#include "Control/DebugLog.h"
#include "recording/RecordingPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace {

// The files of a base folder are shared by every recorder of a multi-quality broadcast.
std::mutex& baseFolderLock() {
    // Created on first use, which the language makes thread-safe. The mutex is not recursive, so a
    // function holding it must not call another that takes it.
    static std::mutex lock;
    return lock;
}

const char kManifestNamespace[] = "http://ns.adobe.com/f4m/1.0";
const char kAudioCodec[] = "mp4a.40.2"; // the encoder's AAC is always the low-complexity profile
// A chunk that starts further than this from where the one listed before it ended follows a gap.
constexpr double kTimeJumpMs = 8.0;

// Returns an unfinished document: the callers append their media elements and the closing manifest
// tag.
std::string manifestHead(double seconds) {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n") + " <manifest xmlns=\"" +
           kManifestNamespace + "\">\n" + " <id>Test</id>\n" + " <duration>" +
           RecordingPlaylists::SecondsText(seconds) + "</duration>\n" + " <mimeType>video/mp4</mimeType>\n" +
           " <streamType>recorded</streamType>\n" + " <deliveryType>streaming</deliveryType>\n";
}

std::string bitrateText(double kbits) {
    char text[32];
    // %g drops trailing zeros, so 2628.0 becomes "2628" and 2628.5 stays "2628.5".
    std::snprintf(text, sizeof text, "%g", kbits);
    return text;
}

bool write(const std::string& path, const std::string& text) {
    return RecordingPaths::WriteFileReplacing(path, text);
}

// What this process last wrote to each variant list, under the base folder's lock: the recorders
// of one broadcast share the lists, so what one wrote the others need not write again.
std::map<std::string, std::string>& variantListsWritten() {
    // Keyed by the full path of the list, so broadcasts in different base folders do not mix. It
    // lives as long as the process and is not cleared by Reset.
    static std::map<std::string, std::string> written;
    return written;
}

} // namespace

void RecordingPlaylists::Reset() {
    *this = RecordingPlaylists();
}

int RecordingPlaylists::TargetDuration(unsigned keyFramesEvery, double fps) {
    // Written as a negation so that a NaN rate ends up here too. From 0.5 on, the rounded rate
    // below is at least 1, which keeps the modulo from dividing by zero.
    if (!(fps >= 0.5)) {
        DebugLog("RecordingPlaylists: frame rate %.3f is below 0.5, target duration 1", fps);
        return 1;
    }
    // The rounded rate decides only whether to round up. 60 frames at 25 fps give 2.4, cut to 2,
    // and the remainder 10 makes it 3. 60 frames at 29.97 fps give 2.002, cut to 2, and 60 % 30 is
    // 0, so the target stays 2 instead of growing to 3 for two milliseconds.
    const auto whole = static_cast<unsigned>(fps + 0.5);
    int target = int(double(keyFramesEvery) / fps);
    if (keyFramesEvery % whole != 0)
        ++target;
    // A chunk plan of 0 frames gives 0 above, and zero is also how m_target says "not set yet", so
    // the result must not fall below 1.
    return std::max(target, 1);
}

double RecordingPlaylists::ChunkSeconds(const ChunkPass& pass) {
    // The measured length wins; the planned one stands in only when the pass carries no duration.
    if (pass.durationMs > 0)
        return pass.durationMs / 1000.0;
    return TargetDuration(pass.keyFramesEvery, pass.fps);
}

std::string RecordingPlaylists::SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::max(seconds, 0.0));
    return text;
}

std::string RecordingPlaylists::SegmentUrl(const ChunkPass& pass) {
    // Without a web address, a list names its segments from its own folder.
    if (pass.tsUrl.empty())
        return "ts/" + pass.chunkName + ".ts";
    // The three forms below follow the folder depth: user folder and stream, stream alone, or
    // neither. The address is joined without a slash, so tsUrl has to end with one.
    const std::string segment = "/ts/" + pass.chunkName + ".ts";
    if (pass.multiQuality)
        return pass.tsUrl + pass.userFolder + "/" + pass.streamName + segment;
    if (!pass.streamName.empty())
        return pass.tsUrl + pass.streamName + segment;
    return pass.tsUrl + "ts/" + pass.chunkName + ".ts";
}

std::string RecordingPlaylists::Entry(double seconds, const std::string& url, bool discontinuity) {
    // The tag belongs to the entry's own text, so it moves through the live window and into the
    // archive together with its segment.
    std::string entry = discontinuity ? "#EXT-X-DISCONTINUITY\n" : "";
    return entry + "#EXTINF:" + SecondsText(seconds) + ", \n" + url + "\n";
}

std::string RecordingPlaylists::ListHeader(int targetDuration, int mediaSequence) {
    // Entries carry decimal durations, which need version 3.
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-ALLOW-CACHE:NO\n#EXT-X-TARGETDURATION:" +
           std::to_string(targetDuration) + "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(mediaSequence) + "\n";
}

std::string RecordingPlaylists::LiveList(int targetDuration, bool ended) const {
    // Slots run from newest to oldest, so the last filled one seen gives the oldest number. After
    // 8 segments the window holds 3 to 8 and the media sequence is 3; with no segment it is 1.
    int oldest = 0;
    for (const LiveEntry& entry : m_live)
        if (!entry.text.empty())
            oldest = entry.number;
    std::string list = ListHeader(targetDuration, std::max(oldest, 1));
    // A discontinuity tag disappears with the entry that leaves the window. This count lets
    // players keep numbering the remaining ones consistently.
    if (m_droppedDiscontinuities > 0)
        list += "#EXT-X-DISCONTINUITY-SEQUENCE:" + std::to_string(m_droppedDiscontinuities) + "\n";
    // Counts down from the last slot to 0, since a list names its oldest segment first. The
    // decrement sits in the test because size_t cannot go below zero. Unfilled slots add empty
    // text.
    for (size_t slot = kLiveEntries; slot-- > 0;)
        list += m_live[slot].text;
    // A finished broadcast says so, or players reload its list for ever.
    return ended ? list + "#EXT-X-ENDLIST\n" : list;
}

std::string RecordingPlaylists::ArchiveList(int targetDuration, bool ended) const {
    // Nothing ever leaves the archive, so its media sequence is always 1 and it needs no
    // discontinuity count.
    return ListHeader(targetDuration, 1) + m_archive + (ended ? "#EXT-X-ENDLIST\n" : "");
}

// Expects raw text: an "&amp;" passed in would come out as "&amp;amp;". Callers therefore escape
// each value once, when it is put into the markup.
std::string RecordingPlaylists::XmlEscaped(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string RecordingPlaylists::ManifestPrefix(const ChunkPass& pass) {
    if (pass.tsUrl.empty())
        return {};
    return pass.multiQuality ? pass.tsUrl + pass.userFolder + "/" : pass.tsUrl;
}

std::string RecordingPlaylists::SingleManifest(const ChunkPass& pass, double seconds) {
    // Without a web address there is no base URL: the chunk is named from the manifest's folder.
    const std::string media =
        pass.tsUrl.empty() ? "mp4/" + XmlEscaped(pass.chunkName)
                           : "/" + XmlEscaped(pass.chunkName);
    std::string manifest = manifestHead(seconds);
    // With an address, the folder part goes into baseURL and the media name starts with a slash,
    // so the two join to ".../mp4/<chunk>.mp4".
    if (!pass.tsUrl.empty())
        manifest += " <baseURL>" + XmlEscaped(ManifestPrefix(pass) + pass.streamName) + "/mp4</baseURL>\n";
    return manifest + " <media url=\"" + media + ".mp4\" bitrate=\"" +
           bitrateText(pass.audioBitrate + pass.videoBitrate) + "\" width=\"" + std::to_string(pass.width) +
           "\" height=\"" + std::to_string(pass.height) + "\" />\n" + " </manifest>";
}

std::string RecordingPlaylists::MultiManifest(const ChunkPass& pass, double seconds) {
    const std::string prefix = ManifestPrefix(pass);
    std::string manifest = manifestHead(seconds);
    // One element per profile, each with that profile's own chunk name. The duration in the head
    // comes from the caller's chunk and stands for all of them.
    for (const ChunkPassProfile& profile : pass.profiles)
        manifest += " <media url=\"" + XmlEscaped(prefix + profile.streamName + "/mp4/" + profile.chunkName) +
                    ".mp4\" bitrate=\"" + std::to_string(profile.videoBitrate + profile.audioBitrate) +
                    "\" width=\"" + std::to_string(profile.width) + "\" height=\"" +
                    std::to_string(profile.height) + "\" />\n";
    return manifest + " </manifest>";
}

std::string RecordingPlaylists::VariantList(const ChunkPass& pass, const std::string& listName) {
    // The variant lists lie in the base folder beside the stream folders.
    const std::string profileFolder = pass.tsUrl.empty() ? std::string() : pass.tsUrl + pass.userFolder + "/";
    std::string list = "#EXTM3U\n#EXT-X-VERSION:3\n";
    for (const ChunkPassProfile& profile : pass.profiles) {
        // A player picks a variant by its label: a stream not known yet is named by none at all.
        const std::string codecs = profile.codecs.empty()
                                       ? std::string()
                                       : ",CODECS=\"" + profile.codecs + ", " + kAudioCodec + "\"";
        // BANDWIDTH is in bits per second while the profile rates are in kilobits: 2500 + 128
        // becomes 2628000. The sum is widened before the multiplication so that high rates do not
        // overflow an int.
        list += "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=" +
                std::to_string((long long)(profile.videoBitrate + profile.audioBitrate) * 1000) + codecs +
                ",RESOLUTION=" + std::to_string(profile.width) + "x" + std::to_string(profile.height) + "\n" +
                profileFolder + profile.streamName + "/" + listName + "\n";
    }
    return list;
}

std::string RecordingPlaylists::PageText(Page page) {
    // Stream and base pages name the same file, but each from its own folder: beside a stream page
    // lies a media list, beside a base page a variant list.
    const bool live = page == Page::StreamLive || page == Page::BaseLive;
    std::string text =
        std::string("<!DOCTYPE html>\n<html>\n <head>\n  <title>Video TS test</title>\n </head>\n") +
        " <body>\n  <video id=\"movie\" autoplay=\"true\" preload controls> <source src=\"" +
        (live ? "live.m3u8" : "archive.m3u8") + "\" /> NO HTML5 </video>";
    switch (page) {
    case Page::StreamLive:
        return text + " </body>\n</html>";
    case Page::StreamArchive:
        return text + "  </body>\n</html>";
    case Page::BaseLive:
    case Page::BaseArchive:
        return text + "\n </body>\n</html>";
    }
    return text;
}

void RecordingPlaylists::WriteFirstPassFiles(const ChunkPass& pass) {
    write(pass.streamFolder + "/viewer.html", PageText(Page::StreamLive));
    write(pass.streamFolder + "/archive.html", PageText(Page::StreamArchive));
    if (!pass.multiQuality || !pass.writeBaseFiles)
        return;
    {
        // The inner scope releases the lock before WriteVariantLists takes it again; holding it
        // across that call would lock the same mutex twice in one thread.
        std::lock_guard<std::mutex> lock(baseFolderLock());
        write(pass.baseFolder + "/viewer.html", PageText(Page::BaseLive));
        write(pass.baseFolder + "/archive.html", PageText(Page::BaseArchive));
    }
    WriteVariantLists(pass);
}

void RecordingPlaylists::WriteVariantLists(const ChunkPass& pass) {
    std::lock_guard<std::mutex> lock(baseFolderLock());
    for (const char* name : {"live.m3u8", "archive.m3u8"}) {
        const std::string path = pass.baseFolder + "/" + name;
        const std::string text = VariantList(pass, name);
        // A path not seen before yields an empty string, which differs from any variant list, so
        // the first call writes. The text is remembered only after a successful write, so a failed
        // one is tried again with the next segment.
        std::string& written = variantListsWritten()[path];
        if (written != text && write(path, text))
            written = text;
    }
}

void RecordingPlaylists::AddSegment(const ChunkPass& pass, bool last) {
    if (!m_firstPassDone)
        WriteFirstPassFiles(pass);
    else if (pass.multiQuality && pass.writeBaseFiles)
        WriteVariantLists(pass);
    const double seconds = ChunkSeconds(pass);
    if (pass.durationMs > 0) {
        // Compares this chunk's start with the end of the one listed before. After an end at 4000
        // ms, a start at 4005 is within the tolerance, while 4033 marks a gap. While m_endMs is
        // negative, as after Reset or Resume, there is nothing to compare with.
        if (m_endMs >= 0 && std::fabs(pass.firstFrameMs - m_endMs) > kTimeJumpMs)
            m_discontinuityPending = true;
        m_endMs = pass.firstFrameMs + pass.durationMs;
    }
    // The target is set once, when the lists are first written: a live list never changes it.
    if (m_target == 0)
        m_target = TargetDuration(pass.keyFramesEvery, pass.fps);
    // With a target of 2, an entry of 2.4 s counts as 2 and fits, while 2.6 s counts as 3 and is
    // logged. It is listed all the same.
    if (EntrySeconds(seconds) > m_target)
        DebugLog("RecordingPlaylists: %s lasts %s s, longer than the lists' target duration of %d s",
                 pass.chunkName, SecondsText(seconds), m_target);
    // The flag goes in twice: into the text for players, and beside it so that Push can count the
    // tag when the entry drops out. It is cleared afterwards so that it marks one entry only.
    Push(Entry(seconds, SegmentUrl(pass), m_discontinuityPending), m_discontinuityPending);
    m_discontinuityPending = false;

    write(pass.streamFolder + "/live.m3u8", LiveList(m_target, last));
    write(pass.streamFolder + "/archive.m3u8", ArchiveList(m_target, last));
    m_firstPassDone = true;
    if (last)
        return;
    write(pass.streamFolder + "/live.f4m", SingleManifest(pass, seconds));
    if (!pass.multiQuality)
        return;
    std::lock_guard<std::mutex> lock(baseFolderLock());
    write(pass.baseFolder + "/live.f4m", MultiManifest(pass, seconds));
}

void RecordingPlaylists::Push(const std::string& entry, bool discontinuity) {
    // Must be read before the shift, which overwrites the last slot.
    if (m_live[kLiveEntries - 1].discontinuity)
        ++m_droppedDiscontinuities;
    for (size_t slot = kLiveEntries - 1; slot > 0; --slot)
        m_live[slot] = m_live[slot - 1];
    // The number grows with every segment and is never reused, which the media sequence relies on.
    m_live[0] = LiveEntry{entry, ++m_listed, discontinuity};
    m_archive += entry;
}

void RecordingPlaylists::Resume(const ChunkPass& pass) {
    Reset();
    std::ifstream in(pass.streamFolder + "/archive.m3u8");
    if (!in)
        return;
    // The pages and lists count as written, so the next AddSegment skips the first-pass files and
    // Finish may close the lists.
    m_firstPassDone = true;
    // The archive list holds every segment listed so far; the live list is its newest ones.
    std::string entry;
    bool discontinuity = false;
    const std::string targetTag = "#EXT-X-TARGETDURATION:";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(targetTag, 0) == 0) {
            // Unreadable digits give 0, which leaves the target to the next AddSegment or Finish.
            m_target = std::max(0, std::atoi(line.c_str() + targetTag.size()));
        } else if (line == "#EXT-X-DISCONTINUITY") {
            discontinuity = true;
            entry += line + "\n";
        } else if (line.rfind("#EXTINF:", 0) == 0) {
            // The line is kept as read, including the blank after its comma, so the rebuilt
            // archive matches the old text.
            entry += line + "\n";
        } else if (!line.empty() && line[0] != '#' && !entry.empty()) {
            // A URL line completes the entry. Header tags and an end tag match no branch and are
            // dropped, which reopens a closed list; an #EXTINF line whose URL never came is not
            // listed.
            Push(entry + line + "\n", discontinuity);
            entry.clear();
            discontinuity = false;
        }
    }
}

void RecordingPlaylists::Finish(const ChunkPass& pass) {
    // Without this, a stop before the first segment would create lists that name nothing.
    if (!m_firstPassDone)
        return;
    const int target = m_target > 0 ? m_target : TargetDuration(pass.keyFramesEvery, pass.fps);
    write(pass.streamFolder + "/live.m3u8", LiveList(target, true));
    write(pass.streamFolder + "/archive.m3u8", ArchiveList(target, true));
}

long RecordingPlaylists::EntrySeconds(double seconds) {
    // As the list writes it (three decimals), rounded to the nearest whole second.
    return std::lround(std::atof(SecondsText(seconds).c_str()));
}
