#pragma once

#include "Control/Thread.h"
#include "recording/ChunkPass.h"
#include "recording/RecordingPlaylists.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

// The conversion worker of one recorder ("recording: convert"). The recorder's thread only queues:
// each closed chunk is turned into its MPEG-TS segment by the converter program and, when that
// succeeded, listed; a chunk that failed is never converted, and the next listed segment starts a
// discontinuity. Jobs run in the order queued. The stop queues the last chunk and waits, bounded,
// for the queue before it returns, so the archive list is closed after every segment.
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
    // Converts the closed chunk and lists its segment.
    void QueueChunk(ChunkPass pass);
    // A chunk that could not be recorded: nothing is converted, the next entry is marked.
    void QueueFailedChunk();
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
    enum class JobKind { Begin, Chunk, FailedChunk, Last, Recovered };
    struct Job {
        JobKind kind = JobKind::Chunk;
        ChunkPass pass;
    };

    void Queue(Job job);
    static int Loop(void* self);
    void Run(const Job& job);
    // Runs the converter on the pass's chunk; true when it exited 0 with the segment in place.
    bool Convert(const ChunkPass& pass);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_quit = false;
    Thread m_thread;

    // Worker thread only.
    RecordingPlaylists m_playlists;
    bool m_failureLogged = false;
    int m_listed = 0; // copy of the playlists' count, under m_lock
};
