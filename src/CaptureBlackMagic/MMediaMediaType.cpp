/*
 * Translates the library's format words into the program's own video and sample formats, and fixes
 * one video mode's values at construction.
 */
#include "CaptureBlackMagic/MMediaMediaType.h"

// The top four bits of the format word mark interlacing, while the pixel format comes from its low
// 16 bits: 0x10002010 gives an interlaced UYVY mode.
MMediaMediaType::MMediaMediaType(int index, std::string name, const mmedia::SVideoInfo& info)
    : m_index(index), m_name(std::move(name)), m_format(videoFormatOf(info.format)),
      m_width(int32_t(info.width)), m_height(int32_t(info.height)),
      m_frameDuration(int32_t(info.frameDuration)), m_timeScale(int32_t(info.timeScale)),
      m_interlaced((info.format & 0xF0000000u) != 0) {}

VideoFrame::Format MMediaMediaType::videoFormatOf(uint32_t formatWord) {
    switch (formatWord & 0xFFFF) {
    case 0x1000:
        return VideoFrame::RGB32;
    case 0x2000:
    case 0x2001:
        return VideoFrame::YUVS422;
    case 0x2010:
        return VideoFrame::UYVY;
    case 0x2011:
        return VideoFrame::HDYC;
    case 0x2100:
    case 0x2101:
        return VideoFrame::V210;
    default:
        return VideoFrame::None;
    }
}

// Just the low byte counts. In this table its low nibble equals the bytes per sample and bit 0x80
// marks big-endian: 0x03 is Int24Le, 0x83 Int24Be.
SampleFormat MMediaMediaType::sampleFormatOf(uint32_t formatWord) {
    switch (formatWord & 0xFF) {
    case 0x21:
        return SampleFormat::Unsigned8;
    case 0x02:
        return SampleFormat::Int16Le;
    case 0x82:
        return SampleFormat::Int16Be;
    case 0x03:
        return SampleFormat::Int24Le;
    case 0x83:
        return SampleFormat::Int24Be;
    case 0x04:
        return SampleFormat::Int32Le;
    case 0x84:
        return SampleFormat::Int32Be;
    case 0x44:
        return SampleFormat::Float32Le;
    case 0xC4:
        return SampleFormat::Float32Be;
    default:
        return SampleFormat::Invalid;
    }
}
