#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mp4FileName.h"
#include "Control/Mutex.h"
#include "recording/ChunkPass.h"
#include "recording/FileWriterMp4.h"
#include "recording/FileWriterRecovery.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AudioFrame;
class ChunkConverter;
class RootServices;
class VideoFrame;

// Records the encoded broadcast of one quality profile into MP4 files: one file per broadcast, or
// chunks that start at a key frame once the current chunk holds more than "keyFramesEvery" frames.
// With conversion on, every closed chunk is queued to a conversion worker that makes its MPEG-TS
// segment and rewrites the HLS lists, F4M manifests and pages (ChunkConverter, RecordingPlaylists).
// A pass-through stage: video on pin 0, audio on pin 1, every packet handed on on the pin it came
// in on, recorded or not.
//
// Threads: created and destroyed on the GUI thread; packets, the start and the stop arrive on the
// output chain's thread; the commands (AVC record, level, user folder, stream name) on their
// senders' threads. m_mutex covers the packet handling and the stop; m_commandLock what the
// commands bring.
//
// Failures: a file or chunk that cannot be created or written is logged with its path and reason,
// the user is told once per broadcast, and the packets go on. What it holds is finished up to its
// last whole frame (at once, or once there is room for its index), and a file that holds no frame
// is removed. A chunked recording tries again at the next chunk switch, a whole-file recording goes
// on in a new file at the next key frame.
class RTMPFileWriterCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 47;
    static constexpr const char* kPrefix = "Marendowle Ostrivane";

    RTMPFileWriterCommander(CommandTarget* parent, const char* name);
    // Finishes an open file (Stop, AVC record, Close) and lets queued conversions run.
    ~RTMPFileWriterCommander() override;

    void initialize() override {}
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(Packet* startPacket) override;

    // Class-wide: a start leaves time zero open, and the first video frame with a positive time
    // stamp sets it.
    static std::atomic<bool> m_recording_wait_start;
    // How long the stop waits for queued conversions before it goes on (logged when it passes).
    void setConversionWait(std::chrono::milliseconds wait) { m_conversionWait = wait; }
    // Waits, bounded by the conversion wait, until every chunk closed so far is converted and listed.
    bool waitForConversions();

    // For tests and the broadcast chain: what the current or last broadcast did.
    bool isRecording() const { return m_recording; }
    const Mp4FileName& fileName() const { return m_file_name; }
    uint32_t chunkNumber() const { return m_chunk_number; }

private:
    void onInitRTMPWriterCmd(Command* command);

    std::string GetVideoFolder(RootServices& root);
    Mp4FileName GetFilePath(RootServices& root);
    bool Mp4Open();
    // Stops, gives the video stream the AVC record and closes; false when the file is not finished.
    bool Mp4Close();
    // Finishes the recordings a crashed run left in the recording folder (removing the stale index
    // files there) and in the stream folders of earlier broadcasts beside it that no recorder of this
    // process records into, lists the chunks it finished in their own lists, and tells the user in one
    // message what it found.
    void RecoverInterruptedRecordings();
    // Marks m_folder as recorded into by this recorder, or no longer.
    void ClaimFolder();
    void ReleaseFolder();
    void SwitchChunk(double keyFrameTime);
    void WriteVideoFrame(VideoFrame* frame);
    void WriteAudioFrame(const AudioFrame* frame);
    // Chunked: an audio frame goes into the chunk that holds its middle. One later than the newest
    // video frame waits for the video to pass it (for a minute at most), so that a chunk switch on
    // the next key frame puts it into the chunk of its time; one whose chunk is closed is left out.
    void TakeAudioFrame(const AudioFrame& frame);
    // Writes the held audio whose middle is earlier than `beforeMs`.
    void WriteHeldAudio(double beforeMs);
    // Counts an audio frame no chunk takes; the first of a broadcast is logged with `reason`.
    void LeaveOutAudio(const char* reason);
    // The video of the chunk in the writer ends at `timeMs`, on the broadcast's time line.
    void EndVideoAt(double timeMs);
    void WriteFrame(int stream, bool key, int64_t time, const void* data, uint32_t size);
    // The file just closed is not finished: logged, and the user is told once per broadcast.
    void ReportWriteFailure();
    // A file that failed is finished up to its last whole frame; one that holds no frame is removed,
    // and one that cannot be finished now (no room for its index) is kept and tried again later.
    // True when it is finished.
    // A setup record the disk had no room for (`setups`) is stored first, once there is room.
    bool Salvage(const std::string& path, std::vector<FileWriterMp4::SetupRecordFile> setups);
    // Stores the setup records it can and drops them from `setups`; true when none is left.
    static bool StoreSetupRecords(std::vector<FileWriterMp4::SetupRecordFile>& setups);
    // Tries again to finish the files that failed, now there may be room; a chunk finished so is
    // handed to the conversion worker, which lists it in its place.
    void RetryUnfinished();
    // Hands the chunk just closed to the conversion worker: to convert, or, kept with its frame
    // index, to hold its place in the lists. `endMs` is where the chunk ends (the next chunk's first
    // frame); below 0 at the stop.
    void QueueConversion(bool closedWell, bool last, double endMs);
    // Where the chunk in the writer ends when nothing follows it: after its last frame, as long
    // as its frames are on average.
    double ChunkEndAfterLastFrame() const;
    // Tells the variant lists what the stream in m_avcc is.
    void NoteCodecs();
    ChunkPass MakePass(RootServices& root) const;
    void PostProgress(RootServices& root, const char* text);

    // Settings of the current broadcast, read at the start.
    int m_width = 0;
    int m_height = 0;
    double m_fps = 0.0;
    double m_video_bitrate = 0.0;
    int m_audio_sample_rate = 0;
    int m_audio_bitrate = 0;
    int m_audio_format = 0;
    bool m_skip_audio_before_video = true;

    Mutex m_mutex;
    // What the commands bring on their senders' threads; a short lock of its own, so an
    // announcement never waits for a chunk switch or the stop.
    std::mutex m_commandLock;
    std::vector<uint8_t> m_avcc; // the whole AVC decoder configuration record
    std::string m_announced_stream_name;
    std::string m_announced_user_folder;

    double m_start_offset = -1.0;
    bool m_chunks = false;
    std::string m_stream_name; // made safe for paths
    uint32_t m_chunk_number = 1;
    uint32_t m_video_frames = 0;
    uint32_t m_chunk_frames = 0;
    uint32_t m_key_frames_every = 60;
    bool m_recording = false;
    std::string m_folder;
    std::string m_claimed_folder; // m_folder while it is marked as in use
    std::atomic<int> m_level{0};
    std::string m_chunk_name;
    std::string m_ts_url;
    bool m_convert = false;
    std::string m_base_folder;
    bool m_multi_quality = false;
    std::string m_user_folder; // made safe for paths
    bool m_running = false;
    Mp4FileName m_file_name;
    std::unique_ptr<FileWriterMp4> m_writer;
    int m_video_stream = -1;
    int m_audio_stream = -1;
    double m_last_video_time = -1.0;
    std::deque<std::unique_ptr<AudioFrame>> m_held_audio; // copies, in arrival order
    int m_audio_left_out = 0;    // audio frames no chunk of this broadcast took
    int64_t m_audio_origin = 0;  // the sample position at tick 0 of the file's audio stream

    // The chunk in the writer: frames written to it, whether it failed, where it began.
    uint32_t m_written_video_frames = 0;
    bool m_chunk_failed = false;
    double m_chunk_start = 0.0;
    bool m_failure_reported = false;
    double m_chunk_first_video_time = 0.0;
    double m_chunk_last_video_time = 0.0;
    bool m_chunk_salvaged = false;        // the failed file was finished up to its last whole frame
    double m_chunk_salvaged_ms = 0.0;     // the length it was finished with
    bool m_reopen_after_failure = false;  // whole file: the recording goes on at the next key frame
    struct Unfinished {
        std::string path;
        bool chunk = false; // a chunk whose place the conversion worker holds
        ChunkPass pass;
        std::vector<FileWriterMp4::SetupRecordFile> setups; // still to be stored
    };
    std::vector<Unfinished> m_unfinished; // failed files waiting for room to be finished
    bool m_destroying = false;
    bool m_rate_mismatch_logged = false;
    std::unique_ptr<ChunkConverter> m_converter;
    std::chrono::milliseconds m_conversionWait{60000};
};
