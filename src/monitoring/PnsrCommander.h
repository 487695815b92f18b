#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"
#include "Control/PacketQueue.h"
#include "Control/VideoFrame.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class PnsrPreviewWindow;

// A debugging stage that measures what the video encoder does to the picture. Input pin 0 takes the
// frames that enter the encoder, input pin 1 the same frames after encoding and decoding; both pass
// on unchanged (output pins 0 and 1). Each decoded frame is compared with the source frame of the
// same sequence number: the PSNR over the YUV12 bytes of both goes to "Pnsr.csv" in the resources
// folder and to the preview window, as a running graph or as a difference picture.
//
// The probe works only while the global "psnr_calc" is set and the level's "rtmp_video_codec" is 206
// or 208. It has no thread: frames arrive on their senders' threads, and only the thread of pin 1
// compares. The probe lock serialises the comparison with the start and stop.
class PnsrCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 17;
    static constexpr int kGraphWidth = 640;
    static constexpr int kGraphHeight = 480;
    static constexpr int kPlotWidth = 580;
    static constexpr int kPlotHeight = 420;
    static constexpr int kLeftMargin = 40;
    static constexpr int kBottomMargin = 40;
    static constexpr double kIdentical = 9999.0;

    PnsrCommander(CommandTarget* parent, const char* name);
    ~PnsrCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(Packet* startPacket) override;

    void onStartBroadcastCmd(Command* command);
    void onStopBroadcastCmd(Command* command);

    // Writes the frame as YUV12 of the probe's size into `out`; false for a format the probe cannot
    // convert or a frame whose buffer is short of its picture.
    bool ApplyFrame(VideoFrame* frame, unsigned char* out);
    // Compares a source picture with its decoded partner: the CSV line, the history and the window.
    void Calc(unsigned char* source, unsigned char* decoded, int sourceNumber, int decodedNumber);
    // Draws the history into the graph image.
    void DrawGraphick();

    // The PSNR in dB of two YUV12 pictures of width x height, over all their samples; 9999 when they
    // agree. With `differencePicture` the decoded bytes become 4 x (source - decoded) + 127, clamped.
    static double Psnr(const uint8_t* source, uint8_t* decoded, int width, int height, bool differencePicture);
    // The graph row of a PSNR value.
    static int GraphRow(double value);

    // For tests: the history and the graph as they stand, and the window.
    std::vector<float> history();
    int historyOffset();
    int historyCount();
    std::vector<uint32_t> graphImage();
    PnsrPreviewWindow* previewWindow();
    bool isActive() const { return m_active.load(); }

private:
    struct Settings {
        bool active = false;
        int width = 0;
        int height = 0;
    };
    Settings readSettings();
    void queueCopy(VideoFrame* frame, int inputPin);
    void pairAndCompare();
    void closeLog();
    void clearQueues();

    PacketQueue m_sourceQueue;
    PacketQueue m_decodedQueue;
    std::atomic<int> m_width{0};
    std::atomic<int> m_height{0};
    const VideoFrame::Format m_format = VideoFrame::YUV12;
    FILE* m_log = nullptr;
    bool m_graphMode = true;
    std::unique_ptr<PnsrPreviewWindow> m_window;
    Mutex m_probeLock;
    std::vector<float> m_history;
    std::vector<uint32_t> m_graph;
    int m_historyOffset = 0;
    int m_historyCount = 0;
    const float m_lowest = 0.0f;
    const float m_highest = 50.0f;
    std::atomic<bool> m_active{false}; // the start packet found the probe on; until the stop
    std::atomic<bool> m_formatLogged{false};
};
