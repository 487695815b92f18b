/*
 * Turns an interrupted recording into a playable one by repeating the writer's closing steps:
 * setup records become streams, the streams adopt the index files beside the MP4 file, the media
 * data is cut after the last whole frame, and the writer's Close adds the index. RecoverFolder
 * finds the paths and passes each to Recover, which calls finishRecording and then acts on its
 * verdict. The checks that need only reading come before the file is opened for update. Index
 * files are deleted after Close has succeeded, or together with a recording that is given up as
 * empty.
 */
#include "recording/FileWriterRecovery.h"

#include "Control/DebugLog.h"
#include "recording/FileWriterError.h"
#include "recording/FileWriterMp4.h"
#include "recording/FileWriterStreamAudio.h"
#include "recording/FileWriterStreamVideo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// Shared by the frame index files and the setup records, so one scan of the folder finds both
// kinds.
const char kIndexSuffix[] = ".hdr_tmp";
// "ftyp", "free" and the "mdat" header as FileWriterMp4::Open writes them: a file no longer holds
// no media byte.
constexpr int64_t kHeaderBytes = 56;
// Indexed by stream type minus one. The words must match FileWriterStream::StreamTypeName, since
// the index file names are built from them.
const char kTypeNames[][6] = {"Video", "Audio"};

// The length test comes first because the subtraction would wrap around for a text shorter than
// the suffix.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Index files of the recording at `path`: regular files named "<name>_..." ending in ".hdr_tmp".
std::vector<std::string> familyOf(const std::string& path) {
    std::vector<std::string> names;
    const std::string folder = folderOf(path);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
    // name. "rec/a.mp4" gives the prefix "a.mp4_"; the underscore keeps the files of "a.mp4x" out.
    const std::string prefix = path.substr(path.rfind('/') + 1) + "_";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0 && endsWith(name, kIndexSuffix))
            names.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    return names;
}

// Tries for the file's exclusive lock without waiting; EWOULDBLOCK means that another open of the
// file has it, be it in this process or in another. A lock won here ends with the close. A file
// that cannot be opened counts as not held.
bool held(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// Reads "key=value" lines. A line without '=' is skipped and a repeated key keeps its last value.
// A file that cannot be opened gives an empty map, which finishRecording then reports as damaged
// because "mdat" is missing.
std::map<std::string, std::string> readSetup(const std::string& name) {
    std::map<std::string, std::string> fields;
    FILE* file = std::fopen(name.c_str(), "rbe");
    if (!file)
        return fields;
    char line[8192];
    while (std::fgets(line, sizeof line, file)) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // Split at the first '=', so a value may hold more of them: "name=a=b" gives "a=b".
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            fields[text.substr(0, equals)] = text.substr(equals + 1);
    }
    std::fclose(file);
    return fields;
}

// True only when the value is a number up to its last character and fits 64 bits: "25x" fails at
// the 'x', and a number too large fails through errno, which strtoll does not reset itself. `out`
// may be changed even on failure, so test the answer first.
bool number(const std::map<std::string, std::string>& fields, const char* key, int64_t& out) {
    const auto found = fields.find(key);
    if (found == fields.end() || found->second.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(found->second.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// Two digits make a byte: "0164" appends 1 and 100. An empty text succeeds and appends nothing,
// which is why makeStream checks for an empty result as well. After a failure `out` may hold the
// bytes read so far.
bool hexBytes(const std::string& hex, std::vector<uint8_t>& out) {
    if (hex.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1)
            return false;
        out.push_back(uint8_t(value));
    }
    return true;
}

// The four bytes at `offset` of `file` equal `type`.
bool boxTypeAt(FILE* file, int64_t offset, const char* type) {
    char bytes[4] = {};
    return ::fseeko(file, off_t(offset), SEEK_SET) == 0 && std::fread(bytes, 1, 4, file) == 4 &&
           std::memcmp(bytes, type, 4) == 0;
}

// Builds a stream from its setup fields; it has no index files until it is added to the writer and
// adopts them. Type 1 becomes video, any other type audio. `reason` is set only when null is
// returned, and finishRecording relies on that: it later takes an empty reason to mean that
// nothing has failed.
std::unique_ptr<FileWriterStream> makeStream(const std::map<std::string, std::string>& fields, int type,
                                             std::string& reason) {
    int64_t timeScale = 0;
    // Zero must not pass, since the length in seconds is found by dividing by the time scale; the
    // upper bound keeps the cast to int exact.
    if (!number(fields, "timescale", timeScale) || timeScale < 1 || timeScale > INT32_MAX) {
        reason = "damaged setup record";
        return nullptr;
    }
    std::unique_ptr<FileWriterStream> stream;
    if (type == 1) {
        int64_t width = 0, height = 0;
        std::vector<uint8_t> avcc;
        const auto found = fields.find("avcc");
        if (!number(fields, "width", width) || !number(fields, "height", height) || found == fields.end() ||
            !hexBytes(found->second, avcc) || avcc.empty()) {
            reason = "damaged setup record";
            return nullptr;
        }
        auto video = std::make_unique<FileWriterStreamVideo>();
        video->InitVideo(int(width), int(height));
        video->SetAvcc(avcc.data(), int(avcc.size()));
        stream = std::move(video);
    } else {
        int64_t rate = 0, channels = 0, bitRate = 0, format = 0;
        if (!number(fields, "rate", rate) || !number(fields, "channels", channels) ||
            !number(fields, "bitrate", bitRate) || !number(fields, "format", format)) {
            reason = "damaged setup record";
            return nullptr;
        }
        auto audio = std::make_unique<FileWriterStreamAudio>();
        audio->InitAudio(int(rate), int(channels), int(bitRate), int(format));
        stream = std::move(audio);
    }
    stream->SetTimeScale(int(timeScale));
    const auto name = fields.find("name");
    if (name != fields.end())
        stream->SetStreamName(name->second);
    return stream;
}

// Whether the index beside `path` lists a frame whose bytes lie wholly in the file's `fileSize`
// bytes; true as well when there is no index to tell.
bool indexListsAWholeFrame(const std::string& path, int64_t fileSize) {
    bool anyIndex = false;
    for (int n = 0; n < FileWriterMp4::kMaxStreams; ++n) {
        for (const char* type : kTypeNames) {
            const std::string base = path + "_" + std::to_string(n) + "_" + type;
            FILE* sizes = std::fopen((base + "_framesize.hdr_tmp").c_str(), "rbe");
            FILE* positions = std::fopen((base + "_framepos.hdr_tmp").c_str(), "rbe");
            bool whole = false;
            uint32_t size = 0;
            int64_t position = 0;
            anyIndex = anyIndex || sizes || positions;
            // The two files are read in step, as record n of each describes the same frame; a
            // missing or cut-off record ends the search. In a file of 1000 bytes, 100 bytes at 900
            // are a whole frame and 100 bytes at 901 are not.
            while (sizes && positions && !whole && std::fread(&size, sizeof size, 1, sizes) == 1 &&
                   std::fread(&position, sizeof position, 1, positions) == 1)
                whole = position >= kHeaderBytes && position + int64_t(size) <= fileSize;
            if (sizes)
                std::fclose(sizes);
            if (positions)
                std::fclose(positions);
            if (whole)
                return true;
        }
    }
    // False makes the caller give the recording up for removal, so it is answered only when an
    // index was there and listed no whole frame.
    return !anyIndex;
}

// Works on one recording from the lock check to the deletion of its index files. Of the outcomes,
// `removed` is only a verdict here: nothing is deleted for it until Recover acts on it. With
// neither `finished` nor `removed` set, `reason` or `live` tells why.
FileWriterRecovery::Result finishRecording(const std::string& path, bool& live) {
    FileWriterRecovery::Result result;
    result.path = path;
    live = false;
    const std::vector<std::string> family = familyOf(path);
    if (std::any_of(family.begin(), family.end(), held)) {
        live = true;
        return result;
    }

    struct stat info {};
    // lstat does not follow a symbolic link, so a link in place of the media file is refused as
    // not regular.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        result.reason = "no media file";
        return result;
    }
    const int64_t fileSize = int64_t(info.st_size);
    if (fileSize <= kHeaderBytes) {
        result.reason = "it holds no frame";
        result.removed = true;
        return result;
    }

    // The setup records, numbered from 0 without gaps as the writer adds its streams.
    std::vector<std::pair<int, std::map<std::string, std::string>>> setups;
    // The first number without a record ends the list. The streams are later added in this same
    // order.
    for (int n = 0; n < FileWriterMp4::kMaxStreams; ++n) {
        bool found = false;
        for (int type = 1; type <= 2 && !found; ++type) {
            const std::string name = FileWriterStream::SetupFileName(path, n, kTypeNames[type - 1]);
            struct stat info {};
            if (::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                setups.emplace_back(type, readSetup(name));
                found = true;
            }
        }
        if (!found)
            break;
    }
    if (setups.empty()) {
        // Without its setup it cannot be finished; when its index shows that no frame reached the
        // disk whole, nothing is lost with it either.
        result.reason = FileWriterRecovery::kNoSetupRecord;
        if (!indexListsAWholeFrame(path, fileSize)) {
            result.reason = "it holds no whole frame";
            result.removed = true;
        }
        return result;
    }
    int64_t mediaDataPos = 0;
    std::string encoder;
    for (const auto& [type, fields] : setups) {
        int64_t pos = 0;
        // All setup records describe the same file, so they have to agree on where its media data
        // begins.
        if (!number(fields, "mdat", pos) || (mediaDataPos != 0 && pos != mediaDataPos)) {
            result.reason = "damaged setup record";
            return result;
        }
        mediaDataPos = pos;
        // The first encoder name that is not empty is used, whereas of the start times below the
        // last positive one stays.
        if (encoder.empty() && fields.count("encoder"))
            encoder = fields.at("encoder");
        int64_t start = 0;
        if (number(fields, "start", start) && start > 0)
            result.startMs = start;
    }

    FILE* file = std::fopen(path.c_str(), "rbe");
    // A box type stands four bytes into its box, after the size. The 16-byte "free" begins at
    // mediaDataPos - 16, hence its type at - 12. With mediaDataPos 48 the types are looked for at
    // 4, 36 and 52, and the file must be longer than 56 bytes.
    const bool headerSound = file && fileSize > mediaDataPos + 8 && boxTypeAt(file, 4, "ftyp") &&
                             boxTypeAt(file, mediaDataPos - 12, "free") &&
                             boxTypeAt(file, mediaDataPos + 4, "mdat");
    if (file)
        std::fclose(file);
    if (!headerSound) {
        result.reason = "damaged header";
        return result;
    }

    // Every stream is built before the writer opens the file, so a damaged record is found while
    // nothing is open for update.
    std::vector<std::unique_ptr<FileWriterStream>> streams;
    for (const auto& [type, fields] : setups) {
        auto stream = makeStream(fields, type, result.reason);
        if (!stream)
            return result;
        streams.push_back(std::move(stream));
    }

    FileWriterMp4 writer;
    if (!encoder.empty())
        writer.SetEncoderName(encoder);
    if (!writer.Resume(path, mediaDataPos)) {
        result.reason = "cannot open the file for update";
        return result;
    }
    // Starts right after the 8-byte "mdat" header and grows to the farthest end of a whole frame
    // in any stream; the file is cut there.
    int64_t mediaEnd = mediaDataPos + 8;
    int64_t videoFrames = 0;
    for (std::unique_ptr<FileWriterStream>& owned : streams) {
        FileWriterStream* stream = writer.StreamAdd(std::move(owned));
        // The file size is the limit for Adopt, which drops the frames at the end of the index
        // that reach past it.
        if (!stream || !stream->Adopt(fileSize)) {
            result.reason = "incomplete frame index";
            break;
        }
        mediaEnd = std::max(mediaEnd, stream->MediaEnd());
        result.frames += stream->FrameCount();
        // A video duration of 900000 at a time scale of 90000 gives 10 seconds.
        if (stream->GetStreamType() == 1) {
            videoFrames = stream->FrameCount();
            result.seconds = double(stream->Duration()) / stream->TimeScale();
        }
    }
    // Sound alone does not count: without a video frame the recording is marked for removal even
    // if audio frames were adopted.
    if (result.reason.empty() && videoFrames == 0) {
        result.reason = "it holds no whole video frame";
        result.removed = true;
    }
    // The call below names the base class to get round FileWriterMp4's own Close, which would
    // write "moov".
    if (!result.reason.empty()) {
        // Closed without an index: nothing of the file is changed.
        writer.FileWriterBase::Close();
        return result;
    }
    // Bytes past the last whole frame belong to no frame of the index.
    if (!writer.TruncateAt(mediaEnd) || !writer.Close()) {
        // The index files are still there on this way out, so a later run can try again.
        result.reason = "writing the index failed";
        return result;
    }
    // Only now does the MP4 file carry its own index, so the files beside it can go; any earlier,
    // a failure would lose the only copy.
    result.finished = true;
    for (const std::string& name : familyOf(path))
        ::unlink(name.c_str());
    return result;
}

} // namespace

// Does not look at locks itself: the caller has to know that nobody holds the index. A media file
// that is already gone is no error.
void FileWriterRecovery::Remove(const std::string& path) {
    for (const std::string& name : familyOf(path))
        ::unlink(name.c_str());
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        DebugLog("FileWriterRecovery: cannot remove %s: %s", path, std::strerror(errno));
}

// Writes a temporary file, syncs it and renames it over `path`, so `path` never shows a
// half-written record. The temporary name ends in ".tmp" and the process id, not in ".hdr_tmp", so
// familyOf does not take a leftover one for an index file.
bool FileWriterRecovery::StoreSetupRecord(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool stored = true;
    // write may take less than asked: of 300 bytes it may store 200, and the next round asks for
    // 100. A result of 0 counts as failure, which keeps the loop from spinning.
    for (size_t done = 0; stored && done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        stored = wrote > 0;
        done += stored ? size_t(wrote) : 0;
    }
    stored = stored && ::fsync(fd) == 0;
    const int savedErrno = errno;
    stored = ::close(fd) == 0 && stored;
    if (stored && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    // If everything was stored, the rename failed and errno is its own; otherwise the value saved
    // before close counts. It is picked before unlink can overwrite it.
    const int failure = stored ? errno : savedErrno;
    ::unlink(temporary.c_str());
    errno = failure;
    return false;
}

// Carries out the removal that finishRecording only asks for. After any other failure it looks at
// the index files once more, so a path that has none comes back as live too, without being
// reported as a loss.
FileWriterRecovery::Result FileWriterRecovery::Recover(const std::string& path, bool& live) {
    Result result = finishRecording(path, live);
    if (result.removed && !live)
        Remove(path);
    if (result.finished || result.removed || live)
        return result;
    // A second run that looked at the same recording at the same time may have finished it, or
    // hold it now: then it is not this run's to report.
    const std::vector<std::string> family = familyOf(path);
    if (family.empty() || std::any_of(family.begin(), family.end(), held))
        live = true;
    return result;
}

// Starts from the index files, not from the MP4 files, so a finished recording without index files
// is never opened. The set folds the several files of a recording into one path, and the folder is
// read to its end before Recover deletes anything in it.
std::vector<FileWriterRecovery::Result> FileWriterRecovery::RecoverFolder(const std::string& folder) {
    std::set<std::string> recordings;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // The last ".mp4_" ends the recording's name: in "a.mp4_0_Video_framesize.hdr_tmp" it
            // is at 1, and 1 + 4 characters give "a.mp4".
            const size_t mp4 = name.rfind(".mp4_");
            if (endsWith(name, kIndexSuffix) && mp4 != std::string::npos)
                recordings.insert(folder + "/" + name.substr(0, mp4 + 4));
        }
        ::closedir(dir);
    }
    std::vector<Result> results;
    for (const std::string& path : recordings) {
        // Index files without their recording save nothing; the stale-index cleanup takes them.
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        bool live = false;
        Result result = Recover(path, live);
        if (live)
            continue;
        if (result.finished)
            DebugLog("FileWriterRecovery: finished the interrupted recording %s: %s frames kept, %.1f s "
                     "recovered",
                     path, std::to_string(result.frames), result.seconds);
        else if (result.removed)
            DebugLog("FileWriterRecovery: removed the interrupted recording %s with its index: %s", path,
                     result.reason);
        else
            DebugLog(
                "FileWriterRecovery: cannot finish the interrupted recording %s (%s); it is left as it is",
                path, result.reason);
        results.push_back(std::move(result));
    }
    return results;
}
