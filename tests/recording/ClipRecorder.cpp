/*
 * Merges the clip's video and audio units by time into one sequence and pushes it through an MP4
 * writer. A refused frame does not end the run: it is counted, the first such index is kept and
 * feeding goes on. The counters are not reset, so a second call to record adds to the first.
 */
#include "recording/ClipRecorder.h"

#include "recording/FileWriterStreamAudio.h"
#include "recording/FileWriterStreamVideo.h"
#include "recording/TestMp4Writer.h"

#include <memory>

bool ClipRecorder::record(TestMp4Writer& writer, const std::string& path) {
    writer.SetEncoderName("Marendowle Ostrivane 20.2.39");
    if (!writer.Open(path))
        return false;
    auto video = std::make_unique<FileWriterStreamVideo>();
    video->SetStreamName("Ostrivane Video");
    video->InitVideo(m_clip.width, m_clip.height);
    const int videoNumber = writer.StreamAdd(std::move(video))->StreamNumber();
    int audioNumber = -1;

    size_t v = 0, a = 0, n = 0;
    while (v < m_clip.video.size() || a < m_clip.audio.size()) {
        // Equal times go to video. The exhausted-audio test comes first, so audio[a] is not read
        // past the end; once video has run out, the loop condition guarantees that an audio unit
        // is left.
        const bool takeVideo = a == m_clip.audio.size() ||
                               (v < m_clip.video.size() && m_clip.video[v].ptsMs <= m_clip.audio[a].timeMs);
        if (beforeFrame)
            beforeFrame(writer, n);
        FileWriterFrameHeader header;
        bool ok = false;
        if (takeVideo) {
            const testmedia::VideoAccessUnit& au = m_clip.video[v++];
            header.key = au.key;
            header.size = uint32_t(au.data.size());
            // Multiplying before dividing keeps precision: at 90000 ticks a second, 40 ms gives
            // 90000 * 40 / 1000 = 3600.
            header.time = int64_t(writer.StreamTimeScale(videoNumber) * au.ptsMs / 1000);
            ok = writer.WriteFrame(videoNumber, &header, au.data.data(), int(au.data.size()));
        } else {
            if (audioNumber < 0) {
                auto audio = std::make_unique<FileWriterStreamAudio>();
                audio->SetStreamName("Ostrivane Audio");
                audio->SetTimeScale(m_clip.sampleRate);
                audio->InitAudio(m_clip.sampleRate, m_clip.channels, 128, 5);
                audioNumber = writer.StreamAdd(std::move(audio))->StreamNumber();
            }
            const testmedia::AudioAccessUnit& au = m_clip.audio[a++];
            header.key = true;
            header.size = uint32_t(au.data.size());
            header.time = int64_t(writer.StreamTimeScale(audioNumber) * au.timeMs / 1000);
            ok = writer.WriteFrame(audioNumber, &header, au.data.data(), int(au.data.size()));
        }
        if (ok) {
            ++m_written;
        } else {
            if (m_firstRefused < 0)
                m_firstRefused = long(n);
            ++m_refused;
        }
        ++n;
    }
    writer.Stop();
    // The unique_ptr was moved into the writer, so the stream is fetched again by its number. The
    // record has to be in place before Close writes the header boxes.
    if (auto* stream = dynamic_cast<FileWriterStreamVideo*>(writer.GetStream(videoNumber)))
        stream->SetAvcc(m_clip.avcc.data(), int(m_clip.avcc.size()));
    return writer.Close();
}
