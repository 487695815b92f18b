#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"

#include <QString>

#include <mutex>
#include <string>
#include <vector>

// Stands in for the GUI root, the main window and the audio grabber: answers their questions
// (game mode and whether a game is ready, camera mode, audio source count and lists) with set values and
// records every command it sees, with the thread it arrived on. Start and stop packets on its input pins are
// recorded too, so it can take the place of the frame clock behind the root's output pin.
//
// Commands may arrive on any thread; the record is locked.
class RecordingMainWindow : public CommandTarget {
public:
    struct Seen {
        int type = 0;
        std::string typeStr;
        bool onGuiThread = false;
    };
    struct SeenPacket {
        int code = 0;
        int profileId = 0;
        bool unscaled = false;
    };

    explicit RecordingMainWindow(CommandTarget* parent);

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;

    // Answers.
    bool gameMode = false;
    int gameReady = 1;
    bool cameraMode = true;
    int audioDeviceCount = 1;
    int cameraAudioSources = 1;
    int screenAudioSources = 0;

    // Records, safe to read once the commands have run.
    std::vector<Seen> seen() const;
    int count(int type) const;
    std::vector<int> windowMasks() const;
    std::vector<int> progressMaxima() const;
    std::vector<QString> progressTexts() const;
    std::vector<int> broadcastingModes() const;
    std::vector<int> mainDialogCodes() const;
    std::vector<SeenPacket> packets() const;
    void clear();

private:
    template <typename T> std::vector<T> copyLocked(const std::vector<T>& record) const {
        std::lock_guard<Mutex> lock(m_lock);
        return record;
    }

    mutable Mutex m_lock;
    std::vector<Seen> m_seen;
    std::vector<int> m_windowMasks;
    std::vector<int> m_progressMaxima;
    std::vector<QString> m_progressTexts;
    std::vector<int> m_broadcastingModes;
    std::vector<int> m_mainDialogCodes;
    std::vector<SeenPacket> m_packets;
};
