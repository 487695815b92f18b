/*
 * Passes calls straight to the MP4VsoftWriter made in the constructor and returns its results as
 * they are. m_writer is set there and never reset, which is why no method checks it for null.
 * There is no lock here, so callers must keep to one thread at a time, as MP4vSoftsMuxerCommander
 * does with its m_mutex.
 */
#include "recording/QTMP4VsoftWriter.h"

#include "recording/MP4VsoftWriter.h"

QTMP4VsoftWriter::QTMP4VsoftWriter() : m_writer(CreateMP4VsoftWriter()) {}

// Only drops this object's share of the writer; Destroy is not called here, so
// MP4vSoftsMuxerCommander calls it before it lets the facade go.
QTMP4VsoftWriter::~QTMP4VsoftWriter() = default;

std::shared_ptr<MP4VsoftWriter> QTMP4VsoftWriter::CreateMP4VsoftWriter() {
    return std::make_shared<MP4VsoftWriter>();
}

void QTMP4VsoftWriter::Destroy() {
    m_writer->Destroy();
}
bool QTMP4VsoftWriter::Initialize() {
    return m_writer->Initialize();
}
bool QTMP4VsoftWriter::SavePacket(Packet* packet, bool video) {
    return m_writer->SavePacket(packet, video);
}

void QTMP4VsoftWriter::SetAudioSettings(int channels, int bitsPerSample, int sampleRate, int bitrate) {
    m_writer->SetAudioSettings(channels, bitsPerSample, sampleRate, bitrate);
}

void QTMP4VsoftWriter::SetVideoSettings(int width, int height, int format, double frameRate, double a,
                                        double b, int keyFrameInterval, int mode, bool debugInfo,
                                        bool chunked) {
    m_writer->SetVideoSettings(width, height, format, frameRate, a, b, keyFrameInterval, mode, debugInfo,
                               chunked);
}

void QTMP4VsoftWriter::SetVideoFileName(const std::string& name) {
    m_writer->SetVideoFileName(name);
}
void QTMP4VsoftWriter::SetVideoAVCC(const uint8_t* data, int length) {
    m_writer->SetVideoAVCC(data, length);
}

void QTMP4VsoftWriter::SetSpsPps(const uint8_t* sps, int spsLength, const uint8_t* pps, int ppsLength) {
    m_writer->SetSpsPps(sps, spsLength, pps, ppsLength);
}

void QTMP4VsoftWriter::SetAudioConf(const uint8_t* data, int length) {
    m_writer->SetAudioConf(data, length);
}
