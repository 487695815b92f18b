#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Finishes MP4 recordings that a crashed, killed or powered-off run left without "moov": the media
// data is in the file, the frame index and each stream's setup record in the ".hdr_tmp" files
// beside it. A recording whose index files a live process still holds is never touched; one that
// holds no whole frame (a kill or a full disk right after it was opened) is removed with its index
// files; one that cannot be finished keeps its file and its index files as they are.
class FileWriterRecovery {
public:
    struct Result {
        std::string path;
        bool finished = false;
        int64_t frames = 0;  // frames kept, all streams
        double seconds = 0;  // length of the recovered video
        int64_t startMs = 0; // where the file began on the broadcast's time line
        std::string reason;  // why it could not be finished
        bool removed = false; // it held no whole frame and is gone with its index files
    };

    // Why a recording without its setup records cannot be finished.
    static constexpr const char* kNoSetupRecord = "no setup record";

    // Finishes every unfinished recording in `folder` (not below it) and logs each. Recordings still
    // being written, and index files whose MP4 file is gone, are not listed.
    static std::vector<Result> RecoverFolder(const std::string& folder);
    // Finishes one recording in place. `live` is set, and nothing done, while another process holds
    // its index; also when an attempt failed because another process took the recording up meanwhile
    // (its index is held or gone afterwards).
    static Result Recover(const std::string& path, bool& live);
    // Removes the recording at `path` and the index files beside it.
    static void Remove(const std::string& path);
    // Stores a setup record (FileWriterMp4::UnstoredSetupRecords) whole at `path`, replacing what a
    // full disk left there, owner-only and synced; false (errno set) while there is no room.
    static bool StoreSetupRecord(const std::string& path, const std::string& text);
};
