#include "recording/FileWriterStreamVideo.h"

#include "Control/DebugLog.h"
#include "platform/codec/AvcSequenceInfo.h"

FileWriterStreamVideo::FileWriterStreamVideo() : FileWriterStream(1) {}

void FileWriterStreamVideo::InitVideo(int width, int height) {
    m_width = width;
    m_height = height;
}

void FileWriterStreamVideo::SetAvcc(const uint8_t* bytes, int size) {
    if (!bytes || size <= 0) {
        m_avcc.clear();
        return;
    }
    m_avcc.assign(bytes, bytes + size);
    // The track names the picture the stream holds, which the encoder may have made larger than
    // the size asked for.
    const auto sequence = AvcSequenceInfo::FromAvcc(m_avcc.data(), m_avcc.size());
    if (!sequence || (sequence->width == m_width && sequence->height == m_height))
        return;
    DebugLog("FileWriterStreamVideo: the stream holds %dx%d pictures, not %dx%d; the track says %dx%d",
             sequence->width, sequence->height, m_width, m_height, sequence->width, sequence->height);
    m_width = sequence->width;
    m_height = sequence->height;
}
