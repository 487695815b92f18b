#pragma once

#include "recording/ChunkPass.h"

#include <array>
#include <string>

// The HLS lists, F4M manifests and HTML pages of one chunked recording with conversion. A segment
// enters the lists only once its conversion succeeded; a chunk that could not be recorded or
// converted is left out, and the entry after it is marked as a discontinuity. The live list holds
// the six newest segments and numbers its media sequence by the oldest of them; the archive list
// holds every segment of the broadcast and is closed at the stop.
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
    // Lists the converted segment of `pass`; `last` for the stop's pass (the archive list is closed
    // and the manifests stay as they were).
    void AddSegment(const ChunkPass& pass, bool last);
    // The chunk was not listed; the next entry starts a discontinuity.
    void NoteFailedChunk() { m_discontinuityPending = true; }
    // The stop found no segment to add: closes the archive list when one was written.
    void Finish(const ChunkPass& pass);

    int listedCount() const { return m_listed; }

    // Whole seconds a chunk of `keyFramesEvery` frames at `fps` lasts in the lists, at least 1.
    static int TargetDuration(unsigned keyFramesEvery, double fps);
    static std::string SegmentUrl(const ChunkPass& pass);
    static std::string Entry(int targetDuration, const std::string& url, bool discontinuity);
    static std::string ListHeader(int targetDuration, int mediaSequence);
    std::string LiveList(int targetDuration) const;
    std::string ArchiveList(int targetDuration, bool ended) const;
    // The manifests' URL prefix: the ts URL, with the user folder for multi-quality broadcasts.
    static std::string ManifestPrefix(const ChunkPass& pass);
    static std::string SingleManifest(const ChunkPass& pass, int targetDuration);
    static std::string MultiManifest(const ChunkPass& pass, int targetDuration);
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
    // The target duration of the lists: that of lists taken up from disk, else the pass's own.
    int Target(const ChunkPass& pass) const;
    void Push(const std::string& entry, bool discontinuity);

    std::array<LiveEntry, kLiveEntries> m_live{}; // slot 0 the newest
    std::string m_archive;
    int m_listed = 0;
    int m_droppedDiscontinuities = 0; // discontinuities that fell out of the live window
    bool m_firstPassDone = false;
    bool m_discontinuityPending = false;
    int m_resumedTarget = 0;
};
