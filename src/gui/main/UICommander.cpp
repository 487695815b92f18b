#include "gui/main/UICommander.h"
#include "gui/account/AboutDialogCommander.h"
#include "gui/controlbar/BroadcastDialogCommander.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/preferences/SaveRecordingWindowCommander.h"
#include "gui/widgets/MessageBoxCommander.h"
#include "monitoring/suggestions/MemorySuggestionCommander.h"
#include "monitoring/suggestions/QualitySuggestionCommander.h"

#include "Control/CommandCatalogue.h"

#include <algorithm>

UICommander::UICommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name),
      m_messageBoxCommander(std::make_unique<MessageBoxCommander>(this, "MessageBoxCommander")),
      m_qualitySuggestionCommander(
          std::make_unique<QualitySuggestionCommander>(this, "QualitySuggestionCommander")),
      m_memorySuggestionCommander(
          std::make_unique<MemorySuggestionCommander>(this, "MemorySuggestionCommander")),
      m_aboutDialogCommander(std::make_unique<AboutDialogCommander>(this, "AboutDialogCommander")),
      m_saveRecordingWindowCommander(
          std::make_unique<SaveRecordingWindowCommander>(this, "SaveRecordingWindowCommander")),
      m_broadcastDialogCommander(std::make_unique<BroadcastDialogCommander>(this, "ControlBarDialogCommander")) {
    addCommandTarget(m_messageBoxCommander.get());
    addCommandTarget(m_qualitySuggestionCommander.get());
    addCommandTarget(m_memorySuggestionCommander.get());
    addCommandTarget(m_aboutDialogCommander.get());
    addCommandTarget(m_saveRecordingWindowCommander.get());
    addCommandTarget(m_broadcastDialogCommander.get());
}

UICommander::~UICommander() {
    removeCommandTarget(m_broadcastDialogCommander.get());
    removeCommandTarget(m_saveRecordingWindowCommander.get());
    removeCommandTarget(m_aboutDialogCommander.get());
    removeCommandTarget(m_memorySuggestionCommander.get());
    removeCommandTarget(m_qualitySuggestionCommander.get());
    removeCommandTarget(m_messageBoxCommander.get());
}

void UICommander::execCommand(Command* command) {
    if (command->type() == ShowWindowsCmd::kTypeId) {
        logHandlerEnter(command);
        onShowWindowsCmd(command);
        logHandlerLeave(command);
    } else if (command->type() == GetVisibleWindowsCmd::kTypeId) {
        logHandlerEnter(command);
        onGetVisibleWindowsCmd(command);
        logHandlerLeave(command);
    } else if (command->type() == ShowProgressCmd::kTypeId) {
        onShowProgressCmd(command);
    } else if (command->type() == NotifyAudioVideoMuxerInternalQueueSizeCmd::kTypeId) {
        onNotifyAudioVideoMuxerInternalQueueSizeCmd(command);
    }
    CommandTarget::execCommand(command);
}

void UICommander::onShowWindowsCmd(Command* command) {
    m_shownWindows.store(static_cast<ShowWindowsCmd*>(command)->windows);
}

void UICommander::onGetVisibleWindowsCmd(Command* command) {
    int windows = m_shownWindows.load();
    if (m_messageBoxCommander->isBusy())
        windows |= MESSAGE_BOX_WINDOW;
    if (m_qualitySuggestionCommander->suggestionWindow())
        windows |= QUALITY_SUGGESTION_WINDOW;
    if (m_memorySuggestionCommander->suggestionWindow())
        windows |= MEMORY_SUGGESTION_WINDOW;
    static_cast<GetVisibleWindowsCmd*>(command)->windows |= windows;
}

void UICommander::onShowProgressCmd(Command* command) {
    auto* progress = static_cast<ShowProgressCmd*>(command);
    m_progressPercent = progress->percent;
    m_progressText = progress->text;
}

namespace {

int profileSlot(int profileId) {
    return std::clamp(profileId, 0, UICommander::kProfileSlots - 1);
}

} // namespace

void UICommander::onNotifyAudioVideoMuxerInternalQueueSizeCmd(Command* command) {
    auto* notice = static_cast<NotifyAudioVideoMuxerInternalQueueSizeCmd*>(command);
    MuxerQueueSizes& sizes = m_muxerQueueSizes[size_t(profileSlot(notice->profileId))];
    sizes.video = notice->firstQueueSize;
    sizes.audio = notice->secondQueueSize;
}

UICommander::MuxerQueueSizes UICommander::muxerQueueSizes(int profileId) const {
    return m_muxerQueueSizes[size_t(profileSlot(profileId))];
}
