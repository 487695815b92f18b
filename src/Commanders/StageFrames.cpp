/*
 * Helpers for stages that build one frame from another: they size rows, check that a buffer holds
 * them, find the allocator and report a failed allocation. The allocator and the alert both depend
 * on the stage's RootServices; without it the allocator is null and no alert is posted.
 */
#include "Commanders/StageFrames.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"

#include <memory>

int stageBitsPerPixel(int32_t format) {
    switch (format) {
    case VideoFrame::RGB24:
        return 24;
    case VideoFrame::RGB32:
    case VideoFrame::BGR32:
        return 32;
    case VideoFrame::YUV12:
        return 12;
    case VideoFrame::UYVY:
    case VideoFrame::HDYC:
    case VideoFrame::YUVS422:
        return 16;
    case VideoFrame::V210:
        return 20;
    default:
        return 0;
    }
}

bool frameRowsFit(const VideoFrame& frame, int64_t rowBytes) {
    if (frame.width <= 0 || frame.height <= 0 || !frame.data || rowBytes <= 0)
        return false;
    if (frame.bytesPerLine < rowBytes)
        return false;
    // The last row needs no padding: three rows of 90 bytes at 100 bytes per line need 290 bytes,
    // not 300. The 64-bit product cannot overflow.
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
