#include "Commanders/StageFrames.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"

#include <memory>

bool frameRowsFit(const VideoFrame& frame, int64_t rowBytes) {
    if (frame.width <= 0 || frame.height <= 0 || !frame.data || rowBytes <= 0)
        return false;
    if (frame.bytesPerLine < rowBytes)
        return false;
    return int64_t(frame.bytesPerLine) * (frame.height - 1) + rowBytes <= int64_t(frame.length);
}

PacketMemoryAllocator* stagePacketMemory(CommandTarget* stage) {
    RootServices* root = RootServices::of(stage);
    return root ? root->packetMemory() : nullptr;
}

void reportStageNoMemory(CommandTarget* stage) {
    DebugLog("%s:: *** NO Memory!!", stage->className());
    postStageMemoryAlert(stage);
}

void postStageMemoryAlert(CommandTarget* stage) {
    if (RootServices* root = RootServices::of(stage)) {
        auto alert = std::make_unique<MemoryShortageAlertCmd>();
        alert->m_level = 3;
        root->execCommandInQtThread(std::move(alert));
    }
}
