/*
 * Finishes the recordings an interrupted run left behind, reports them and lists their chunks.
 * RecoverStreamFolder yields results of the kind the other steps take: WorthTelling decides, with
 * a marker file on disk, whether one is reported, ListChunks hands those in the mp4 folder to the
 * converter, and Tell puts them into one message box. The claimed folders and the sweep mutex live
 * in one object shared by the whole process. RecoverStreamFolder neither takes that mutex nor asks
 * InUse, so both are up to its caller.
 */
#include "recording/InterruptedRecordings.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "recording/ChunkConverter.h"
#include "recording/RecordingPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace {

// A recording that could not be finished is told of once: this file beside it says it was, and
// goes when the recording is finished after all.
const char kUnfinishedMarker[] = ".unfinished";
const char kTitle[] = "Marendowle Ostrivane";

// The sweep has a mutex of its own, so a long sweep does not hold up Claim, Release and InUse,
// which need `lock` just for a moment.
struct FoldersInUse {
    std::mutex lock;
    std::multiset<std::string> folders;
    std::mutex sweep;
};

FoldersInUse& foldersInUse() {
    static FoldersInUse inUse;
    return inUse;
}

} // namespace

// Two claims of one folder make two entries, so a single Release leaves it in use. Folders are
// compared as text: "/rec/a" and "/rec/a/" count as different ones.
void InterruptedRecordings::Claim(const std::string& folder) {
    FoldersInUse& inUse = foldersInUse();
    std::lock_guard<std::mutex> guard(inUse.lock);
    inUse.folders.insert(folder);
}

void InterruptedRecordings::Release(const std::string& folder) {
    FoldersInUse& inUse = foldersInUse();
    std::lock_guard<std::mutex> guard(inUse.lock);
    // Erasing through the iterator drops one claim; erasing by value would drop those of other
    // recorders in the same folder too. A release without a claim changes nothing.
    const auto found = inUse.folders.find(folder);
    if (found != inUse.folders.end())
        inUse.folders.erase(found);
}

bool InterruptedRecordings::InUse(const std::string& folder) {
    FoldersInUse& inUse = foldersInUse();
    std::lock_guard<std::mutex> guard(inUse.lock);
    return inUse.folders.count(folder) != 0;
}

std::mutex& InterruptedRecordings::SweepLock() {
    return foldersInUse().sweep;
}

std::vector<InterruptedRecordings::Result> InterruptedRecordings::RecoverStreamFolder(const std::string& folder,
                                                                                      bool removeStale) {
    std::vector<Result> results;
    for (const std::string& recordings : {folder, folder + "/mp4"}) {
        std::vector<std::string> unfinished;
        for (Result& result : FileWriterRecovery::RecoverFolder(recordings)) {
            // The path has to be copied here, before the result is moved into the list below.
            if (!result.finished && !result.removed)
                unfinished.push_back(result.path);
            results.push_back(std::move(result));
        }
        // What could not be finished keeps its index for another try or a hand repair.
        if (removeStale)
            RecordingPaths::RemoveStaleIndexFiles(recordings, unfinished);
    }
    return results;
}

// Not a pure query: it writes or removes the marker file. For a recording that stays unfinished,
// the first call answers true and the next one false, so ask once per result and keep the answer.
bool InterruptedRecordings::WorthTelling(const Result& result) {
    if (result.removed)
        return false;
    const std::string marker = result.path + kUnfinishedMarker;
    if (result.finished) {
        if (RecordingPaths::IsFile(marker) && std::remove(marker.c_str()) != 0)
            DebugLog("InterruptedRecordings: cannot remove %s: %s", marker, std::strerror(errno));
        return true;
    }
    if (RecordingPaths::IsFile(marker)) {
        DebugLog("InterruptedRecordings: %s was already reported as not finished; it is not reported again",
                 result.path);
        return false;
    }
    const std::string text = "This recording was interrupted and could not be finished (" + result.reason +
                             "). Its index files are kept for a repair. While this file is here, the "
                             "recorder does not report it again.\n";
    // A marker that cannot be written does not change the answer; the user still hears of the
    // recording now.
    if (!RecordingPaths::WriteFileReplacing(marker, text))
        DebugLog("InterruptedRecordings: cannot note that %s was reported; it will be reported again",
                 result.path);
    return true;
}

void InterruptedRecordings::ListChunks(ChunkConverter& converter, const ChunkPass& base,
                                       const std::vector<Result>& results, std::chrono::milliseconds wait) {
    const std::string chunkFolder = base.streamFolder + "/mp4";
    bool queued = false;
    for (const Result& result : results) {
        const size_t slash = result.path.rfind('/');
        // Takes direct children of the mp4 folder only. With the stream folder "/rec/a", the last
        // slash must be at 10, the length of "/rec/a/mp4": "/rec/a/mp4/x.mp4" passes,
        // "/rec/a/x.mp4" does not. A path without a slash fails as well.
        if (slash != chunkFolder.size() || result.path.compare(0, slash, chunkFolder) != 0)
            continue;
        ChunkPass pass = base;
        std::string name = result.path.substr(slash + 1);
        // Relies on the file name ending in a four-character extension: "x.mp4" becomes "x", which
        // also names the .ts segment.
        name.resize(name.size() - 4); // ".mp4"
        pass.chunkName = name;
        pass.startMs = double(result.startMs);
        pass.firstFrameMs = pass.startMs;
        pass.durationMs = result.seconds * 1000.0;
        // A chunk that is not finished is not converted, but the archive list is still closed.
        if (result.finished) {
            pass.mp4Path = result.path;
            pass.segmentPath = base.streamFolder + "/ts/" + name + ".ts";
        }
        converter.QueueRecovered(std::move(pass));
        queued = true;
    }
    if (queued)
        converter.WaitIdle(wait);
}

void InterruptedRecordings::Tell(RootServices& root, const std::vector<Result>& results) {
    if (results.empty())
        return;
    QString text;
    for (const Result& result : results) {
        const QString path = QString::fromStdString(result.path);
        text += (result.finished
                     ? root.translate(QT_TRANSLATE_NOOP(
                                          "GlobalCommander",
                                          "The recording %1 was interrupted; it has been finished (%2 s)."))
                           .arg(path)
                           .arg(result.seconds, 0, 'f', 1)
                     : root
                           .translate(QT_TRANSLATE_NOOP(
                               "GlobalCommander",
                               "The interrupted recording %1 could not be finished (%2); it is left as it "
                               "is."))
                           .arg(path, QString::fromStdString(result.reason))) +
                "\n";
    }
    // The box is handed over as a command for the Qt thread, so Tell itself may run on another
    // one. Trimming removes the line break after the last result.
    root.execCommandInQtThread(std::make_unique<MessageBoxCmd>(QString::fromUtf8(kTitle), text.trimmed(),
                                                               MessageBoxCmd::Ok, false, 0));
}
