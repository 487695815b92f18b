#include "recording/FileWriterStreamVideo.h"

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
}
