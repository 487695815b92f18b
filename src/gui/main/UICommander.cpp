#include "gui/main/UICommander.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/widgets/MessageBoxCommander.h"

#include "Control/CommandCatalogue.h"

#include <algorithm>

UICommander::UICommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name),
      m_messageBoxCommander(std::make_unique<MessageBoxCommander>(this, "MessageBoxCommander")) {
    addCommandTarget(m_messageBoxCommander.get());
}

UICommander::~UICommander() {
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
