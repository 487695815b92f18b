/*
 * Consumes each tick and sends one black picture in its place, in memory from the root's allocator
 * when there is a root. If that memory cannot be had, the tick passes without a picture.
 */
#include "capture/DesktopStandInGrabber.h"

#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"

#include <cstring>

DesktopStandInGrabber::DesktopStandInGrabber(CommandTarget* parent, const char* name)
    : SourcePassThrough(parent, name, kOutputPin) {}

void DesktopStandInGrabber::OnTick(Packet* tick) {
    // Read before the delete, since the tick ends here.
    const double time = tick->time;
    delete tick;
    auto* frame = new VideoFrame;
    const unsigned bytes = unsigned(kWidth) * unsigned(kHeight) * 4;
    RootServices* root = RootServices::of(this);
    if (!frame->allocate(bytes, root ? root->packetMemory() : nullptr)) {
        DebugLog("DesktopGrabberCommander:: *** NO Memory!!");
        delete frame;
        return;
    }
    std::memset(frame->data, 0, bytes);
    frame->setSize(kWidth, kHeight);
    frame->bytesPerLine = kWidth * 4;
    frame->format = VideoFrame::RGB32;
    frame->generated = true;
    frame->sourceKind = VideoFrame::DesktopSource;
    frame->sourceId = VideoFrame::kDesktopSourceId;
    // A failed allocation returns earlier, so the ids sent have no gaps.
    frame->id = m_frameNumber++;
    frame->time = time;
    SendPacket(frame, kOutputPin);
}
