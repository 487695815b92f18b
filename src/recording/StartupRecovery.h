#pragma once

#include "Control/Thread.h"

#include <chrono>
#include <memory>
#include <string>

class RootServices;

// Finishes, once at program start, the recordings an earlier run left unfinished anywhere in the
// recording folder: whole-file recordings in the folder itself, chunks in the stream folders below
// it (one level, or two for the user folders of multi-quality broadcasts). The rules are those of a
// recorder's start (InterruptedRecordings): only recordings whose index no live process holds, the
// stale index files removed, what holds no frame removed, what cannot be finished left as it is and
// named once; finished chunks are converted and listed in their own stream folder's lists. The user
// hears of it in one message.
//
// The sweep runs on a thread of its own, so the window is not held; a recorder that starts
// meanwhile waits for it before it looks at its folders. The destructor waits for the sweep, so the
// object goes before the root it reports to.
class StartupRecovery {
public:
    // Reads the recording folder and the settings on the calling thread and starts the sweep.
    explicit StartupRecovery(RootServices& root);
    ~StartupRecovery();
    StartupRecovery(const StartupRecovery&) = delete;
    StartupRecovery& operator=(const StartupRecovery&) = delete;

    // Waits until the sweep is over.
    void Wait();

private:
    static int Run(void* self);
    void Sweep();

    RootServices& m_root;
    std::string m_videoFolder;
    std::string m_tsUrl;
    unsigned m_keyFramesEvery = 60;
    double m_fps = 30;
    std::chrono::milliseconds m_conversionWait{60000};
    Thread m_thread;
};
