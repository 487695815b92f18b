/*
 * Looks through the recording folder and the two folder levels below it, has interrupted
 * recordings recovered and their chunks listed, and reports the outcome once. The constructor
 * copies what the sweep needs into members and starts the thread; Run leads from the thread's
 * plain function pointer back to Sweep. For each folder, Sweep recovers first, then lists the
 * recovered chunks, and collects the results worth telling for the end.
 */
#include "recording/StartupRecovery.h"

#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "recording/ChunkConverter.h"
#include "recording/InterruptedRecordings.h"
#include "recording/RecordingPaths.h"
#include "settings/QuorvinSettings.h"

#include <mutex>
#include <vector>

namespace {

std::string nameOf(const std::string& folder) {
    // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole string is the name.
    return folder.substr(folder.rfind('/') + 1);
}

} // namespace

StartupRecovery::StartupRecovery(RootServices& root) : m_root(root) {
    m_videoFolder = root.GetVideoFolderPath();
    if (settings::QuorvinSettings* all = root.settingsRoot()) {
        m_tsUrl = all->GetGlobal()->TsUrlString();
        // For a list that the interrupted broadcast had not written yet.
        const auto general = all->GetGeneralLevel(all->GetCurrentSettingsLevel());
        const int64_t keyFrames = general->GetItemValue("keyFramesEvery").ToInt(0);
        // A missing or negative setting becomes 0, for which TargetDuration answers 1 second. With
        // no settings root at all, the header's defaults of 60 frames and 30 fps stay.
        m_keyFramesEvery = keyFrames > 0 ? unsigned(keyFrames) : 0;
        m_fps = general->Frames_per_second();
    }
    m_thread.setName("recording: recover");
    m_thread.setExecutedFunction(&StartupRecovery::Run);
    // Comes last because Sweep reads the members above without a lock.
    m_thread.start(this);
}

StartupRecovery::~StartupRecovery() {
    // The thread works through a bare pointer to this object, so its members must outlive the
    // sweep.
    Wait();
}

void StartupRecovery::Wait() {
    m_thread.wait();
}

int StartupRecovery::Run(void* self) {
    static_cast<StartupRecovery*>(self)->Sweep();
    return 0;
}

void StartupRecovery::Sweep() {
    // Held to the end of the function, through the conversions and the final message.
    std::lock_guard<std::mutex> sweep(InterruptedRecordings::SweepLock());
    // The folder itself (whole-file recordings), its stream or user folders, and the stream folders
    // in those; the "mp4" folders are swept with their stream folder.
    std::vector<std::string> folders = {m_videoFolder};
    for (const std::string& below : RecordingPaths::SubFolders(m_videoFolder)) {
        folders.push_back(below);
        for (const std::string& inner : RecordingPaths::SubFolders(below))
            if (nameOf(inner) != "mp4" && nameOf(inner) != "ts")
                folders.push_back(inner);
    }
    std::unique_ptr<ChunkConverter> converter;
    std::vector<FileWriterRecovery::Result> told;
    for (const std::string& folder : folders) {
        // A folder in use is left out entirely, so its recordings are neither recovered nor told.
        if (InterruptedRecordings::InUse(folder))
            continue;
        const std::vector<FileWriterRecovery::Result> results =
            InterruptedRecordings::RecoverStreamFolder(folder, true);
        if (results.empty())
            continue;
        // Results of the top folder are whole-file recordings, which have no lists.
        if (folder != m_videoFolder) {
            ChunkPass pass;
            pass.streamFolder = folder;
            pass.streamName = nameOf(folder);
            const std::string parent = folder.substr(0, folder.rfind('/'));
            // The depth tells the kind of broadcast. For "rec/user/stream" the parent is
            // "rec/user", not the recording folder, so it is multi-quality with user folder
            // "user"; for "rec/stream" the parent is "rec" itself.
            pass.multiQuality = parent != m_videoFolder;
            pass.userFolder = pass.multiQuality ? nameOf(parent) : std::string();
            pass.baseFolder = parent;
            pass.tsUrl = m_tsUrl;
            pass.keyFramesEvery = m_keyFramesEvery;
            pass.fps = m_fps;
            // No profiles are filled in here, and a variant list is built from them alone.
            pass.writeBaseFiles = false;
            // Created for the first folder that needs it and shared by the later ones.
            if (!converter)
                converter = std::make_unique<ChunkConverter>();
            InterruptedRecordings::ListChunks(*converter, pass, results, m_conversionWait);
        }
        for (const FileWriterRecovery::Result& result : results)
            if (InterruptedRecordings::WorthTelling(result))
                told.push_back(result);
    }
    DebugLog("StartupRecovery: %d interrupted recordings found in %s", int(told.size()), m_videoFolder);
    InterruptedRecordings::Tell(m_root, told);
}
