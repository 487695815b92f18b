/*
 * Writes an MP4 file in two phases: Open lays down "ftyp", a spare "free" box and an unfinished
 * "mdat" header, and Close completes that header and appends "moov" with tables built from the
 * streams' frame indexes. Track headers are written before the tables that settle the final
 * durations, so the header writers note field positions in m_tracks and the tables go back and
 * patch them. The tables are streamed in blocks through the shared buffers m_records32,
 * m_records64 and m_out, which exist only during Close. If any step fails, the partial index is
 * cut off and the streams' index files may be kept so that the recording can be finished later.
 */
#include "recording/FileWriterMp4.h"

#include "Control/AudioPayloadFormat.h"
#include "Control/DebugLog.h"
#include "recording/FileWriterError.h"
#include "recording/FileWriterStream.h"
#include "recording/FileWriterStreamAudio.h"
#include "recording/FileWriterStreamVideo.h"
#include "recording/FrameRateStandart.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

// Records handled per block when tables are built. The output buffer has 8 bytes for each, which
// fits the widest encodings: a 64-bit position or a pair of 32-bit numbers.
constexpr int64_t kBlockRecords = 65536;
// Ticks per second for the movie and track headers. Stream durations are converted to it: 96000
// ticks at 48000 per second become 180000.
constexpr int64_t kMovieTimeScale = 90000;
constexpr uint32_t kSizePlaceholder = 0xCCCCCCCC;
// Seconds from 1904-01-01 to 1970-01-01.
constexpr int64_t kMp4EpochOffset = 2082844800;

void putBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void putBE64(uint8_t* p, uint64_t v) {
    putBE32(p, uint32_t(v >> 32));
    putBE32(p + 4, uint32_t(v));
}

// A value needs the 64-bit field form when its high 32 bits are above zero.
bool needsLongForm(int64_t v) {
    // 0xFFFFFFFF still fits the short form, 0x100000000 is the first value that does not. The
    // shift is signed, so a negative value also counts as short.
    return (v >> 32) > 0;
}

// The sampling-frequency index of an AudioSpecificConfig; 15 (explicit rate) is not used here.
int samplingFrequencyIndex(int rate) {
    // The position in this list is the code itself, so the order must not change: 44100 gives 4
    // and 48000 gives 3.
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};
    for (int i = 0; i < int(std::size(rates)); ++i) {
        if (rates[i] == rate)
            return i;
    }
    return 0;
}

} // namespace

FileWriterMp4::FileWriterMp4() {
    m_kind = 1;
}

// Tables need this class's members and the streams, so an open file has to be finished here,
// before the base destructor runs. The qualified call makes plain that no override of a derived
// class can take part at this point.
FileWriterMp4::~FileWriterMp4() {
    if (!IsOpen())
        return;
    DebugLog("FileWriterMp4: %s still open when the writer goes, finishing it", Path());
    FileWriterMp4::Close();
}

uint32_t FileWriterMp4::Mp4CurrentTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The local wall-clock time read as if it were UTC: seconds since 1970 in local time.
    const int64_t localSeconds = int64_t(timegm(&local));
    // The value is returned byte-reversed, ready for the plain Write_uint in WriteTimes; passing
    // it to Write_uintI would swap it a second time.
    return Invert32(uint32_t(localSeconds + kMp4EpochOffset));
}

// Starts a box with a size that is not yet known and returns the box's position, which the caller
// hands to BoxEnd once the content is written. Boxes nest, so an inner one must be ended before
// the one around it. The placeholder has four equal bytes and therefore needs no byte swap.
int64_t FileWriterMp4::BoxBegin(const char* type) {
    const int64_t start = FilePos();
    Write_uint(kSizePlaceholder);
    Write_buffer(type, 4);
    return start;
}

// The version byte is followed by 24 bits of flags, high byte first. Version 1 announces 64-bit
// times and durations, so the fields that follow must be written with the matching longForm.
void FileWriterMp4::WriteFullBoxHeader(int version, uint32_t flags) {
    Write_byte(version);
    Write_byte(int(flags >> 16));
    Write_byte(int(flags >> 8));
    Write_byte(int(flags));
}

void FileWriterMp4::WriteTimes(bool longForm) {
    // Creation and modification time; the held value is already byte-reversed.
    for (int i = 0; i < 2; ++i) {
        // A zero high half followed by the 32-bit time makes one 64-bit big-endian number.
        if (longForm)
            Write_uint(0);
        Write_uint(m_creationTime);
    }
}

// longForm must equal the choice made when the header was first written, because a patch with the
// other width would overwrite the neighbouring field or leave half of the old value.
void FileWriterMp4::WriteDuration(int64_t duration, bool longForm) {
    if (longForm)
        Write_longI(uint64_t(duration));
    else
        Write_uintI(uint32_t(duration));
}

void FileWriterMp4::WriteMatrix() {
    // The identity transform: 0x00010000 is 1.0 in 16.16 fixed point, and the last element is 1.0
    // in 2.30.
    const uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : matrix)
        Write_uintI(v);
}

// The order of the three boxes matters, because FinishMediaData later relies on "free" standing
// directly before "mdat". In a new file "ftyp" takes 32 bytes, so "free" starts at 32, "mdat" at
// 48 and the media data at 56.
bool FileWriterMp4::Open(const std::string& path) {
    if (!FileWriterBase::Open(path))
        return false;
    m_unstoredSetups.clear();
    m_creationTime = Mp4CurrentTime();
    m_movieDurationPos = 0;
    m_movieHeaderLong = false;
    // Positions left from an earlier recording would send later patches to wrong places in the new
    // file.
    for (TrackPositions& track : m_tracks)
        track = TrackPositions{};

    const int64_t ftyp = BoxBegin("ftyp");
    Write_buffer("isom", 4);
    Write_uintI(512);
    Write_buffer("isomavc1M4V mp42", 16);
    BoxEnd(ftyp);

    m_freePos = FilePos();
    // Four bytes of size, four of type and eight of zeros: 16 bytes that can be given up if "mdat"
    // needs its longer header.
    Write_uintI(16);
    Write_buffer("free", 4);
    Write_long(0);

    m_mediaDataPos = FilePos();
    Write_uint(kSizePlaceholder);
    Write_buffer("mdat", 4);
    return GetFileError() == FileWriterOk;
}

// Continues a file whose opening boxes are already on disk, so nothing is written here and the
// positions are derived from mediaDataPos alone. That value is the one SetupRecord stores under
// "mdat".
bool FileWriterMp4::Resume(const std::string& path, int64_t mediaDataPos) {
    if (mediaDataPos < 24 || !Reopen(path))
        return false;
    m_creationTime = Mp4CurrentTime();
    m_movieDurationPos = 0;
    m_movieHeaderLong = false;
    for (TrackPositions& track : m_tracks)
        track = TrackPositions{};
    // Matches the layout of Open: the 16-byte "free" box ends where "mdat" begins.
    m_freePos = mediaDataPos - 16;
    m_mediaDataPos = mediaDataPos;
    return true;
}

// Describes a stream as key=value lines, with the values needed to write its track again without
// the live encoder. The dynamic type of the stream decides which of the video or audio lines are
// added.
std::string FileWriterMp4::SetupRecord(const FileWriterStream& stream) const {
    std::string text = "type=" + std::to_string(stream.GetStreamType()) +
                       "\ntimescale=" + std::to_string(stream.TimeScale()) +
                       "\nmdat=" + std::to_string(m_mediaDataPos) +
                       "\nstart=" + std::to_string(TimelineStart()) + "\nencoder=" + EncoderName() +
                       "\nname=" + stream.StreamName() + "\n";
    if (const auto* video = dynamic_cast<const FileWriterStreamVideo*>(&stream)) {
        text += "width=" + std::to_string(video->Width()) + "\nheight=" + std::to_string(video->Height()) +
                "\navcc=";
        static const char digits[] = "0123456789abcdef";
        // Binary data goes into the text as two lowercase hex digits per byte, high half first, so
        // 0x4D becomes "4d".
        for (int i = 0; i < video->AvccSize(); ++i) {
            text += digits[video->Avcc()[i] >> 4];
            text += digits[video->Avcc()[i] & 15];
        }
        text += "\n";
    } else if (const auto* audio = dynamic_cast<const FileWriterStreamAudio*>(&stream)) {
        text += "rate=" + std::to_string(audio->SampleRate()) +
                "\nchannels=" + std::to_string(audio->ChannelCount()) +
                "\nbitrate=" + std::to_string(audio->BitRate()) +
                "\nformat=" + std::to_string(audio->Format()) + "\n";
    }
    return text;
}

// Ends the recording and returns true only if both the tables and the base class's close
// succeeded. The steps depend on their order: stop the streams, fix the end of the media data,
// complete the "mdat" header, write "moov", and only then close the file. The base close runs
// after a failure too.
bool FileWriterMp4::Close() {
    if (!IsOpen())
        return FileWriterBase::Close();
    if (!IsStopped())
        Stop();

    // Taken before any table is written, so it marks both the end of "mdat" and the point to cut
    // back to if the index fails.
    const int64_t mediaEnd = FilePos();
    bool finished = false;
    if (mediaEnd > 0 && AllStreamsSound()) {
        // Tables are written only from whole, unbroken indexes; anything else would mismatch.
        m_records64.resize(kBlockRecords);
        m_records32.resize(kBlockRecords);
        m_out.resize(kBlockRecords * 8);
        if (FinishMediaData(mediaEnd)) {
            WriteMoovAtom();
            // The movie header comes before the tracks, so it was written with the duration known
            // at that time. A video track with a constant frame rate recalculates m_videoDuration
            // while its tables are written, and the field is patched from it here.
            m_movieDuration = m_videoDuration;
            if (FileSeek(m_movieDurationPos))
                WriteDuration(m_movieDuration, m_movieHeaderLong);
            FileFlush();
        }
        // Asked a second time because reading the indexes or writing the tables can fail after the
        // first check passed.
        finished = AllStreamsSound();
        m_records64 = {};
        m_records32 = {};
        m_out = {};
    }
    if (!finished) {
        // With the setup records on disk, the frame index can still finish the file up to its last
        // whole frame (FileWriterRecovery), now or once there is room again; a setup record the
        // disk had no room for is handed to the caller to store again first.
        // Not when an index file could not be created: a file under its name is not this one's.
        const FileWriterStream* first = Streams().empty() ? nullptr : Streams().front().get();
        bool keep = first && first->SetupWritten();
        for (const std::unique_ptr<FileWriterStream>& stream : Streams())
            keep = keep && stream->GetStreamError() != FileWriterCantOpen;
        DebugLog("FileWriterMp4: %s is not a finished recording (%s): %s", Path(), FailureText(),
                 keep ? "its frame index is kept to finish it later" : "no index written");
        // The cut needs the open file handle, so it comes before the base class's Close.
        DiscardIndex(mediaEnd);
        if (keep)
            for (const std::unique_ptr<FileWriterStream>& stream : Streams()) {
                stream->KeepIndexFiles();
                if (stream->SetupWritten() && !stream->SetupStored())
                    m_unstoredSetups.push_back({stream->SetupPath(), stream->SetupText()});
            }
    }
    const bool closed = FileWriterBase::Close();
    return finished && closed;
}

// Gives the first known cause: an error of the output file outranks those of the streams, which
// are tried in order. The last text covers a recording that was refused although no error code is
// set.
const char* FileWriterMp4::FailureText() const {
    if (GetFileError() != FileWriterOk)
        return FileWriterErrorText(GetFileError());
    for (const std::unique_ptr<FileWriterStream>& stream : Streams()) {
        if (stream->GetStreamError() != FileWriterOk)
            return stream->StreamErrorText();
    }
    return "incomplete frame index";
}

// Completes the "mdat" size, counted from the start of its header to end. Up to 2 GiB the existing
// 8-byte header is kept; beyond that it is rebuilt with a 64-bit size.
bool FileWriterMp4::FinishMediaData(int64_t end) {
    const int64_t size = end - m_mediaDataPos;
    if (size <= 0x80000000LL) {
        WriteHeaderSize32(m_mediaDataPos, 0);
        return GetFileError() == FileWriterOk;
    }
    DebugLog("FileWriterMp4: Write 64bit 'mdat' atom, some players don't support it");
    // The 24 bytes of "free" and the "mdat" header become an 8-byte "free" and a 16-byte "mdat"
    // header, so the media data stays where it is.
    if (!FileSeek(m_freePos))
        return false;
    Write_uintI(8);
    Write_buffer("free", 4);
    // With "free" at 32 and "mdat" at 48, the shortened "free" ends at 40 and the new 16-byte
    // header covers 40 to 56, exactly where the media data already starts. Frame positions
    // recorded earlier therefore stay valid.
    m_mediaDataPos = m_freePos + 8;
    // A size of 1 tells readers that the real size follows the type as a 64-bit number; the two
    // placeholders reserve that field.
    Write_uintI(1);
    Write_buffer("mdat", 4);
    Write_uint(kSizePlaceholder);
    Write_uint(kSizePlaceholder);
    // The size helper is given only the start of the box, so the file position has to stand at the
    // end of the media data again. The tables are also written from there.
    if (!FileSeek(end))
        return false;
    WriteHeaderSize64(m_mediaDataPos, 0);
    return GetFileError() == FileWriterOk;
}

// Cuts a partly written index off, leaving the file with nothing after the media data. The stdio
// buffer has to be emptied before the cut, since the cut works on the descriptor and a later flush
// could append the old bytes again.
void FileWriterMp4::DiscardIndex(int64_t mediaEnd) {
    FILE* file = FileHandle();
    if (!file || mediaEnd <= 0)
        return;
    // Media data still buffered goes out if it can; what cannot be written is dropped, not retried.
    if (std::fflush(file) != 0)
        __fpurge(file);
    struct stat info {};
    const int fd = fileno(file);
    if (::fstat(fd, &info) == 0 && info.st_size > mediaEnd && ::ftruncate(fd, off_t(mediaEnd)) != 0)
        DebugLog("FileWriterMp4: could not cut the unfinished index off %s", Path());
}

void FileWriterMp4::WriteMoovAtom() {
    const int64_t moov = BoxBegin("moov");
    WriteMainHeaderAtom();
    for (const std::unique_ptr<FileWriterStream>& stream : Streams()) {
        // The track writers use the stream number as an index into m_tracks, so it is checked
        // before any of them runs.
        if (stream->StreamNumber() < 0 || stream->StreamNumber() >= kMaxStreams) {
            DebugLog("FileWriterMp4: stream %d left out, at most %d streams are written",
                     stream->StreamNumber(), kMaxStreams);
            continue;
        }
        WriteStreamTrack(stream.get());
    }
    BoxEnd(moov);
}

void FileWriterMp4::WriteMainHeaderAtom() {
    const int64_t mvhd = BoxBegin("mvhd");
    // Remembered because Close patches this duration later and must use the same width.
    m_movieHeaderLong = needsLongForm(m_movieDuration);
    WriteFullBoxHeader(m_movieHeaderLong ? 1 : 0, 0);
    WriteTimes(m_movieHeaderLong);
    Write_uintI(uint32_t(kMovieTimeScale));
    m_movieDurationPos = FilePos();
    WriteDuration(m_movieDuration, m_movieHeaderLong);
    Write_uintI(0x00010000); // rate 1.0
    Write_usintI(0x0100);    // volume 1.0
    Write_usint(0);
    Write_uint(0);
    Write_uint(0);
    WriteMatrix();
    for (int i = 0; i < 6; ++i)
        Write_uint(0);
    // Track IDs are stream numbers plus one, so streams 0 and 1 use IDs 1 and 2 and the next free
    // one is 3.
    Write_uintI(uint32_t(Streams().size() + 1)); // next track ID
    BoxEnd(mvhd);
}

// Both headers must come before the media information, because the time tables in it patch the
// durations at the positions those headers recorded. A stream of another type gets an empty
// "minf".
void FileWriterMp4::WriteStreamTrack(FileWriterStream* stream) {
    const int64_t trak = BoxBegin("trak");
    WriteStreamTrackHeader(stream);
    const int64_t mdia = BoxBegin("mdia");
    WriteStreamMediaHeader(stream);
    WriteStreamHeaderReference(stream);
    const int64_t minf = BoxBegin("minf");
    if (stream->GetStreamType() == 1) {
        if (auto* video = dynamic_cast<FileWriterStreamVideo*>(stream))
            WriteStreamVideoMeadiaInfo(video);
    } else if (stream->GetStreamType() == 2) {
        if (auto* audio = dynamic_cast<FileWriterStreamAudio*>(stream))
            WriteStreamAudioMeadiaInfo(audio);
    }
    BoxEnd(minf);
    BoxEnd(mdia);
    BoxEnd(trak);
}

void FileWriterMp4::WriteStreamTrackHeader(FileWriterStream* stream) {
    TrackPositions& track = m_tracks[stream->StreamNumber()];
    // The track header counts in movie ticks, while the media header keeps the stream's own ticks.
    const int64_t duration = stream->Duration() * kMovieTimeScale / stream->TimeScale();
    const int64_t tkhd = BoxBegin("tkhd");
    track.trackHeaderLong = needsLongForm(duration);
    // Flag 1 marks the track as enabled.
    WriteFullBoxHeader(track.trackHeaderLong ? 1 : 0, 1);
    WriteTimes(track.trackHeaderLong);
    Write_uintI(uint32_t(stream->StreamNumber() + 1)); // track ID
    Write_uint(0);
    track.trackDurationPos = FilePos();
    WriteDuration(duration, track.trackHeaderLong);
    Write_uint(0);
    Write_uint(0);
    Write_usint(0); // layer
    Write_usint(0); // alternate group
    // Volume in 8.8 fixed point: 1.0 for audio, 0 for everything else.
    Write_usintI(stream->GetStreamType() == 2 ? 0x0100 : 0);
    Write_usint(0);
    WriteMatrix();
    const auto* video = stream->GetStreamType() == 1 ? dynamic_cast<FileWriterStreamVideo*>(stream) : nullptr;
    // Width and height are 16.16 fixed point, so 1920 is stored as 0x07800000. Tracks without a
    // picture store 0.
    Write_uintI(video ? uint32_t(video->Width()) << 16 : 0);
    Write_uintI(video ? uint32_t(video->Height()) << 16 : 0);
    BoxEnd(tkhd);
}

void FileWriterMp4::WriteStreamMediaHeader(FileWriterStream* stream) {
    TrackPositions& track = m_tracks[stream->StreamNumber()];
    const int64_t mdhd = BoxBegin("mdhd");
    track.mediaHeaderLong = needsLongForm(stream->Duration());
    WriteFullBoxHeader(track.mediaHeaderLong ? 1 : 0, 0);
    WriteTimes(track.mediaHeaderLong);
    // The time scale's position is kept as well as the duration's, because a standard frame rate
    // can replace both.
    track.mediaTimeScalePos = FilePos();
    Write_uintI(uint32_t(stream->TimeScale()));
    track.mediaDurationPos = FilePos();
    WriteDuration(stream->Duration(), track.mediaHeaderLong);
    // Three 5-bit letters, each counted from 'a' as 1: e=5, n=14 and g=7 give 5*1024 + 14*32 + 7 =
    // 0x15C7.
    Write_usintI(0x15C7); // "eng"
    Write_usint(0);
    BoxEnd(mdhd);
}

void FileWriterMp4::WriteStreamHeaderReference(FileWriterStream* stream) {
    const int64_t hdlr = BoxBegin("hdlr");
    Write_uint(0);
    const int type = stream->GetStreamType();
    if (type == 2)
        Write_buffer("mhlr", 4);
    else
        Write_uint(0);
    Write_buffer(type == 1 ? "vide" : type == 2 ? "soun" : "unkn", 4);
    for (int i = 0; i < 3; ++i)
        Write_uint(0);
    const std::string name = stream->StreamName();
    // The extra byte is the terminating zero, which is part of the name field.
    Write_buffer(name.c_str(), name.size() + 1);
    BoxEnd(hdlr);
}

// The sizes are fixed, so they are written directly: the "url " box has 12 bytes, "dref" has 16
// more around it, which makes 28, and "dinf" adds its 8-byte header to reach 36.
void FileWriterMp4::WriteDataInformation() {
    Write_uintI(36);
    Write_buffer("dinf", 4);
    Write_uintI(28);
    Write_buffer("dref", 4);
    Write_uint(0);
    Write_uintI(1);
    Write_uintI(12);
    Write_buffer("url ", 4);
    Write_uintI(1); // version 0, flags 1: the media is in this file
}

// A single entry says that every chunk holds one sample. This is why WriteStco can list one
// position per frame, and both would have to change together.
void FileWriterMp4::WriteSampleToChunk() {
    Write_uintI(28);
    Write_buffer("stsc", 4);
    Write_uint(0);
    Write_uintI(1);
    Write_uintI(1); // first chunk
    Write_uintI(1); // samples per chunk
    Write_uintI(1); // sample description index
}

// Leaves three nested boxes open and returns the innermost. The caller ends the entry first and
// "stsd" next, and keeps "stbl" open until the sample tables are in it.
int64_t FileWriterMp4::SampleEntryBegin(const char* type, int64_t& stbl, int64_t& stsd) {
    stbl = BoxBegin("stbl");
    stsd = BoxBegin("stsd");
    Write_uint(0);
    Write_uintI(1); // one entry
    const int64_t entry = BoxBegin(type);
    const uint8_t reserved[6] = {};
    Write_buffer(reserved, sizeof reserved);
    Write_usintI(1); // data reference index
    return entry;
}

void FileWriterMp4::WriteStreamVideoMeadiaInfo(FileWriterStreamVideo* stream) {
    Write_uintI(20);
    Write_buffer("vmhd", 4);
    Write_uintI(1); // version 0, flags 1
    for (int i = 0; i < 4; ++i)
        Write_usint(0); // graphics mode, opcolor
    WriteDataInformation();

    int64_t stbl = 0, stsd = 0;
    const int64_t avc1 = SampleEntryBegin("avc1", stbl, stsd);
    Write_usint(0);
    Write_usint(0);
    for (int i = 0; i < 3; ++i)
        Write_uint(0);
    Write_usintI(uint16_t(stream->Width()));
    Write_usintI(uint16_t(stream->Height()));
    // Horizontal and vertical resolution, 72 dpi in 16.16 fixed point.
    Write_uintI(0x00480000);
    Write_uintI(0x00480000);
    Write_uint(0);
    Write_usintI(1); // frame count
    // A fixed 32-byte field: one length byte and up to 31 characters, with zeros filling the rest.
    // A longer encoder name is cut.
    uint8_t compressor[32] = {};
    const std::string& encoder = EncoderName();
    const size_t n = std::min<size_t>(encoder.size(), 31);
    compressor[0] = uint8_t(n);
    std::copy_n(encoder.begin(), n, compressor + 1);
    Write_buffer(compressor, sizeof compressor);
    // A colour depth of 24 bits, followed by -1 for no colour table.
    Write_usintI(0x0018);
    Write_usintI(0xFFFF);
    const int64_t avcC = BoxBegin("avcC");
    Write_buffer(stream->Avcc(), size_t(stream->AvccSize()));
    std::string hex;
    hex.reserve(size_t(stream->AvccSize()) * 3);
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < stream->AvccSize(); ++i) {
        hex += digits[stream->Avcc()[i] >> 4];
        hex += digits[stream->Avcc()[i] & 15];
        hex += ' ';
    }
    DebugLog("Mp4: avcc %d [%s]", stream->AvccSize(), hex);
    BoxEnd(avcC);
    BoxEnd(avc1);
    BoxEnd(stsd);

    double fps = 0;
    int averageDuration = 0;
    // 0 means the durations vary and each run must be listed. 1 means constant but not a listed
    // standard rate, and other values name a format of FrameRateStandart.
    const int rate = DetectConstantFrameRate(stream, fps, averageDuration);
    if (rate == 0) {
        WriteStts(stream);
    } else {
        long timeScale = 0, frameDuration = 0;
        std::string name;
        if (FrameRateStandart::GetFormatDesc(rate, nullptr, &timeScale, &frameDuration, &name)) {
            DebugLog("Mp4: Detected standard frame rate: %d/%d '%s'", timeScale, frameDuration, name);
        } else {
            // Without a standard format the stream keeps its time scale and uses the rounded
            // average duration for every frame.
            timeScale = stream->TimeScale();
            frameDuration = averageDuration;
            DebugLog("Mp4: Detected custom frame rate: %.2f fps %d/%d", fps, timeScale, frameDuration);
        }
        WriteSttsConstantFrameRate(stream, frameDuration, int(timeScale));
        stream->SetTimeScale(int(timeScale));
        // Rebuilt from the duration actually written, in movie ticks: 300 frames of 1001 at a
        // scale of 30000 give 900900, which is 10.01 seconds. Close puts this value into the movie
        // header.
        m_videoDuration = int64_t(frameDuration) * stream->FrameCount() * kMovieTimeScale / timeScale;
    }
    WriteStss(stream);
    WriteSampleToChunk();
    WriteStsz(stream);
    WriteStco(stream);
    BoxEnd(stbl);
}

void FileWriterMp4::WriteStreamAudioMeadiaInfo(FileWriterStreamAudio* stream) {
    Write_uintI(16);
    Write_buffer("smhd", 4);
    Write_uint(0);
    Write_usint(0); // balance
    Write_usint(0);
    WriteDataInformation();

    int64_t stbl = 0, stsd = 0;
    const int64_t mp4a = SampleEntryBegin("mp4a", stbl, stsd);
    Write_uint(0);
    Write_uint(0);
    Write_usintI(uint16_t(stream->ChannelCount()));
    Write_usintI(16); // sample size
    Write_usint(0);
    Write_usint(0);
    // The sample rate is the integer part of a 16.16 number.
    Write_uintI(uint32_t(stream->SampleRate()) << 16);

    const int64_t esds = BoxBegin("esds");
    Write_uint(0);
    const bool aac = stream->Format() == int(AudioPayloadFormat::Aac);
    // The object type tells a player how to decode the data: 0x6B is MPEG-1 audio, 0x40 is MPEG-4
    // audio and 0xFF is unspecified.
    int objectType = 0x6B;
    if (aac) {
        objectType = 0x40;
    } else if (stream->Format() != int(AudioPayloadFormat::Mp3)) {
        DebugLog("FileWriterMp4: audio format %d has no object type, written as unspecified",
                 stream->Format());
        objectType = 0xFF;
    }
    Write_byte(0x03); // ES descriptor
    // Descriptor lengths count the bytes after the length byte. AAC adds a 4-byte decoder
    // description, so the inner length grows from 13 to 17 and the outer one from 21 to 25; a
    // change to the fields below must be carried into both.
    Write_byte(aac ? 25 : 21);
    Write_usintI(uint16_t(stream->StreamNumber() + 1));
    Write_byte(0);
    Write_byte(0x04); // decoder configuration
    Write_byte(aac ? 17 : 13);
    Write_byte(objectType);
    Write_byte(0x15); // audio stream
    Write_byte(0);    // buffer size, 24 bits
    Write_usint(0);
    // The maximum bit rate, converted from thousands to bits per second; the zero after it leaves
    // the average unspecified.
    Write_uintI(uint32_t(stream->BitRate()) * 1000);
    Write_uint(0);
    if (aac) {
        // Packs 5 bits of object type (2 for AAC-LC), 4 bits of frequency index and 4 bits of
        // channel count. Stereo at 44100 gives 0x1000 + 0x200 + 0x10 = 0x1210.
        const uint16_t config = uint16_t(2 << 11 | samplingFrequencyIndex(stream->SampleRate()) << 7 |
                                         (stream->ChannelCount() & 15) << 3);
        Write_byte(0x05);
        Write_byte(2);
        Write_usintI(config);
    }
    Write_byte(0x06); // SL configuration
    Write_byte(1);
    Write_byte(2);
    BoxEnd(esds);
    BoxEnd(mp4a);
    BoxEnd(stsd);

    WriteSttsAudioFix(stream, m_movieDuration);
    WriteSampleToChunk();
    WriteStsz(stream);
    WriteStco(stream);
    BoxEnd(stbl);
}

// Decides whether one duration can stand for all frames. The shortest and longest frame must lie
// close to the rounded average, and the total rebuilt from that average must stay close to the
// real one. It returns 0 if not, otherwise the standard format or 1.
int FileWriterMp4::DetectConstantFrameRate(FileWriterStream* stream, double& fps, int& frameDuration) {
    const int64_t n = stream->FrameCount();
    // Guards the divisions below; the output parameters then keep the caller's values.
    if (n == 0 || stream->Duration() <= 0)
        return 0;
    const double average = double(stream->Duration()) / double(n);
    frameDuration = int(average + 0.5);
    fps = stream->TimeScale() / average;
    DebugLog("Mp4: Average frame duration %.2f(%d)/%d (%.4f)", average, frameDuration, stream->TimeScale(),
             fps);

    // One thousandth of a frame. At 3003 ticks, deviations up to 3 pass; below 1000 ticks the
    // limit is under one tick, so all frames must be equal.
    const double tolerance = frameDuration * 0.001;
    const double minDiff = std::fabs(double(stream->DurationMin() - frameDuration));
    const double maxDiff = std::fabs(double(stream->DurationMax() - frameDuration));
    if (maxDiff > tolerance || minDiff > tolerance) {
        DebugLog(
            "Mp4: ConstantFrameRate fail: Bad frame duration min(%d) max(%d) min_diff(%.2f) max_diff(%.2f)",
            stream->DurationMin(), stream->DurationMax(), minDiff, maxDiff);
        return 0;
    }
    // Rounding adds up over a long recording. At 90000 ticks per second the limit is 180: 1000
    // frames averaging 3003.4 ticks are rebuilt 400 ticks short and so fail, though each frame may
    // pass.
    const int64_t recalc = int64_t(frameDuration) * n;
    const int64_t diff = std::llabs(recalc - stream->Duration());
    const int64_t limit = int64_t(stream->TimeScale() * 0.002);
    if (diff > limit) {
        DebugLog("Mp4: ConstantFrameRate fail: Bad total duration difference (%d) recalc(%d) diff(%d)",
                 stream->Duration(), recalc, diff);
        return 0;
    }
    const int standard = FrameRateStandart::FormatFind(fps, 0.001);
    return standard != 0 ? standard : 1;
}

// Patches the duration and time scale of a track whose headers are already in the file. The widths
// chosen there are reused, and the file position is restored because the caller is still adding
// boxes behind it.
void FileWriterMp4::RewriteStreamDuration(FileWriterStream* stream, int64_t duration, int timeScale) {
    const TrackPositions& track = m_tracks[stream->StreamNumber()];
    const int64_t back = FilePos();
    if (FileSeek(track.mediaDurationPos))
        WriteDuration(duration, track.mediaHeaderLong);
    if (FileSeek(track.mediaTimeScalePos))
        Write_uintI(uint32_t(timeScale));
    if (FileSeek(track.trackDurationPos))
        WriteDuration(duration * kMovieTimeScale / timeScale, track.trackHeaderLong);
    FileSeek(back);
}

void FileWriterMp4::WriteSttsConstantFrameRate(FileWriterStream* stream, int64_t frameDuration,
                                               int timeScale) {
    const int64_t stts = BoxBegin("stts");
    Write_uint(0);
    Write_uintI(1);
    Write_uintI(uint32_t(stream->FrameCount()));
    Write_uintI(uint32_t(frameDuration));
    BoxEnd(stts);
    // The header must agree with the table, so the total is recalculated from the single duration
    // and not taken from the measured one.
    RewriteStreamDuration(stream, frameDuration * stream->FrameCount(), timeScale);
}

void FileWriterMp4::WriteStts(FileWriterStream* stream) {
    const int64_t stts = BoxBegin("stts");
    WriteSttsEntries(stream, false, 0);
    BoxEnd(stts);
}

// Writes the audio time table with the samples past limit shortened, so that the track does not
// run much beyond it. The limit comes in movie ticks and is converted first: 900900 becomes 480480
// at a scale of 48000.
void FileWriterMp4::WriteSttsAudioFix(FileWriterStream* stream, int64_t limit) {
    const int64_t limitTicks = limit * stream->TimeScale() / kMovieTimeScale;
    const int64_t stts = BoxBegin("stts");
    const int64_t newSum = WriteSttsEntries(stream, true, limitTicks);
    DebugLog("Mp4: new audio duration (%d) instead of (%d)", newSum, stream->Duration());
    m_audioDuration = newSum * kMovieTimeScale / stream->TimeScale();
    RewriteStreamDuration(stream, newSum, stream->TimeScale());
    BoxEnd(stts);
}

// Writes the body of a time table as runs of equal durations and returns the sum of what was
// written. The number of runs is known only at the end, so a zero is written first and patched
// afterwards.
int64_t FileWriterMp4::WriteSttsEntries(FileWriterStream* stream, bool shorten, int64_t limit) {
    Write_uint(0);
    const int64_t countPos = FilePos();
    Write_uint(0);

    const int64_t total = int64_t(stream->GetFrameDurationCount());
    uint32_t entries = 0;
    int64_t sum = 0, newSum = 0;
    for (int64_t at = 0; at < total && stream->GetStreamError() == FileWriterOk;) {
        const int64_t got = stream->GetFrameDurationBuffer(at, kBlockRecords, m_records64.data());
        if (got <= 0)
            break;
        // Entries of (count, delta); a run never continues across a block boundary.
        size_t blockEntries = 0;
        uint32_t count = 0, delta = 0;
        for (int64_t i = 0; i < got; ++i) {
            int64_t duration = m_records64[size_t(i)];
            sum += duration;
            // Compares the sum of the original durations, and leaves the last sample alone. With a
            // limit of 2500, five samples of 1024 become 1024, 1024, 10, 10, 1024, which gives
            // three entries and a sum of 3092.
            if (shorten && sum > limit && at + i != total - 1)
                duration = 10;
            newSum += duration;
            if (count > 0 && (duration >> 32) == 0 && uint32_t(duration) == delta) {
                ++count;
                continue;
            }
            if (count > 0) {
                putBE32(&m_out[blockEntries * 8], count);
                putBE32(&m_out[blockEntries * 8 + 4], delta);
                ++blockEntries;
            }
            count = 1;
            delta = uint32_t(duration);
        }
        // The last run of the block is still pending here. At least one record was read, so its
        // count is not zero, and a block can never yield more entries than records, which is what
        // m_out has room for.
        putBE32(&m_out[blockEntries * 8], count);
        putBE32(&m_out[blockEntries * 8 + 4], delta);
        ++blockEntries;
        Write_buffer(m_out.data(), blockEntries * 8);
        entries += uint32_t(blockEntries);
        at += got;
    }
    const int64_t back = FilePos();
    if (FileSeek(countPos))
        Write_uintI(entries);
    FileSeek(back);
    return newSum;
}

// Copies an index into the file block by block, turning each record into outWidth big-endian
// bytes; outWidth may be at most 8 to fit m_out. The caller has already written the entry count,
// so a read that ends early leaves the table incomplete, and Close checks the streams again after
// all tables.
template <typename Record, typename Reader, typename Encoder>
void FileWriterMp4::WriteTable(uint64_t total, std::vector<Record>& records, Reader read, Encoder encode,
                               size_t outWidth) {
    for (int64_t at = 0; at < int64_t(total);) {
        const int64_t got = read(at, records.data());
        if (got <= 0)
            return;
        for (int64_t i = 0; i < got; ++i)
            encode(&m_out[size_t(i) * outWidth], records[size_t(i)]);
        Write_buffer(m_out.data(), size_t(got) * outWidth);
        at += got;
    }
}

void FileWriterMp4::WriteStss(FileWriterStream* stream) {
    const int64_t stss = BoxBegin("stss");
    Write_uint(0);
    const uint64_t total = stream->GetKeyFrameCount();
    Write_uintI(uint32_t(total));
    WriteTable(
        total, m_records32,
        [stream](int64_t at, uint32_t* out) { return stream->GetKeyFrameIndex(at, kBlockRecords, out); },
        [](uint8_t* p, uint32_t frame) { putBE32(p, frame + 1); }, 4);
    BoxEnd(stss);
}

void FileWriterMp4::WriteStsz(FileWriterStream* stream) {
    const int64_t stsz = BoxBegin("stsz");
    Write_uint(0);
    Write_uint(0); // sizes differ per sample
    const uint64_t total = stream->GetFrameSizeCount();
    Write_uintI(uint32_t(total));
    WriteTable(
        total, m_records32,
        [stream](int64_t at, uint32_t* out) { return stream->GetFrameSizeBuffer(at, kBlockRecords, out); },
        [](uint8_t* p, uint32_t size) { putBE32(p, size); }, 4);
    BoxEnd(stsz);
}

void FileWriterMp4::WriteStco(FileWriterStream* stream) {
    // One width serves the whole table, so the largest position decides: up to 0xFFFFFFFF the
    // 32-bit "stco" is enough, above it every entry takes 8 bytes.
    const bool wide = needsLongForm(stream->GetFramePositionMax());
    const int64_t stco = BoxBegin(wide ? "co64" : "stco");
    Write_uint(0);
    const uint64_t total = stream->GetFramePositionCount();
    Write_uintI(uint32_t(total));
    auto read = [stream](int64_t at, int64_t* out) {
        return stream->GetFramePositionBuffer(at, kBlockRecords, out);
    };
    if (wide)
        WriteTable(
            total, m_records64, read, [](uint8_t* p, int64_t pos) { putBE64(p, uint64_t(pos)); }, 8);
    else
        WriteTable(
            total, m_records64, read, [](uint8_t* p, int64_t pos) { putBE32(p, uint32_t(pos)); }, 4);
    BoxEnd(stco);
}
