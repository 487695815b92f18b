/*
 * Records the passing video and audio into one MP4 file per broadcast or into a run of chunks cut
 * at key frames. The start reads the settings, claims the folder, recovers interrupted files and
 * opens the first file; ReceivePacket then leads frames through WriteVideoFrame and TakeAudioFrame
 * to WriteFrame. A refused write closes the file at once, and Mp4Close tries to salvage it.
 * SwitchChunk and the stop close a chunk and queue its conversion. m_mutex guards the recording
 * state; m_commandLock guards the announced names and the AVC record, and is taken inside m_mutex
 * where both are needed.
 */
#include "recording/RTMPFileWriterCommander.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"
#include "platform/codec/AvcSequenceInfo.h"
#include "recording/ChunkConverter.h"
#include "recording/FileWriterMp4.h"
#include "recording/FileWriterRecovery.h"
#include "recording/FileWriterStreamAudio.h"
#include "recording/FileWriterStreamVideo.h"
#include "recording/InterruptedRecordings.h"
#include "recording/RecordingPaths.h"
#include "recording/StreamCodecs.h"
#include "settings/LevelName.h"
#include "settings/QuorvinSettings.h"
#include "settings/TranslateConst.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>

// Shared by all recorders and read at each start: when set, the timeline begins at the first video
// frame with a positive time instead of at 0.
std::atomic<bool> RTMPFileWriterCommander::m_recording_wait_start{false};

namespace {

const char kVersion[] = "20.2.39";

RateLimitedLog s_invalidCall;
RateLimitedLog s_negativeTime;
// How far audio of a chunked recording waits for the video of its time (a rendition the machine
// cannot encode in time falls seconds behind its sound); older audio is left out.
constexpr double kAudioHoldMs = 60000.0;
// Samples of an AAC frame. An audio frame of a chunked recording goes into the chunk that holds its
// middle, so the first of a chunk starts within half a frame of the chunk's start.
constexpr double kAacFrameSamples = 1024.0;

// The time at the middle of an AAC frame, which decides the chunk it belongs to. At 48000 Hz half
// a frame is 1024 * 500 / 48000 = 10.67 ms, so a frame at 1000 ms has its middle at 1010.67.
// Without a rate the start time has to do.
double middleMs(const AudioFrame& frame) {
    return frame.sampleRate > 0 ? frame.time + kAacFrameSamples * 500.0 / frame.sampleRate : frame.time;
}

std::string levelDisplayName(int level) {
    if (level < 0 || level >= settings::LEVELS_COUNT)
        return {};
    return settings::TranslateConst::translation(settings::LEVELS_NAMES[level].name).toStdString();
}

} // namespace

RTMPFileWriterCommander::RTMPFileWriterCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {
    m_commander_id = kCommanderId;
}

// A file still open is closed or salvaged here, but its chunk is not queued for conversion; that
// is left to SwitchChunk and OnStopCommandPacket.
RTMPFileWriterCommander::~RTMPFileWriterCommander() {
    std::lock_guard<Mutex> lock(m_mutex);
    m_destroying = true; // the tree above may be going: log only
    Mp4Close();
    ReleaseFolder();
    m_converter.reset();
}

void RTMPFileWriterCommander::execCommand(Command* command) {
    switch (command->type()) {
    case InitRTMPWriterCmd::kTypeId:
        logHandlerEnter(command);
        onInitRTMPWriterCmd(command);
        logHandlerLeave(command);
        break;
    case SetProfileLevelTypeCmd::kTypeId:
        logHandlerEnter(command);
        m_level = static_cast<SetProfileLevelTypeCmd*>(command)->level;
        logHandlerLeave(command);
        break;
    case SetUserNameFolderCmd::kTypeId: {
        logHandlerEnter(command);
        const std::string folder =
            RecordingPaths::SafeComponent(static_cast<SetUserNameFolderCmd*>(command)->folderName);
        std::lock_guard<std::mutex> lock(m_commandLock);
        // Kept apart from m_user_folder and m_stream_name, which are copied from the announced
        // names at the start: a new name during a broadcast counts from the next one and leaves
        // the running chunk names alone.
        m_announced_user_folder = folder;
        logHandlerLeave(command);
        break;
    }
    case SetStreamNameCmd::kTypeId: {
        logHandlerEnter(command);
        const std::string stream =
            RecordingPaths::SafeComponent(static_cast<SetStreamNameCmd*>(command)->streamName);
        std::lock_guard<std::mutex> lock(m_commandLock);
        m_announced_stream_name = stream;
        logHandlerLeave(command);
        break;
    }
    default:
        break;
    }
}

void RTMPFileWriterCommander::onInitRTMPWriterCmd(Command* command) {
    auto* init = static_cast<InitRTMPWriterCmd*>(command);
    std::lock_guard<std::mutex> lock(m_commandLock);
    // An empty record withdraws the earlier one; Mp4Close and WriteVideoFrame then leave the
    // stream's record as it is.
    if (!init->avcc || init->avccSize <= 0) {
        m_avcc.clear();
        return;
    }
    m_avcc.assign(init->avcc, init->avcc + init->avccSize);
}

// The level's display name goes into brackets so that the messages of several recorders can be
// told apart; a level out of range leaves the brackets empty.
void RTMPFileWriterCommander::PostProgress(RootServices& root, const char* text) {
    auto progress = std::make_unique<ShowStartingProgressCmd>();
    progress->text = root.translate(text) + QStringLiteral(" [") +
                     QString::fromStdString(levelDisplayName(m_level)) + QStringLiteral("]");
    root.execCommandInQtThread(std::move(progress));
}

void RTMPFileWriterCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("RTMPFileWriterCommander::onStartBroadcastCmd");
    RootServices* root = RootServices::of(this);
    std::lock_guard<Mutex> lock(m_mutex);
    // Down before the early returns, so that packets of a start that fails pass through
    // unrecorded.
    m_recording = false;
    if (!root) {
        DebugLog("RTMPFileWriterCommander: no root; packets pass unrecorded");
        CommandTarget::OnStartCommandPacket(startPacket);
        return;
    }
    if (const int error = root->firstErrorCode(); error != 0) {
        // The writers behind still need every packet: pass them on, record nothing.
        DebugLog("RTMPFileWriterCommander: broadcast error %d already reported; not recording", error);
        m_running = false;
        CommandTarget::OnStartCommandPacket(startPacket);
        return;
    }
    // -1 stands for a start not known yet: ReceivePacket leaves out audio until WriteVideoFrame
    // has put a video frame's time here.
    m_start_offset = m_recording_wait_start ? -1.0 : 0.0;
    {
        std::lock_guard<std::mutex> names(m_commandLock);
        m_stream_name = m_announced_stream_name;
        m_user_folder = m_announced_user_folder;
    }

    settings::QuorvinSettings& all = *root->settingsRoot();
    const auto general = all.GetGeneralLevel(m_level);
    m_width = general->Widget_width();
    m_height = general->Widget_height();
    m_fps = general->Frames_per_second();
    const int64_t keyFrames = general->GetItemValue("keyFramesEvery").ToInt(0);
    // The least number of frames in a chunk. A negative setting becomes 0, since a plain cast
    // would turn -5 into 4294967291 and no chunk would end; with 0 each key frame opens a new
    // chunk.
    m_key_frames_every = keyFrames > 0 ? uint32_t(keyFrames) : 0;
    m_audio_bitrate = general->Audio_bitrate();
    m_audio_sample_rate = int(general->GetItemValue("audio_samples_per_seconds").ToInt(0));

    const auto global = all.GetGlobal();
    m_skip_audio_before_video = global->GetItemValue("file_writer_skip_audio_before_video").ToBool(false);
    if (m_skip_audio_before_video)
        DebugLog("RTMPFileWriterCommander:: FileWriterSkipAudioBeforeVideo Enabled");
    m_chunks = global->GetItemValue("enableMP4chunks").ToBool(false);
    m_convert = global->GetItemValue<bool>("enableMp4Convert", false);
    m_ts_url = global->TsUrlString();

    m_chunk_number = 1;
    m_video_frames = 0;
    m_held_audio.clear();
    m_audio_left_out = 0;
    // No picture yet: in a chunked recording, audio with a later middle is held until the first
    // video frame comes.
    m_last_video_time = -1.0;
    m_multi_quality = settings::QuorvinSettings::IsMultiQualityLevel(all.GetCurrentSettingsLevel());
    m_chunk_frames = 0;
    m_failure_reported = false;
    m_reopen_after_failure = false;
    m_chunk_salvaged = false;
    // The files the last broadcast could not finish are taken up by the sweep below; the setup
    // records this recorder still holds for them go to the disk first, where there is room.
    for (Unfinished& file : m_unfinished)
        StoreSetupRecords(file.setups);
    m_unfinished.clear();
    m_rate_mismatch_logged = false;
    // GetVideoFolder needs the names, m_chunks, m_convert and m_multi_quality set above. The
    // folder is claimed before the sweep, because the sweep of another recorder passes over
    // folders that are in use.
    m_folder = GetVideoFolder(*root);
    ClaimFolder();
    // Until NoteCodecs reads this broadcast's record, MakePass falls back to the picture size of
    // the settings.
    StreamCodecs::Forget(m_level);

    const bool saveToFile = global->GetItemValue<bool>("savetofile", true);
    // Any other UseVsoftMp4 value leaves recording off here, while the packets still pass. Above 0
    // MP4vSoftsMuxerCommander does the recording.
    m_recording = saveToFile && global->GetItemValue("UseVsoftMp4").ToInt(0) == 0;

    // Runs before Mp4Open puts this broadcast's own file into the folder, and also when this
    // recorder is not to record.
    RecoverInterruptedRecordings();

    if (m_chunks && m_convert) {
        if (!m_converter)
            m_converter = std::make_unique<ChunkConverter>();
        m_converter->Begin();
    }
    if (m_recording) {
        PostProgress(*root, QT_TRANSLATE_NOOP("GlobalCommander", "Starting file writer"));
        // A first file that cannot be opened ends recording for the whole broadcast, unlike a
        // later write failure, after which a new file is tried.
        if (!Mp4Open())
            m_recording = false;
    }
    m_running = true;
    CommandTarget::OnStartCommandPacket(startPacket);
}

// With base /v, user folder u and stream s, a chunked recording goes to /v/u/s when it is
// multi-quality and converted, and to /v/s otherwise. If the stream folder cannot be made, the
// chunks go into the base itself. m_base_folder is set for chunks only, so the sweep uses m_folder
// in the other case.
std::string RTMPFileWriterCommander::GetVideoFolder(RootServices& root) {
    std::string base = root.GetVideoFolderPath();
    if (!m_chunks)
        return base;
    if (m_multi_quality && m_convert)
        base += "/" + m_user_folder;
    m_base_folder = base;
    const std::string folder = base + "/" + m_stream_name;
    if (RecordingPaths::IsFolder(folder) || RecordingPaths::MakeFolder(folder))
        return folder;
    DebugLog("RTMPFileWriterCommander: recording into %s instead", base);
    return base;
}

Mp4FileName RTMPFileWriterCommander::GetFilePath(RootServices& root) {
    Mp4FileName name;
    name.folder = m_folder;
    name.prefix = kPrefix;
    name.timeStamp = RecordingPaths::LocalTimeStamp(std::time(nullptr));
    settings::QuorvinSettings& all = *root.settingsRoot();
    const int64_t videoBitrate = all.GetH264Level(m_level)->GetItemValue("video_bitrate").ToInt(0);
    const int64_t audioBitrate = all.GetGeneralLevel(m_level)->GetItemValue("audio_bitrate").ToInt(0);
    // The total of both bitrates: 2500 and 128 give the suffix 2628.
    name.suffix = std::to_string(videoBitrate + audioBitrate);
    if (!m_chunks) {
        // Conversion works on chunks, so it is switched off for a single file.
        m_convert = false;
        name.isChunk = false;
        name.BuildFullName();
        return name;
    }
    // WriteVideoFrame has already counted the key frame that opens this chunk, hence the minus
    // one. If frame 61 opens chunk 2, the name starts with 00002 and ends with 00060; the chunk
    // opened at the start has no frame yet and ends with 00000.
    const unsigned long index = m_video_frames == 0 ? 0 : m_video_frames - 1;
    char chunk[64];
    std::snprintf(chunk, sizeof chunk, "%05lu", (unsigned long)m_chunk_number);
    char first[64];
    std::snprintf(first, sizeof first, "%05lu", index);
    m_chunk_name = std::string(chunk) + "_" + m_stream_name + "_" + name.timeStamp + "_" + first;
    // Published in the settings because MakePass of a multi-quality broadcast reads the chunk
    // names of the levels from there.
    all.GetH264Level(m_level)->chunkName.set(m_chunk_name);
    if (m_convert) {
        const std::string mp4Folder = m_folder + "/mp4";
        if (!RecordingPaths::IsFolder(mp4Folder))
            RecordingPaths::MakeFolder(mp4Folder);
        name.fullName = mp4Folder + "/" + m_chunk_name + ".mp4";
        m_video_bitrate = double(videoBitrate);
    } else {
        name.fullName = m_folder + "/" + m_chunk_name + ".mp4";
    }
    name.isChunk = true;
    return name;
}

// Opens the next file on the timeline that begins at m_start_offset, so callers set that first. On
// failure m_writer stays null and m_chunk_failed stays true.
bool RTMPFileWriterCommander::Mp4Open() {
    if (m_writer)
        Mp4Close();
    RootServices* root = RootServices::of(this);
    if (!root)
        return false;
    m_file_name = GetFilePath(*root);
    m_written_video_frames = 0;
    m_chunk_failed = true; // until the file is open
    m_chunk_salvaged = false;
    m_chunk_salvaged_ms = 0.0;
    m_chunk_start = m_start_offset;
    m_chunk_first_video_time = m_chunk_last_video_time = m_chunk_start;
    DebugLog("RTMPFileWriterCommander: Open mp4 File %s", m_file_name.fullName);

    // Never empty or replace a file already standing under the name.
    const std::string claimed = RecordingPaths::CreateUnique(m_file_name.fullName);
    if (claimed.empty())
        return false;
    // The claimed path can differ from the one asked for, and the announcement, the salvage and
    // the conversion all work from this name.
    m_file_name.fullName = claimed;

    auto writer = std::make_unique<FileWriterMp4>();
    writer->SetEncoderName(std::string(kPrefix) + " " + kVersion);
    writer->SetTimelineStart(int64_t(std::max(m_chunk_start, 0.0)));
    if (!writer->Open(claimed)) {
        // Takes the claimed name back, so no stub is left by a writer that did not open.
        std::remove(claimed.c_str());
        return false;
    }
    m_writer = std::move(writer);
    // Only the video stream is added here. The audio stream waits for its first frame, which
    // brings the real sample rate.
    auto video = std::make_unique<FileWriterStreamVideo>();
    video->SetStreamName("Ostrivane Video");
    video->InitVideo(m_width, m_height);
    FileWriterStream* added = m_writer->StreamAdd(std::move(video));
    m_video_stream = added ? added->StreamNumber() : -1;
    m_chunk_failed = false;

    // The command lives on this stack frame, so a receiver must copy what it wants to keep.
    // m_mutex is held during the call.
    LocalFileNameCmd announce;
    announce.fileName = m_file_name;
    announce.level = m_level;
    RootServices::topOf(this)->execCommand(&announce);
    return true;
}

// Returns true only for a file that was open and was finished properly. On failure the file is
// reported and salvaged, and m_chunk_salvaged tells SwitchChunk and the stop whether it can be
// converted after all.
bool RTMPFileWriterCommander::Mp4Close() {
    if (!m_writer)
        return false;
    m_writer->Stop();
    // The record may have been announced after the first frame was written, so the latest one is
    // set before Close finishes the file.
    if (auto* video = dynamic_cast<FileWriterStreamVideo*>(m_writer->GetStream(m_video_stream))) {
        std::lock_guard<std::mutex> lock(m_commandLock);
        if (!m_avcc.empty())
            video->SetAvcc(m_avcc.data(), int(m_avcc.size()));
    }
    const bool finished = m_writer->Close();
    // Fetched while the writer still exists: Salvage must get these records onto the disk before
    // the file can be recovered.
    std::vector<FileWriterMp4::SetupRecordFile> setups = m_writer->UnstoredSetupRecords();
    m_writer.reset();
    // Stream numbers belong to the closed writer; -1 makes WriteAudioFrame add a new audio stream
    // to the next file.
    m_video_stream = m_audio_stream = -1;
    if (!finished) {
        ReportWriteFailure();
        m_chunk_salvaged = Salvage(m_file_name.fullName, std::move(setups));
    }
    return finished;
}

void RTMPFileWriterCommander::ReceivePacket(Packet* packet, int inputPin) {
    // The receiver owns the packet, so one that arrives outside a broadcast is deleted here
    // instead of being handed on.
    if (!isStarted()) {
        s_invalidCall.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", className());
        delete packet;
        return;
    }
    std::lock_guard<Mutex> lock(m_mutex);
    // Frames are written before SendPacket gives the packet away. Audio is taken only when the
    // timeline has a start and, if the setting asks for it, once a video frame has been counted.
    if (m_recording && inputPin == 0 && packet->kind == Packet::VideoFrameKind)
        WriteVideoFrame(static_cast<VideoFrame*>(packet));
    else if (m_recording && inputPin == 1 && packet->kind == Packet::AudioFrameKind && m_start_offset >= 0 &&
             !(m_skip_audio_before_video && m_video_frames == 0))
        TakeAudioFrame(*static_cast<AudioFrame*>(packet));
    SendPacket(packet, inputPin);
}

void RTMPFileWriterCommander::WriteVideoFrame(VideoFrame* frame) {
    if (m_start_offset < 0) {
        if (frame->time <= 0)
            return;
        m_start_offset = frame->time;
        // The file was opened before its start was known, so the chunk and the writer are given
        // the true start now. Frames at time 0 or below are neither written nor counted.
        m_chunk_start = frame->time;
        if (m_writer)
            m_writer->SetTimelineStart(int64_t(m_chunk_start));
        DebugLog("RTMPFileWriterCommander: mp4 startup offset %d ms", int(m_start_offset));
    }
    ++m_video_frames;

    const uint8_t* data = nullptr;
    uint32_t size = 0;
    bool key = false;
    bool ippStartCode = false;
    if (frame->format == VideoFrame::H264VSOFTS) {
        data = reinterpret_cast<const uint8_t*>(frame->data);
        size = frame->length;
        key = frame->qtKeyFrame;
    } else if (frame->format == VideoFrame::H264IPP) {
        data = reinterpret_cast<const uint8_t*>(frame->ippData);
        size = uint32_t(std::max(frame->ippSize, 0));
        const uint32_t* words = frame->ippWords;
        // The four words are two ranges, first and last byte included, that stand at the front of
        // the data. Words 0, 29, 30 and 37 give 30 + 8 = 38 bytes to skip. Equal range starts mean
        // that there are none, and so no key frame; a skip that leaves nothing drops the frame.
        if (words[0] != words[2]) {
            const uint32_t skip = (words[1] - words[0] + 1) + (words[3] - words[2] + 1);
            if (skip >= size)
                return;
            data += skip;
            size -= skip;
            key = true;
        }
        ippStartCode = true;
    } else {
        return;
    }
    if (!data || size == 0)
        return;

    // Must come before SwitchChunk: held audio whose middle lies before this picture belongs to
    // the chunk that is still open.
    WriteHeldAudio(frame->time);
    m_last_video_time = frame->time;
    if (m_reopen_after_failure && key) {
        // The file failed: the recording goes on in a new one from this key frame.
        m_start_offset = frame->time;
        // Stays set when the file cannot be opened, so the next key frame tries again.
        m_reopen_after_failure = !Mp4Open();
    }
    if (m_chunks) {
        ++m_chunk_frames;
        // With 60 frames to a chunk, frame 61 opens the next one if it is a key frame and counts
        // there as frame 1; otherwise the chunk runs on to the next key frame. This goes on
        // without an open file too, so a chunk that failed is followed by a new one.
        if (m_chunk_frames > m_key_frames_every && key) {
            m_chunk_frames = 1;
            SwitchChunk(frame->time);
        }
    }
    const double t = frame->time - m_start_offset;
    if (t < 0)
        s_negativeTime.log("RTMPFileWriterCommander: Negative time stamp, IT IS NOT GOOD");
    if (ippStartCode && size >= 4) {
        // The start code becomes the NAL unit's length.
        auto* bytes = const_cast<uint8_t*>(data);
        // A frame of 1000 bytes has a NAL unit of 996, written big-endian as 00 00 03 E4. The
        // frame's own buffer is changed, so the receivers behind get the length as well.
        const uint32_t nal = size - 4;
        bytes[0] = uint8_t(nal >> 24);
        bytes[1] = uint8_t(nal >> 16);
        bytes[2] = uint8_t(nal >> 8);
        bytes[3] = uint8_t(nal);
    }
    if (!m_writer)
        return;
    // The record goes with the stream's setup, stored with its first frame for a later recovery.
    if (auto* video = dynamic_cast<FileWriterStreamVideo*>(m_writer->GetStream(m_video_stream));
        video && video->FrameCount() == 0 && !video->SetupWritten()) {
        // The lock covers NoteCodecs too, which reads m_avcc without taking the lock itself.
        std::lock_guard<std::mutex> lock(m_commandLock);
        if (!m_avcc.empty())
            video->SetAvcc(m_avcc.data(), int(m_avcc.size()));
        NoteCodecs();
    }
    // Milliseconds from the file's start become ticks of the stream: at a time scale of 90000, 40
    // ms would be 3600.
    const int64_t ticks = int64_t(double(m_writer->StreamTimeScale(m_video_stream)) * t / 1000.0);
    WriteFrame(m_video_stream, key, ticks, data, size);
    // WriteFrame closes the file when the frame is refused. Such a frame is not counted, so the
    // counters below describe only what the file took.
    if (!m_writer)
        return;
    if (m_written_video_frames == 0)
        m_chunk_first_video_time = frame->time;
    m_chunk_last_video_time = frame->time;
    ++m_written_video_frames;
    // A key frame goes in after what was written before it reached the file: there is room again.
    if (key && m_written_video_frames > 1 && !m_unfinished.empty())
        RetryUnfinished();
}

void RTMPFileWriterCommander::TakeAudioFrame(const AudioFrame& frame) {
    if (!m_chunks) {
        WriteAudioFrame(&frame);
        return;
    }
    // A chunk holds the audio of its own time only: what it holds past its pictures would be cut to
    // nothing when it is closed.
    const double middle = middleMs(frame);
    // For a chunk that starts at 10000 ms, a 48000 Hz frame at 9995 has its middle at 10005.67 and
    // is taken, while one at 9985 has it at 9995.67 and comes too late.
    if (middle < m_chunk_start) {
        LeaveOutAudio("its chunk is closed");
        return;
    }
    // Audio beyond the latest picture has to wait, because the next picture may open a new chunk
    // that this audio belongs to.
    if (middle <= m_last_video_time) {
        WriteAudioFrame(&frame);
        return;
    }
    // The packet is handed on after this call, so a held frame needs a copy of its own. A copy
    // shorter than the frame counts as a failure.
    std::unique_ptr<AudioFrame> copy(frame.Copy(int(frame.length), nullptr));
    if (!copy || copy->length != frame.length) {
        LeaveOutAudio("no memory to hold it");
        return;
    }
    std::memcpy(copy->data, frame.data, frame.length);
    // The loop below cannot empty the queue: it ends at this frame at the latest, whose time is
    // not earlier than itself less kAudioHoldMs.
    m_held_audio.push_back(std::move(copy));
    // Video that stays away does not hold the audio for ever.
    while (m_held_audio.front()->time < frame.time - kAudioHoldMs) {
        m_held_audio.pop_front();
        LeaveOutAudio("the video stayed away");
    }
}

// Writes the held frames in order of arrival and stops at the first whose middle is not before the
// given time. One exactly at a key frame's time therefore stays held and goes into the chunk that
// this key frame opens.
void RTMPFileWriterCommander::WriteHeldAudio(double beforeMs) {
    while (!m_held_audio.empty() && middleMs(*m_held_audio.front()) < beforeMs) {
        if (middleMs(*m_held_audio.front()) >= m_chunk_start)
            WriteAudioFrame(m_held_audio.front().get());
        else
            LeaveOutAudio("its chunk is closed");
        m_held_audio.pop_front();
    }
}

void RTMPFileWriterCommander::LeaveOutAudio(const char* reason) {
    // The first loss alone is logged; the stop reports the total.
    if (m_audio_left_out++ == 0)
        DebugLog("RTMPFileWriterCommander: an audio frame is left out of the chunks: %s", reason);
}

// Makes the last picture last until the given time. The time is counted from m_start_offset, so
// this must run before the offset moves on and before Mp4Close. A file without pictures is left
// alone.
void RTMPFileWriterCommander::EndVideoAt(double timeMs) {
    if (!m_writer || m_video_stream < 0 || m_written_video_frames == 0)
        return;
    if (FileWriterStream* video = m_writer->GetStream(m_video_stream))
        video->SetEndTime(int64_t(double(video->TimeScale()) * (timeMs - m_start_offset) / 1000.0));
}

void RTMPFileWriterCommander::WriteAudioFrame(const AudioFrame* frame) {
    m_audio_format = int(frame->format);
    if (!m_writer || frame->length == 0)
        return;
    if (m_audio_stream < 0) {
        // The frames' own rate is the time scale; the positions count in it.
        const int rate = frame->sampleRate > 0 ? frame->sampleRate : m_audio_sample_rate;
        // Neither the frame nor the setting gives a rate: the frame is skipped and the next one
        // tries again.
        if (rate <= 0)
            return;
        if (m_audio_sample_rate != rate && !m_rate_mismatch_logged) {
            DebugLog(
                "RTMPFileWriterCommander: audio arrives at %d Hz, the setting says %d Hz; recording at %d Hz",
                rate, m_audio_sample_rate, rate);
            m_rate_mismatch_logged = true;
        }
        auto audio = std::make_unique<FileWriterStreamAudio>();
        audio->SetStreamName("Ostrivane Audio");
        audio->SetTimeScale(rate);
        audio->InitAudio(rate, frame->channels, m_audio_bitrate, m_audio_format);
        FileWriterStream* added = m_writer->StreamAdd(std::move(audio));
        m_audio_stream = added ? added->StreamNumber() : -1;
        if (m_audio_stream < 0)
            return;
        // The sample position at which the file starts, used for a single file: a start at 500 ms
        // and 48000 Hz gives 24000, so sample 48000 is written at 24000.
        m_audio_origin = int64_t(double(rate) * m_start_offset / 1000.0);
        if (m_chunks) {
            // Counted from the chunk's first frame, so each frame lasts what its samples last
            // however the positions and the times drift apart; one within half a frame of the
            // chunk's start starts it, one after a real gap keeps the gap.
            int64_t gap = std::llround((frame->time - m_chunk_start) * rate / 1000.0);
            if (double(gap) < kAacFrameSamples / 2)
                gap = 0;
            // For a chunk starting at 10000 ms at 48000 Hz, a first frame at 10005 has a gap of
            // 240 samples, less than 512, and is written at 0. One at 10050 has a gap of 2400 and
            // is written at 2400.
            m_audio_origin = frame->samplePosition - gap;
        }
    }
    WriteFrame(m_audio_stream, false, frame->samplePosition - m_audio_origin, frame->data, frame->length);
}

// m_writer can be null afterwards, since a refused frame closes the file; callers must look at it
// again before using it.
void RTMPFileWriterCommander::WriteFrame(int stream, bool key, int64_t time, const void* data,
                                         uint32_t size) {
    FileWriterFrameHeader header;
    header.key = key;
    header.size = size;
    header.time = time;
    // A refused frame means the file or its index failed: end it now, without an index.
    if (!m_writer->WriteFrame(stream, &header, data, int(size)))
        Mp4Close();
}

void RTMPFileWriterCommander::ReportWriteFailure() {
    m_chunk_failed = true;
    // A single file is replaced at the next key frame, whereas chunks get a new file at their next
    // switch. The stop clears m_running before it closes, so a failure there asks for no new file.
    if (!m_chunks && m_running)
        m_reopen_after_failure = true;
    const std::string& path = m_file_name.fullName;
    // The writer has logged the path and the reason; the file has no index.
    DebugLog("RTMPFileWriterCommander: %s is not finished after a write failure; the broadcast goes on",
             path);
    if (m_destroying)
        return;
    // The control bar's status line says so until the next file opens (each failed file tells it).
    if (RootServices* root = RootServices::of(this)) {
        auto status = std::make_unique<BroadcastStatusMessageCmd>();
        status->status = 4;
        root->execCommandInQtThread(std::move(status));
    }
    // The message box comes once per broadcast, however many files fail.
    if (m_failure_reported)
        return;
    m_failure_reported = true;
    if (RootServices* root = RootServices::of(this))
        root->execCommandInQtThread(std::make_unique<MessageBoxCmd>(
            QString::fromUtf8(kPrefix),
            root
                ->translate(QT_TRANSLATE_NOOP(
                    "GlobalCommander",
                    "The recording could not be written to %1 (is the disk full?). The broadcast goes on."))
                .arg(QString::fromStdString(path)),
            MessageBoxCmd::Ok, false, 0));
}

// Stored records leave the list, so a retry writes only the rest. True means that none is left to
// store, which includes an empty list.
bool RTMPFileWriterCommander::StoreSetupRecords(std::vector<FileWriterMp4::SetupRecordFile>& setups) {
    setups.erase(std::remove_if(setups.begin(), setups.end(),
                                [](const FileWriterMp4::SetupRecordFile& setup) {
                                    return FileWriterRecovery::StoreSetupRecord(setup.path, setup.text);
                                }),
                 setups.end());
    return setups.empty();
}

// Tries to finish a failed file from its frames on the disk and returns true only when that
// worked. The setup records go first because the recovery reads them from the disk. A file that is
// busy or lacks room joins m_unfinished for a later try; one with nothing to play is removed.
bool RTMPFileWriterCommander::Salvage(const std::string& path, std::vector<FileWriterMp4::SetupRecordFile> setups) {
    if (path.empty())
        return false;
    if (!StoreSetupRecords(setups)) {
        // The disk had no room for its setup record either; this recorder still holds it.
        DebugLog("RTMPFileWriterCommander: %s is kept with its frame index; its setup record is stored and "
                 "the file finished once there is room",
                 path);
        m_unfinished.push_back(Unfinished{path, false, {}, std::move(setups)});
        return false;
    }
    bool live = false;
    const FileWriterRecovery::Result result = FileWriterRecovery::Recover(path, live);
    if (live) {
        // Its own file, just closed, is held by no one for long: it is tried again with the others.
        DebugLog("RTMPFileWriterCommander: %s is busy; it is finished later", path);
        m_unfinished.push_back(Unfinished{path, false, {}, {}});
        return false;
    }
    if (result.finished) {
        DebugLog("RTMPFileWriterCommander: %s is finished up to its last whole frame (%.1f s)", path,
                 result.seconds);
        m_chunk_salvaged_ms = result.seconds * 1000.0;
        return true;
    }
    if (result.removed || result.reason == FileWriterRecovery::kNoSetupRecord) {
        // Nothing in it can be played (the disk was full when it began): no stub is left.
        if (!result.removed)
            FileWriterRecovery::Remove(path);
        DebugLog("RTMPFileWriterCommander: %s is removed: %s", path, result.reason);
        return false;
    }
    DebugLog("RTMPFileWriterCommander: %s is kept with its frame index (%s); it is finished once there is "
             "room",
             path, result.reason);
    m_unfinished.push_back(Unfinished{path, false, {}, {}});
    return false;
}

void RTMPFileWriterCommander::RetryUnfinished() {
    std::vector<Unfinished> waiting;
    // The list is emptied first, so files that fail again can be put back while the old entries
    // are being walked.
    waiting.swap(m_unfinished);
    for (Unfinished& file : waiting) {
        if (!StoreSetupRecords(file.setups)) {
            m_unfinished.push_back(std::move(file));
            continue;
        }
        bool live = false;
        const FileWriterRecovery::Result result = FileWriterRecovery::Recover(file.path, live);
        if (result.finished) {
            DebugLog("RTMPFileWriterCommander: %s is finished up to its last whole frame (%.1f s)", file.path,
                     result.seconds);
            if (file.path == m_file_name.fullName) {
                // The chunk just closed, not handed on yet: it goes on as one finished at its close.
                m_chunk_salvaged = true;
                m_chunk_salvaged_ms = result.seconds * 1000.0;
            } else if (file.chunk && m_converter) {
                // This chunk already holds its place through QueueHeld; now that it is finished it
                // is queued with the duration that was really recovered.
                file.pass.durationMs = result.seconds * 1000.0;
                m_converter->QueueChunk(std::move(file.pass));
            }
        } else if (!result.removed) {
            m_unfinished.push_back(std::move(file));
        }
    }
}

// Notes the codecs and picture size from the AVC record for MakePass. The caller holds
// m_commandLock, and a record that cannot be read leaves the notes as they are.
void RTMPFileWriterCommander::NoteCodecs() {
    if (!m_chunks || !m_convert)
        return;
    if (const auto sequence = AvcSequenceInfo::FromAvcc(m_avcc.data(), m_avcc.size()))
        StreamCodecs::Note(m_level, {sequence->CodecsLabel(), sequence->width, sequence->height});
}

void RTMPFileWriterCommander::RecoverInterruptedRecordings() {
    RootServices* root = RootServices::of(this);
    if (!root || m_destroying)
        return;
    // One lock for all recorders, so two of them never sweep the same folders at once.
    std::lock_guard<std::mutex> sweep(InterruptedRecordings::SweepLock());
    std::vector<FileWriterRecovery::Result> told;
    // Collects what is worth telling from all folders, so it goes out in one call at the end.
    auto tell = [&told](const std::vector<FileWriterRecovery::Result>& results) {
        for (const FileWriterRecovery::Result& result : results)
            if (InterruptedRecordings::WorthTelling(result))
                told.push_back(result);
    };
    // Makes the converter when there is none yet, since chunks of an earlier broadcast may need
    // listing when this one does not convert.
    auto list = [this](const ChunkPass& pass, const std::vector<FileWriterRecovery::Result>& results) {
        if (!m_converter)
            m_converter = std::make_unique<ChunkConverter>();
        InterruptedRecordings::ListChunks(*m_converter, pass, results, m_conversionWait);
    };

    const std::vector<FileWriterRecovery::Result> own = InterruptedRecordings::RecoverStreamFolder(m_folder, true);
    if (m_chunks && !own.empty())
        list(MakePass(*root), own);
    tell(own);

    // Earlier broadcasts beside this one: chunked broadcasts keep their stream folders in the base
    // folder, an unchunked one records into that folder itself. Their stale index files stay.
    const std::string base = m_chunks ? m_base_folder : m_folder;
    for (const std::string& folder : base.empty() ? std::vector<std::string>() : RecordingPaths::SubFolders(base)) {
        if (folder == m_folder || InterruptedRecordings::InUse(folder))
            continue;
        const std::vector<FileWriterRecovery::Result> results =
            InterruptedRecordings::RecoverStreamFolder(folder, false);
        if (results.empty())
            continue;
        // That broadcast's own lists; it shared the base folder of this one, so it was a
        // multi-quality broadcast when this one keeps its folders in the user folder.
        ChunkPass pass = MakePass(*root);
        pass.streamFolder = folder;
        // The stream name is the last part of the path: /v/s1 gives s1.
        pass.streamName = folder.substr(folder.rfind('/') + 1);
        pass.multiQuality = m_chunks && m_convert && m_multi_quality;
        pass.writeBaseFiles = false;
        list(pass, results);
        tell(results);
    }
    InterruptedRecordings::Tell(*root, told);
}

void RTMPFileWriterCommander::ClaimFolder() {
    // The former claim goes first, by its remembered path, because m_folder already names the new
    // folder at this point.
    ReleaseFolder();
    InterruptedRecordings::Claim(m_folder);
    m_claimed_folder = m_folder;
}

void RTMPFileWriterCommander::ReleaseFolder() {
    if (m_claimed_folder.empty())
        return;
    InterruptedRecordings::Release(m_claimed_folder);
    m_claimed_folder.clear();
}

bool RTMPFileWriterCommander::waitForConversions() {
    // Without a converter there is nothing to wait for, and the answer is true. m_mutex is held
    // for the whole wait, so packets wait as well.
    std::lock_guard<Mutex> lock(m_mutex);
    return !m_converter || m_converter->WaitIdle(m_conversionWait);
}

// The order matters: the end time, the closing and the conversion still need the old
// m_start_offset, m_chunk_name and chunk times, which the last two steps replace. If the new chunk
// cannot be opened, frames pass unwritten until the next switch.
void RTMPFileWriterCommander::SwitchChunk(double keyFrameTime) {
    ++m_chunk_number;
    const bool wasOpen = static_cast<bool>(m_writer);
    // Its last picture lasts until the next chunk's first: the chunk's video is as long as its time.
    EndVideoAt(keyFrameTime);
    const bool finished = Mp4Close();
    // A chunk kept for lack of room is finished before the next one is listed, when there is room.
    if (!m_unfinished.empty())
        RetryUnfinished();
    QueueConversion((wasOpen && finished) || m_chunk_salvaged, false, keyFrameTime);
    m_start_offset = keyFrameTime;
    Mp4Open();
}

// Gives the last picture the average spacing of the chunk. With 50 frames from 10000 to 11960 ms
// that is 1960 / 49 = 40, so the chunk ends at 12000. A single frame lasts 1000 / fps instead, or
// nothing when the rate is 0.
double RTMPFileWriterCommander::ChunkEndAfterLastFrame() const {
    const double span = m_chunk_last_video_time - m_chunk_first_video_time;
    if (m_written_video_frames > 1 && span > 0)
        return m_chunk_last_video_time + span / double(m_written_video_frames - 1);
    return m_chunk_last_video_time + (m_fps > 0 ? 1000.0 / m_fps : 0.0);
}

void RTMPFileWriterCommander::QueueConversion(bool closedWell, bool last, double endMs) {
    const std::string closed = m_file_name.fullName;
    // Cleared so that a later RetryUnfinished no longer takes this file for the chunk just closed.
    m_file_name.fullName.clear();
    const bool empty = closedWell && m_written_video_frames == 0;
    if (empty && !closed.empty()) {
        // A chunk without pictures (a key frame opened the recording) is dropped, not listed.
        std::remove(closed.c_str());
        DebugLog("RTMPFileWriterCommander: chunk %s held no video frames and is dropped", closed);
    }
    if (!m_converter || !m_convert || !m_chunks)
        return;
    RootServices* root = RootServices::of(this);
    ChunkPass pass = root ? MakePass(*root) : ChunkPass{};
    const bool convertible = closedWell && !empty && !closed.empty();
    // A failed chunk that holds pictures is described as well, because its pass may be needed to
    // hold its place.
    if (convertible || (!closed.empty() && !empty)) {
        pass.mp4Path = closed;
        pass.segmentPath = m_folder + "/ts/" + m_chunk_name + ".ts";
        pass.firstFrameMs = m_chunk_first_video_time;
        // One that failed ends where its frames on the disk end: the lists mark the gap after it.
        pass.durationMs = m_chunk_salvaged
                              ? m_chunk_salvaged_ms
                              : (endMs >= 0 ? endMs : ChunkEndAfterLastFrame()) - m_chunk_first_video_time;
    }
    // Kept with its frame index for lack of room: it holds its place until it is finished.
    auto kept = std::find_if(m_unfinished.begin(), m_unfinished.end(),
                             [&closed](const Unfinished& file) { return file.path == closed; });
    if (!convertible && kept != m_unfinished.end()) {
        kept->chunk = true;
        // Kept with the file, so RetryUnfinished can queue the chunk once it is finished.
        kept->pass = pass;
        m_converter->QueueHeld(pass);
    }
    if (last) {
        // The last pass is queued even without a chunk to convert, its path then empty, so the
        // converter still learns that the broadcast has ended.
        if (!convertible)
            pass.mp4Path.clear();
        m_converter->QueueLast(std::move(pass));
        m_converter->WaitIdle(m_conversionWait);
    } else if (convertible) {
        m_converter->QueueChunk(std::move(pass));
    }
}

// Collects what the converter needs to know about this chunk and, for a multi-quality broadcast,
// about each profile. The chunk fields are those of the latest Mp4Open, so it must run before the
// next one.
ChunkPass RTMPFileWriterCommander::MakePass(RootServices& root) const {
    ChunkPass pass;
    pass.startMs = m_chunk_start;
    pass.streamFolder = m_folder;
    pass.baseFolder = m_base_folder;
    pass.chunkName = m_chunk_name;
    pass.streamName = m_stream_name;
    pass.userFolder = m_user_folder;
    pass.tsUrl = m_ts_url;
    pass.multiQuality = m_multi_quality;
    pass.keyFramesEvery = m_key_frames_every;
    pass.fps = m_fps;
    // The size the stream holds once its record is read; the level's until then.
    const std::optional<StreamCodecs::Stream> own = StreamCodecs::Of(m_level);
    pass.width = own ? own->width : m_width;
    pass.height = own ? own->height : m_height;
    pass.audioBitrate = m_audio_bitrate;
    pass.videoBitrate = m_video_bitrate;
    if (!m_multi_quality)
        return pass;
    settings::QuorvinSettings& all = *root.settingsRoot();
    for (settings::SettingsLevelType level : all.GetMultiQualityProfiles(all.GetCurrentSettingsLevel())) {
        ChunkPassProfile profile;
        const auto h264 = all.GetH264Level(level);
        const auto general = all.GetGeneralLevel(level);
        profile.streamName = RecordingPaths::SafeComponent(h264->streamName.get());
        profile.chunkName = h264->chunkName.get();
        profile.width = int(general->GetItemValue("widget_width").ToInt(0));
        profile.height = int(general->GetItemValue("widget_height").ToInt(0));
        profile.audioBitrate = int(general->GetItemValue("audio_bitrate").ToInt(0));
        profile.videoBitrate = int(h264->GetItemValue("video_bitrate").ToInt(0));
        // What the profile's stream really holds replaces the sizes from the settings; codecs are
        // filled in only when they have been noted.
        if (const std::optional<StreamCodecs::Stream> stream = StreamCodecs::Of(int(level))) {
            profile.codecs = stream->codecs;
            profile.width = stream->width;
            profile.height = stream->height;
        }
        pass.profiles.push_back(profile);
    }
    return pass;
}

void RTMPFileWriterCommander::OnStopCommandPacket() {
    DebugLog("RTMPFileWriterCommander::OnStopCommandPacket() enter");
    if (RootServices* root = RootServices::of(this))
        PostProgress(*root, QT_TRANSLATE_NOOP("GlobalCommander", "Closing file writer"));
    {
        std::lock_guard<Mutex> lock(m_mutex);
        const bool wasRunning = m_running;
        m_running = false;
        if (m_chunks) {
            // The last chunk ends after its last picture; the audio beyond it has no picture left
            // to go with.
            const double end = ChunkEndAfterLastFrame();
            EndVideoAt(end);
            // Without pictures the limit is minus infinity: nothing is written, and the loop below
            // counts all held audio as left out.
            WriteHeldAudio(m_written_video_frames > 0 ? end : -std::numeric_limits<double>::infinity());
            for (; !m_held_audio.empty(); m_held_audio.pop_front())
                LeaveOutAudio("no picture of its time came before the stop");
            if (m_audio_left_out > 0)
                DebugLog("RTMPFileWriterCommander: %d audio frames were left out of the chunks of this broadcast",
                         m_audio_left_out);
        }
        m_last_video_time = -1.0;
        const bool wasOpen = static_cast<bool>(m_writer);
        const bool finished = Mp4Close();
        // What was kept for lack of room is finished first, so it is listed in its place.
        RetryUnfinished();
        // A stop after a start that never ran queues no last pass.
        if (wasRunning)
            QueueConversion((wasOpen && finished) || m_chunk_salvaged, true, -1.0);
        m_reopen_after_failure = false;
        m_file_name.fullName.clear();
        ReleaseFolder();
        // The record goes only now, because Mp4Close above still gives it to the video stream.
        std::lock_guard<std::mutex> record(m_commandLock);
        m_avcc.clear();
        m_recording = false;
    }
    m_audio_format = 0;
    DebugLog("RTMPFileWriterCommander::OnStopCommandPacket() leave");
    // The stop is passed on after the file is closed and m_mutex released.
    CommandTarget::OnStopCommandPacket();
}
