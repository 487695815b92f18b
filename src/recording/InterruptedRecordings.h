#pragma once

#include "recording/ChunkPass.h"
#include "recording/FileWriterRecovery.h"

#include <QString>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

class ChunkConverter;
class RootServices;

// What the recorders' starts and the sweep at program start share to finish the recordings an
// earlier run left unfinished: the stream folders live recorders of this process write into (never
// swept), one sweep at a time, the rule for what the user hears of, and the listing of finished
// chunks in their own stream folder's lists.
//
// Any thread.
class InterruptedRecordings {
public:
    using Result = FileWriterRecovery::Result;

    // The folders the recorders of this process record into now (counted: two may share one).
    static void Claim(const std::string& folder);
    static void Release(const std::string& folder);
    static bool InUse(const std::string& folder);
    // Held over every sweep, so that two never take up the same recording.
    static std::mutex& SweepLock();

    // Finishes the recordings in `folder` and in its "mp4" folder. With `removeStale`, the stale index
    // files there go as well, but those of recordings that could not be finished stay.
    static std::vector<Result> RecoverStreamFolder(const std::string& folder, bool removeStale);

    // Whether the user is to hear of `result`: always of a finished recording, once of one that could
    // not be finished (a marker file beside it remembers that it was told), never of a removed one.
    static bool WorthTelling(const Result& result);

    // Lists the chunks among `results` that lie in the "mp4" folder of `pass.streamFolder`, after the
    // segments that folder's lists hold already, and closes its archive list. `pass` gives the rest
    // of each chunk's pass. Waits, bounded by `wait`, until that is done.
    static void ListChunks(ChunkConverter& converter, const ChunkPass& pass, const std::vector<Result>& results,
                           std::chrono::milliseconds wait);

    // One message box that names every result; nothing when there are none.
    static void Tell(RootServices& root, const std::vector<Result>& results);
};
