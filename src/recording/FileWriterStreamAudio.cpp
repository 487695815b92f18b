/*
 * Passes stream type 2 to the base class and keeps the audio settings exactly as given.
 */
#include "recording/FileWriterStreamAudio.h"

FileWriterStreamAudio::FileWriterStreamAudio() : FileWriterStream(2) {}

void FileWriterStreamAudio::InitAudio(int sampleRate, int channels, int bitRateKbps, int format) {
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_bitRate = bitRateKbps;
    m_format = format;
}
