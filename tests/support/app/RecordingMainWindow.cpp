/*
 * Commands that reach the double are logged under one lock, and a question gets its answer written
 * into the command object itself before the base class handles it. Notifications such as progress
 * texts or window masks also leave their value in a list of their own. Packets take another path:
 * those on ReceivePacket are deleted unread, while command packets are noted first. The accessors
 * return copies made under the same lock, so a test never walks a list that another thread is
 * extending.
 */
#include "support/app/RecordingMainWindow.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/GuiThread.h"

#include <mutex>

RecordingMainWindow::RecordingMainWindow(CommandTarget* parent)
    : CommandTarget(parent, "RecordingMainWindow") {}

// The lock covers the record and the answers but is released before the base class call, so
// whatever the base does with the command runs without the record being held.
void RecordingMainWindow::execCommand(Command* command) {
    {
        std::lock_guard<Mutex> lock(m_lock);
        // Recorded ahead of the switch, so types without a case below also show up in seen() and
        // count(). isGuiThread() has to be asked here, on the thread that delivers the command.
        m_seen.push_back({command->type(), command->typeStr(), isGuiThread()});
        switch (command->type()) {
        case GetGameModeCmd::kTypeId:
            static_cast<GetGameModeCmd*>(command)->answer = gameMode;
            break;
        case GameReadyCmd::kTypeId:
            static_cast<GameReadyCmd*>(command)->answer = gameReady;
            break;
        case GetCameraModeCmd::kTypeId:
            static_cast<GetCameraModeCmd*>(command)->answer = cameraMode;
            break;
        case GetAllAudioDeviceCountCmd::kTypeId:
            static_cast<GetAllAudioDeviceCountCmd*>(command)->count = audioDeviceCount;
            break;
        // Kind 1 gets the camera count, kind 2 the screen count and any other kind an empty list.
        // With cameraAudioSources at 2, kind 1 yields two identical entries named "source"; assign
        // replaces whatever the list held.
        case GetAudioDeviceListCmd::kTypeId: {
            auto* list = static_cast<GetAudioDeviceListCmd*>(command);
            const int sources = list->kind == 1   ? cameraAudioSources
                                : list->kind == 2 ? screenAudioSources
                                                  : 0;
            list->devices.assign(size_t(sources), AudioDeviceEntry{"source", 0, "", ""});
            break;
        }
        case ShowWindowsCmd::kTypeId:
            m_windowMasks.push_back(static_cast<ShowWindowsCmd*>(command)->windows);
            break;
        case SetProgressMaxCmd::kTypeId:
            m_progressMaxima.push_back(static_cast<SetProgressMaxCmd*>(command)->steps);
            break;
        case ShowProgressCmd::kTypeId:
            m_progressTexts.push_back(static_cast<ShowProgressCmd*>(command)->text);
            break;
        // Shares its list with ShowProgressCmd, so the texts of both stay in the order in which
        // they arrived.
        case ShowStartingProgressCmd::kTypeId:
            m_progressTexts.push_back(static_cast<ShowStartingProgressCmd*>(command)->text);
            break;
        case BroadcastingModeCmd::kTypeId:
            m_broadcastingModes.push_back(static_cast<BroadcastingModeCmd*>(command)->BroadcastingMode);
            break;
        case ShowMainDialogOnStop::kTypeId:
            m_mainDialogCodes.push_back(static_cast<ShowMainDialogOnStop*>(command)->errorCode);
            break;
        default:
            break;
        }
    }
    CommandTarget::execCommand(command);
}

// The receiver owns the packet, so it is deleted here even though nothing is read from it.
void RecordingMainWindow::ReceivePacket(Packet* packet, int) {
    delete packet;
}

// The cast is unchecked: what arrives through this method must be a CommandPacket. Its fields are
// copied before the packet is deleted.
void RecordingMainWindow::ReceiveCommandPacket(Packet* packet, int) {
    auto* command = static_cast<CommandPacket*>(packet);
    {
        std::lock_guard<Mutex> lock(m_lock);
        m_packets.push_back({command->code, command->profileId, command->unscaled});
    }
    delete packet;
}

std::vector<RecordingMainWindow::Seen> RecordingMainWindow::seen() const {
    return copyLocked(m_seen);
}

// Counts in place under the lock instead of copying the whole record through seen(); a type that
// never came gives 0.
int RecordingMainWindow::count(int type) const {
    std::lock_guard<Mutex> lock(m_lock);
    int found = 0;
    for (const Seen& entry : m_seen)
        found += entry.type == type ? 1 : 0;
    return found;
}

std::vector<int> RecordingMainWindow::windowMasks() const {
    return copyLocked(m_windowMasks);
}

std::vector<int> RecordingMainWindow::progressMaxima() const {
    return copyLocked(m_progressMaxima);
}

std::vector<QString> RecordingMainWindow::progressTexts() const {
    return copyLocked(m_progressTexts);
}

std::vector<int> RecordingMainWindow::broadcastingModes() const {
    return copyLocked(m_broadcastingModes);
}

std::vector<int> RecordingMainWindow::mainDialogCodes() const {
    return copyLocked(m_mainDialogCodes);
}

std::vector<RecordingMainWindow::SeenPacket> RecordingMainWindow::packets() const {
    return copyLocked(m_packets);
}

// Empties the records in one locked step, so no command can land between two of them. The preset
// answers stay as they are.
void RecordingMainWindow::clear() {
    std::lock_guard<Mutex> lock(m_lock);
    m_seen.clear();
    m_windowMasks.clear();
    m_progressMaxima.clear();
    m_progressTexts.clear();
    m_broadcastingModes.clear();
    m_mainDialogCodes.clear();
    m_packets.clear();
}
