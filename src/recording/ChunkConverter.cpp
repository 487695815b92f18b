/*
 * Turns recorded MP4 chunks into MPEG-TS segments by running an external program, and enters them
 * in the playlists in queue order. Callers only append jobs to m_jobs under m_lock; the worker in
 * Loop takes them one at a time and passes them to Run with the lock released. Run keeps chunks in
 * m_waiting, and Drain converts and lists them from the front. m_waiting, m_leftOut and
 * m_playlists are used by the worker alone, while m_listed is a copy made for other threads.
 */
#include "recording/ChunkConverter.h"

#include "Control/DebugLog.h"
#include "recording/RecordingPaths.h"

#include <QCoreApplication>
#include <QFile>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// The converter's status for a segment it could not write (a full disk): the chunk may convert
// once there is room.
constexpr int kNoRoomStatus = 1;

// The override is shared by all converters and may be set while a worker reads it, so it has a
// lock of its own.
std::mutex& programLock() {
    static std::mutex lock;
    return lock;
}

std::string& programOverride() {
    static std::string path;
    return path;
}

} // namespace

// The thread starts in the body, when every member is already built, since Loop may use them at
// once.
ChunkConverter::ChunkConverter() {
    m_thread.setName("recording: convert");
    m_thread.setExecutedFunction(&ChunkConverter::Loop);
    m_thread.start(this);
}

// Loop returns only when the queue is empty, so this can block for as long as the queued
// conversions take. The wait keeps the members alive until then.
ChunkConverter::~ChunkConverter() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.wait();
}

void ChunkConverter::SetProgram(const std::string& path) {
    std::lock_guard<std::mutex> lock(programLock());
    programOverride() = path;
}

std::string ChunkConverter::Program() {
    {
        std::lock_guard<std::mutex> lock(programLock());
        if (!programOverride().empty())
            return programOverride();
    }
    const QString folder = QCoreApplication::applicationDirPath();
    return QFile::encodeName(folder).toStdString() + "/mp4_merge";
}

void ChunkConverter::Begin() {
    Queue(Job{JobKind::Begin, {}});
}

void ChunkConverter::QueueChunk(ChunkPass pass) {
    Queue(Job{JobKind::Chunk, std::move(pass)});
}

void ChunkConverter::QueueHeld(ChunkPass pass) {
    Queue(Job{JobKind::Held, std::move(pass)});
}

void ChunkConverter::QueueLast(ChunkPass pass) {
    Queue(Job{JobKind::Last, std::move(pass)});
}

void ChunkConverter::QueueRecovered(ChunkPass pass) {
    Queue(Job{JobKind::Recovered, std::move(pass)});
}

void ChunkConverter::Queue(Job job) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
}

bool ChunkConverter::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_lock);
    const size_t waiting = m_jobs.size() + (m_busy ? 1 : 0);
    // m_busy counts as pending because Loop takes a job off the queue before running it. Running
    // out of time cancels nothing; the worker goes on.
    if (m_changed.wait_for(lock, limit, [this] { return m_jobs.empty() && !m_busy; }))
        return true;
    DebugLog("ChunkConverter: %d conversions still pending after %d ms; the lists are finished when they end",
             int(m_jobs.size() + (m_busy ? 1 : 0)), int(limit.count()));
    (void)waiting;
    return false;
}

int ChunkConverter::listedCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_listed;
}

int ChunkConverter::Loop(void* self) {
    auto* converter = static_cast<ChunkConverter*>(self);
    std::unique_lock<std::mutex> lock(converter->m_lock);
    for (;;) {
        converter->m_changed.wait(lock,
                                  [converter] { return converter->m_quit || !converter->m_jobs.empty(); });
        if (converter->m_jobs.empty())
            return 0; // quit with nothing left to do
        Job job = std::move(converter->m_jobs.front());
        converter->m_jobs.pop_front();
        converter->m_busy = true;
        lock.unlock();
        converter->Run(job);
        const int listed = converter->m_playlists.listedCount();
        lock.lock();
        // The count is published under the same lock that clears m_busy, so a caller whom WaitIdle
        // let through sees the finished job's count.
        converter->m_listed = listed;
        converter->m_busy = false;
        converter->m_changed.notify_all();
    }
}

void ChunkConverter::Run(const Job& job) {
    switch (job.kind) {
    case JobKind::Begin:
        for (const Waiting& waiting : m_waiting)
            LeaveOut(waiting);
        m_waiting.clear();
        m_leftOut.clear();
        m_playlists.Reset();
        m_failureLogged = false;
        return;
    case JobKind::Held:
        // No Drain here: an unfinished chunk cannot be converted yet, it only marks its place.
        m_waiting.push_back(Waiting{job.pass, false, Outcome::Untried});
        return;
    case JobKind::Chunk: {
        if (std::find(m_leftOut.begin(), m_leftOut.end(), job.pass.mp4Path) != m_leftOut.end()) {
            DebugLog(
                "ChunkConverter: the chunk %s was finished after the ones behind it were listed; it is kept "
                "but not listed",
                job.pass.mp4Path);
            return;
        }
        // A held chunk is replaced where it stands, so it keeps its position, and it starts again
        // as Untried.
        auto held = std::find_if(m_waiting.begin(), m_waiting.end(), [&job](const Waiting& waiting) {
            return waiting.pass.mp4Path == job.pass.mp4Path;
        });
        if (held != m_waiting.end())
            *held = Waiting{job.pass, true, Outcome::Untried};
        else
            m_waiting.push_back(Waiting{job.pass, true, Outcome::Untried});
        Drain(false);
        return;
    }
    case JobKind::Last:
        if (!job.pass.mp4Path.empty())
            m_waiting.push_back(Waiting{job.pass, true, Outcome::Untried});
        Drain(true);
        // Finish runs whether or not Drain closed the lists with a segment, which covers a stop
        // whose last chunk failed or that has none.
        m_playlists.Finish(job.pass);
        return;
    case JobKind::Recovered:
        m_playlists.Resume(job.pass);
        // One try only: a recovered chunk does not enter m_waiting, so even NoRoom ends in Finish.
        if (!job.pass.mp4Path.empty() && Convert(job.pass) == Outcome::Converted)
            m_playlists.AddSegment(job.pass, true);
        else
            m_playlists.Finish(job.pass);
        return;
    }
}

// Example: A ended with NoRoom and B arrives. A is tried again; if there is still no room, B is
// tried. If B converts, A is left out and B, now in front, is listed from its stored outcome
// without a second run. If B does not convert, both stay for the next chunk. A held, unfinished
// front is given up in the same way.
void ChunkConverter::Drain(bool final) {
    while (!m_waiting.empty()) {
        Waiting& front = m_waiting.front();
        const Outcome outcome = front.finished ? Convert(front) : Outcome::Untried;
        if (outcome != Outcome::Converted) {
            // The newest chunk tells whether there is room: if it converts, the front never will.
            // One the converter failed on for its own reason waits for nothing.
            if (!final && outcome != Outcome::Failed &&
                (m_waiting.size() == 1 || Convert(m_waiting.back()) != Outcome::Converted))
                return;
            LeaveOut(front);
            m_waiting.pop_front();
            continue;
        }
        const bool closes = final && m_waiting.size() == 1;
        m_playlists.AddSegment(front.pass, closes);
        m_waiting.pop_front();
    }
}

void ChunkConverter::LeaveOut(const Waiting& waiting) {
    DebugLog("ChunkConverter: the chunk %s is kept but not listed", waiting.pass.mp4Path);
    m_leftOut.push_back(waiting.pass.mp4Path);
    // Whatever follows it in the lists starts after a gap.
    m_playlists.NoteDiscontinuity();
}

// Converted and Failed are settled; Untried and NoRoom make the program run again.
ChunkConverter::Outcome ChunkConverter::Convert(Waiting& waiting) {
    if (waiting.finished && waiting.outcome != Outcome::Converted && waiting.outcome != Outcome::Failed)
        waiting.outcome = Convert(waiting.pass);
    return waiting.outcome;
}

ChunkConverter::Outcome ChunkConverter::Convert(const ChunkPass& pass) {
    const std::string program = Program();
    // The offset is cut to whole milliseconds: 10000.7 becomes "10000".
    const std::string offset = std::to_string((long long)pass.startMs);
    std::vector<std::string> args = {program,          "-a",      "-c",  "ts", "-i", pass.mp4Path, "-o",
                                     pass.segmentPath, "-offset", offset};
    // argv points into the strings of args, so args must not change until the program has been
    // started.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    // posix_spawn returns the error number instead of setting errno, and it takes the path as
    // given, without searching PATH.
    const int spawned = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        if (!m_failureLogged)
            DebugLog("ChunkConverter: cannot start %s: %s; segments are not listed", program,
                     std::strerror(spawned));
        m_failureLogged = true;
        return Outcome::Failed;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Status 0 alone is not enough: without the segment file the chunk counts as Failed.
    if (exitedZero && RecordingPaths::IsFile(pass.segmentPath))
        return Outcome::Converted;
    // Every chunk whose segment is missing is named: its MP4 file is kept and plays on its own.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoRoomStatus) {
        DebugLog("ChunkConverter: %s ended with status %d for %s; the chunk waits to be tried again", program,
                 WEXITSTATUS(status), pass.mp4Path);
        return Outcome::NoRoom;
    }
    if (WIFEXITED(status))
        DebugLog("ChunkConverter: %s ended with status %d for %s", program, WEXITSTATUS(status), pass.mp4Path);
    else
        DebugLog("ChunkConverter: %s ended by signal %d for %s", program, WIFSIGNALED(status) ? WTERMSIG(status) : 0,
                 pass.mp4Path);
    return Outcome::Failed;
}
