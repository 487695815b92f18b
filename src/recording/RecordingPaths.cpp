/*
 * Gives recordings their names and handles their files and folders on disk: it makes text usable
 * as a path part, claims unused file names, swaps text files in whole, creates and lists folders,
 * and clears index files left by earlier runs. File names are claimed by the file system call
 * itself rather than by looking first, so two writers cannot be given the same one. Creating,
 * renaming and writing report failure as an empty string or false, with the reason logged. The
 * process start time, worked out once, is the only state kept between calls.
 */
#include "recording/RecordingPaths.h"

#include "Control/DebugLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

constexpr int kMaxNumberedName = 9999;
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kTextFileMode = 0644;
const char kIndexSuffix[] = ".hdr_tmp";

// Seconds since the epoch at which this process started: the boot time of /proc/stat plus the
// start tick of /proc/self/stat; the time of the first call when those cannot be read.
double processStartTime() {
    // Worked out on the first call and kept, the fallback included, so later calls compare against
    // the same moment.
    static const double start = [] {
        const double fallback = double(std::time(nullptr));
        std::ifstream stat("/proc/stat");
        std::string key;
        long long bootTime = -1;
        while (stat >> key) {
            if (key == "btime") {
                stat >> bootTime;
                break;
            }
        }
        std::ifstream self("/proc/self/stat");
        std::string line;
        std::getline(self, line);
        // The command name stands in parentheses and may itself hold spaces or a ')', so fields
        // are counted from the last one.
        const size_t close = line.rfind(')');
        if (bootTime < 0 || close == std::string::npos)
            return fallback;
        // Fields after the command name start with field 3 (the state); the start tick is field 22.
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        // Drops the 19 fields from 3 to 21, which leaves the start tick as the next one to read.
        for (int n = 3; n < 22 && fields >> field; ++n) {
        }
        long long ticks = -1;
        if (!(fields >> ticks) || ticks < 0)
            return fallback;
        // The tick counts from boot: with 100 ticks a second, tick 250000 is 2500 seconds after
        // the boot time.
        return double(bootTime) + double(ticks) / double(::sysconf(_SC_CLK_TCK));
    }();
    return start;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A running recording holds a lock on each of its index files (see FileWriterIndexFile).
bool heldByRunningRecording(const std::string& path) {
    // O_NOFOLLOW makes a symbolic link fail to open, so it counts as held and stays.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return true; // cannot look: leave it
    // LOCK_NB answers at once instead of waiting for a recording to end. A lock gained here is
    // given up again when the descriptor is closed.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace

// Replaces byte for byte, so the length stays and different names can become equal: "../x" first
// becomes ".._x", then "_._x". An empty name stays empty.
std::string RecordingPaths::SafeComponent(const std::string& name) {
    std::string safe = name;
    for (char& c : safe) {
        // Where char is signed, the bytes of UTF-8 letters would be negative and fall below 0x20
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f)
            c = '_';
    }
    if (!safe.empty() && safe.front() == '.')
        safe.front() = '_';
    return safe;
}

std::string RecordingPaths::LocalTimeStamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string RecordingPaths::NumberedName(const std::string& path, int n) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot in a folder name or at the start of the file name after a slash is no extension:
    // "/rec/clip.mp4" with 2 gives "/rec/clip-2.mp4", but "/a.b/clip" gives "/a.b/clip-2".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const size_t at = hasExtension ? dot : path.size();
    return path.substr(0, at) + "-" + std::to_string(n) + path.substr(at);
}

std::string RecordingPaths::CreateUnique(const std::string& path) {
    for (int n = 1; n <= kMaxNumberedName; ++n) {
        const std::string candidate = n == 1 ? path : NumberedName(path, n);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Only a taken name is worth another number; other errors end the search.
        if (errno != EEXIST) {
            DebugLog("RecordingPaths: cannot create %s: %s", candidate, std::strerror(errno));
            return {};
        }
    }
    DebugLog("RecordingPaths: cannot create %s: every numbered name up to %d is taken", path,
             kMaxNumberedName);
    return {};
}

std::string RecordingPaths::RenameUnique(const std::string& from, const std::string& to) {
    // Without this, the file would collide with itself below and be moved to a numbered name.
    if (from == to)
        return to;
    for (int n = 1; n <= kMaxNumberedName; ++n) {
        const std::string candidate = n == 1 ? to : NumberedName(to, n);
        // RENAME_NOREPLACE makes the check and the rename one step, so an existing recording is
        // not overwritten.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno != EEXIST) {
            DebugLog("RecordingPaths: cannot rename %s to %s: %s", from, candidate, std::strerror(errno));
            return {};
        }
    }
    DebugLog("RecordingPaths: cannot rename %s to %s: every numbered name up to %d is taken", from, to,
             kMaxNumberedName);
    return {};
}

// The temporary file lies beside the target, so the final rename stays on one file system and
// readers see either the old text or the new, whole. On failure the old file stays.
bool RecordingPaths::WriteFileReplacing(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    // Readable as the umask allows, so a web server can publish it, but never writable by others.
    ::unlink(temporary.c_str());
    // O_EXCL refuses an existing file, so a leftover of the same name has to be unlinked first.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kTextFileMode);
    FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        DebugLog("RecordingPaths: cannot write %s: %s", temporary, std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
        }
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept because fclose may change errno before the failure is logged.
    const int savedErrno = errno;
    // Closing flushes the buffer, so a full disk may show up only here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        DebugLog("RecordingPaths: cannot write %s: %s", temporary,
                 std::strerror(written ? errno : savedErrno));
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        DebugLog("RecordingPaths: cannot replace %s: %s", path, std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool RecordingPaths::IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RecordingPaths::IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> RecordingPaths::SubFolders(const std::string& folder) {
    std::vector<std::string> folders;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        // lstat does not follow links, so a linked folder is left out, unlike in IsFolder.
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            folders.push_back(path);
    }
    ::closedir(dir);
    std::sort(folders.begin(), folders.end());
    return folders;
}

bool RecordingPaths::MakeFolder(const std::string& path) {
    // Each missing folder from the top down, readable as the umask allows but never writable by
    // others; folders that stand already keep their mode.
    int error = 0;
    // For "/a/b" this tries "/a", then the whole path. The break below is needed because npos + 1
    // wraps to 0 and would start the search over.
    for (size_t end = path.find('/', 1); !IsFolder(path); end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        // EEXIST is no error here, since another thread or process may have just made the folder;
        // the check after the loop decides.
        if (!IsFolder(part) && ::mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST)
            error = errno;
        if (end == std::string::npos)
            break;
    }
    if (IsFolder(path))
        return true;
    DebugLog("RecordingPaths: cannot create the folder %s: %s", path,
             error ? std::strerror(error) : "not a folder");
    return false;
}

// Removes an index file only when it is a regular file, belongs to no recording in `keep`, was
// last written before this process started and is not locked. Returns how many went, 0 for a
// folder that cannot be opened.
int RecordingPaths::RemoveStaleIndexFiles(const std::string& folder, const std::vector<std::string>& keep) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    const double started = processStartTime();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!endsWith(name, kIndexSuffix))
            continue;
        const std::string path = folder + "/" + name;
        const bool kept = std::any_of(keep.begin(), keep.end(), [&path](const std::string& recording) {
            // The "_" keeps "/r/a.mp4" from also matching "/r/a.mp42_1.hdr_tmp". The comparison is
            // textual, so `keep` must spell the folder as `folder` does.
            return path.compare(0, recording.size() + 1, recording + "_") == 0;
        });
        if (kept)
            continue;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const double written = double(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
        // The age is tested first, so files written since this process started are not even
        // opened; the lock protects those of longer-running processes.
        if (written >= started || heldByRunningRecording(path))
            continue;
        if (::unlink(path.c_str()) == 0)
            ++removed;
        else
            DebugLog("RecordingPaths: cannot remove the stale index %s: %s", path, std::strerror(errno));
    }
    ::closedir(dir);
    if (removed > 0)
        DebugLog("RecordingPaths: removed %d stale index files in %s", removed, folder);
    return removed;
}
