#pragma once

#include "recording/ChunkPass.h"

#include <array>
#include <string>

// The HLS lists, F4M manifests and HTML pages of one chunked recording with conversion. A segment
// enters the lists only once its conversion succeeded; where time jumps between two listed segments
// (a chunk left out, one that ended early) the later entry is marked as a discontinuity. Each entry
// lasts as long as its chunk. The target duration is set when the lists are first written, from the
// chunk plan (or taken from lists resumed from disk), and never changes; an entry fits it when its
// length rounded to the nearest second does, and one that does not is logged. The live list holds the six newest segments and numbers its media sequence by the oldest of them; the
// archive list holds every segment of the broadcast. The stop closes both.
//
// Without a web address ("TsUrlString" empty) every list and manifest names its files from its own
// folder: a stream folder's lists "ts/<chunk>.ts", its manifest "mp4/<chunk>.mp4", the base folder's
// variant lists "<stream>/live.m3u8" and its manifest "<stream>/mp4/<chunk>.mp4", so the recording
// folder plays from any static web server. With one, each name is that address followed by the
// file's place below the recording folder.
//
// Every file is replaced whole through a temporary name. The files of the base folder, which the
// recorders of a multi-quality broadcast share, are written under one process-wide lock.
//
// Used by one thread at a time (the recorder's conversion worker).
class RecordingPlaylists {
public:
    static constexpr size_t kLiveEntries = 6;

    enum class Page { StreamLive, StreamArchive, BaseLive, BaseArchive };

    // Forgets the lists of the previous broadcast.
    void Reset();
    // Takes up the lists that a broadcast which ended without its stop left in the stream folder of
    // `pass`, so the next segment is added after the ones already listed.
    void Resume(const ChunkPass& pass);
    // Lists the converted segment of `pass`; `last` for the stop's pass (both media lists are
    // closed and the manifests stay as they were).
    void AddSegment(const ChunkPass& pass, bool last);
    // The next entry starts a discontinuity.
    void NoteDiscontinuity() { m_discontinuityPending = true; }
    // The stop found no segment to add: closes the media lists when they were written.
    void Finish(const ChunkPass& pass);

    int listedCount() const { return m_listed; }

    // Whole seconds a chunk of `keyFramesEvery` frames at `fps` lasts at most, at least 1: the
    // length of a chunk whose own is not known.
    static int TargetDuration(unsigned keyFramesEvery, double fps);
    // The seconds of the pass's chunk in the lists.
    static double ChunkSeconds(const ChunkPass& pass);
    // Seconds as the lists write them: "1.000", "0.233".
    static std::string SecondsText(double seconds);
    // The whole seconds an entry of `seconds` counts as against the target duration.
    static long EntrySeconds(double seconds);
    static std::string SegmentUrl(const ChunkPass& pass);
    static std::string Entry(double seconds, const std::string& url, bool discontinuity);
    static std::string ListHeader(int targetDuration, int mediaSequence);
    std::string LiveList(int targetDuration, bool ended) const;
    std::string ArchiveList(int targetDuration, bool ended) const;
    // The manifests' URL prefix: the ts URL, with the user folder for multi-quality broadcasts.
    static std::string ManifestPrefix(const ChunkPass& pass);
    static std::string SingleManifest(const ChunkPass& pass, double seconds);
    static std::string MultiManifest(const ChunkPass& pass, double seconds);
    // A profile whose stream is not known yet has no CODECS attribute.
    static std::string VariantList(const ChunkPass& pass, const std::string& listName);
    static std::string PageText(Page page);
    static std::string XmlEscaped(const std::string& text);

private:
    struct LiveEntry {
        std::string text;
        int number = 0;
        bool discontinuity = false;
    };

    void WriteFirstPassFiles(const ChunkPass& pass);
    // Rewrites the variant lists of the base folder when what they say differs from what this
    // process last wrote there (a profile's stream became known); the files are not read back.
    static void WriteVariantLists(const ChunkPass& pass);
    void Push(const std::string& entry, bool discontinuity);

    std::array<LiveEntry, kLiveEntries> m_live{}; // slot 0 the newest
    std::string m_archive;
    int m_listed = 0;
    int m_droppedDiscontinuities = 0; // discontinuities that fell out of the live window
    bool m_firstPassDone = false;
    bool m_discontinuityPending = false;
    int m_target = 0; // the lists' target duration once they are first written or resumed
    double m_endMs = -1; // where the newest listed chunk ends on the broadcast's time line; -1: unknown
};
