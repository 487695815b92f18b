#pragma once

#include "Control/Thread.h"
#include "recording/ChunkPass.h"
#include "recording/RecordingPlaylists.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// The conversion worker of one recorder ("recording: convert"). The recorder's thread only queues:
// each closed chunk is turned into its MPEG-TS segment by the converter program and listed, in the
// order the chunks were recorded. A chunk whose segment could not be written (the converter's
// status 1: a full disk) is kept in its place and tried again with each later chunk; the chunks
// after it wait behind it. Once a later chunk converts while it still fails, there is room and the
// chunk itself is at fault: it is left out (logged) and the ones behind it are listed. A chunk the
// converter fails on for any other reason is left out at once, never tried again, so the chunks
// behind it do not wait for it and it never enters the lists late. A chunk kept with its frame index for lack of
// room holds its place the same way until the recorder finishes it. The stop tries every waiting
// chunk once more, lists those that convert, closes the lists, and the recorder waits, bounded, for
// all of it.
//
// The converter is "mp4_merge" in the application's own folder (never the working folder), run
// without a shell; a converter that cannot be started is logged once per broadcast, and every
// chunk left unlisted is named in the log.
class ChunkConverter {
public:
    ChunkConverter();
    // Runs the jobs still queued, then ends the worker.
    ~ChunkConverter();
    ChunkConverter(const ChunkConverter&) = delete;
    ChunkConverter& operator=(const ChunkConverter&) = delete;

    // The converter program; tests point it elsewhere. Empty: the default.
    static void SetProgram(const std::string& path);
    static std::string Program();

    // A new broadcast: the lists start afresh (after the jobs still queued).
    void Begin();
    // Converts the closed chunk and lists its segment; for a chunk queued with QueueHeld, in its place.
    void QueueChunk(ChunkPass pass);
    // A chunk that is not finished yet (its frame index is kept): later chunks are listed after it.
    void QueueHeld(ChunkPass pass);
    // The stop: converts the last chunk when `pass` names one, then closes the archive list.
    void QueueLast(ChunkPass pass);
    // A broadcast that ended without its stop: takes up the lists it left, converts and lists its
    // last chunk when `pass` names one, then closes the archive list.
    void QueueRecovered(ChunkPass pass);
    // Waits until every queued job ran; false (logged) when `limit` passed first.
    bool WaitIdle(std::chrono::milliseconds limit);

    // Segments listed in this broadcast; read after WaitIdle.
    int listedCount();

private:
    enum class JobKind { Begin, Chunk, Held, Last, Recovered };
    struct Job {
        JobKind kind = JobKind::Chunk;
        ChunkPass pass;
    };
    enum class Outcome { Untried, Converted, NoRoom, Failed };
    // A chunk waiting for its turn in the lists.
    struct Waiting {
        ChunkPass pass;
        bool finished = false; // its MP4 file is whole
        Outcome outcome = Outcome::Untried;
    };

    void Queue(Job job);
    static int Loop(void* self);
    void Run(const Job& job);
    // Runs the converter on the pass's chunk: Converted when it exited 0 with the segment in place,
    // NoRoom when it could not write the segment, else Failed.
    Outcome Convert(const ChunkPass& pass);
    // Converts a finished chunk not converted yet; one that failed for its own reason stays Failed.
    Outcome Convert(Waiting& waiting);
    // Lists the waiting chunks that can be listed, in order. `final` (the stop): each is tried
    // once more and left out when it fails; the stop's own chunk, when listed, closes the lists.
    void Drain(bool final);
    void LeaveOut(const Waiting& waiting);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_quit = false;
    Thread m_thread;

    // Worker thread only.
    RecordingPlaylists m_playlists;
    std::deque<Waiting> m_waiting;
    std::vector<std::string> m_leftOut; // chunks given up in this broadcast, never listed later
    bool m_failureLogged = false;
    int m_listed = 0; // copy of the playlists' count, under m_lock
};
