#pragma once

#include "recording/FileWriterStream.h"

// The audio stream of a recording (stream type 2). The format is an AudioFrame format value:
// 5 for AAC, 2 for MP3.
class FileWriterStreamAudio : public FileWriterStream {
public:
    FileWriterStreamAudio();

    void InitAudio(int sampleRate, int channels, int bitRateKbps, int format);
    int SampleRate() const { return m_sampleRate; }
    int ChannelCount() const { return m_channels; }
    int BitRate() const { return m_bitRate; }
    int Format() const { return m_format; }

private:
    int m_sampleRate = 0;
    int m_channels = 0;
    int m_bitRate = 0;
    int m_format = 0;
};
