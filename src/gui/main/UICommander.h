#pragma once

#include "Control/CommandTarget.h"

#include <QString>

#include <array>
#include <atomic>
#include <memory>

class AboutDialogCommander;
class BroadcastDialogCommander;
class MemorySuggestionCommander;
class MessageBoxCommander;
class QualitySuggestionCommander;
class SaveRecordingWindowCommander;

// The root of the GUI: it owns the window commanders and shows or hides their windows. Not
// threaded; built, used and destroyed on the GUI thread, where every GUI command reaches it.
// Until the windows exist it keeps the mask of the windows it was asked to show. Its first child is
// the MessageBoxCommander, which answers every message-box request of the program; the two hint
// commanders (frame rate, low memory), the about box's commander and, last, the save-recording
// dialog's commander follow it, then the control bar's commander. It also keeps what the windows will show: the waiting window's
// progress and, per quality profile, the two queue sizes of the output chain's muxer for the
// statistics window.
class UICommander : public CommandTarget {
public:
    UICommander(CommandTarget* parent, const char* name);
    ~UICommander() override;

    void execCommand(Command* command) override;
    void onShowWindowsCmd(Command* command);
    void onGetVisibleWindowsCmd(Command* command);
    void onShowProgressCmd(Command* command);
    void onNotifyAudioVideoMuxerInternalQueueSizeCmd(Command* command);

    MessageBoxCommander& messageBoxCommander() { return *m_messageBoxCommander; }
    QualitySuggestionCommander& qualitySuggestionCommander() { return *m_qualitySuggestionCommander; }
    MemorySuggestionCommander& memorySuggestionCommander() { return *m_memorySuggestionCommander; }
    AboutDialogCommander& aboutDialogCommander() { return *m_aboutDialogCommander; }
    SaveRecordingWindowCommander& saveRecordingWindowCommander() { return *m_saveRecordingWindowCommander; }
    BroadcastDialogCommander& broadcastDialogCommander() { return *m_broadcastDialogCommander; }

    // The GuiWindowMask of the windows shown now.
    int shownWindows() const { return m_shownWindows.load(); }
    // The waiting window's bar and text as the last ShowProgressCmd set them.
    int progressPercent() const { return m_progressPercent; }
    const QString& progressText() const { return m_progressText; }
    // The muxer queue sizes last reported for a profile id (clamped to 0..31).
    struct MuxerQueueSizes {
        int video = 0;
        int audio = 0;
    };
    static constexpr int kProfileSlots = 32;
    MuxerQueueSizes muxerQueueSizes(int profileId) const;

private:
    std::unique_ptr<MessageBoxCommander> m_messageBoxCommander;
    std::unique_ptr<QualitySuggestionCommander> m_qualitySuggestionCommander;
    std::unique_ptr<MemorySuggestionCommander> m_memorySuggestionCommander;
    std::unique_ptr<AboutDialogCommander> m_aboutDialogCommander;
    std::unique_ptr<SaveRecordingWindowCommander> m_saveRecordingWindowCommander;
    std::unique_ptr<BroadcastDialogCommander> m_broadcastDialogCommander;
    std::atomic<int> m_shownWindows{0};
    // GUI thread only.
    int m_progressPercent = 0;
    QString m_progressText;
    std::array<MuxerQueueSizes, kProfileSlots> m_muxerQueueSizes{};
};
