#pragma once

#include <ctime>
#include <string>
#include <vector>

// File-system rules every recorder follows: names from outside enter paths only made safe,
// recordings are created exclusively (an existing file is never emptied or replaced), text files
// are replaced whole through a temporary name, and only stale index files of dead runs are removed.
//
// Any thread; nothing here keeps state except the process start time read once.
class RecordingPaths {
public:
    // A name from settings or the service made safe as one path component: "/", "\", control
    // characters and a leading "." become "_". An empty name stays empty.
    static std::string SafeComponent(const std::string& name);

    // Creates `path` exclusively (owner read/write, empty); when the name is taken, tries
    // "-2", "-3"... before the extension. Answers the path created, or "" with the reason logged.
    static std::string CreateUnique(const std::string& path);

    // Renames `from` to `to`, or to the first free "-2", "-3"... form of it; never onto an existing
    // file. Answers the new path, or "" with the reason logged.
    static std::string RenameUnique(const std::string& from, const std::string& to);

    // Replaces the file at `path` with `text`: written to a temporary name beside it, then renamed
    // over it, so a reader sees the old or the new file whole. False with the reason logged.
    static bool WriteFileReplacing(const std::string& path, const std::string& text);

    // Creates the folder with its parents. False with the reason logged.
    static bool MakeFolder(const std::string& path);
    static bool IsFolder(const std::string& path);
    // A regular file, or a link to one.
    static bool IsFile(const std::string& path);
    // The folders directly in `folder` (full paths, sorted): real folders only, never a link, and
    // none whose name starts with ".".
    static std::vector<std::string> SubFolders(const std::string& folder);

    // Removes the "*.hdr_tmp" index files in `folder` (not below it) that are regular files (never a
    // link), were last written before this process started and are not held open by a running
    // recording. The index files of the recordings in `keep` (full paths of their MP4 files) stay.
    // Answers how many went.
    static int RemoveStaleIndexFiles(const std::string& folder, const std::vector<std::string>& keep = {});

    // The local time as recording names carry it: "%d%02d%02d-%02d%02d%02d".
    static std::string LocalTimeStamp(std::time_t when);

    // `path` with "-n" inserted before its extension (after the last "/").
    static std::string NumberedName(const std::string& path, int n);
};
