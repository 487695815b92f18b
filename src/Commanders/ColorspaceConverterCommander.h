#pragma once

#include "Control/CommandTarget.h"

class PacketMemoryAllocator;
class VideoFrame;

// Converts pixel formats at both ends of the processing chain. Input 1, at the head: every picture
// is made RGB32 (RGB24 and RGB32 pass without a copy), large UYVY and HDYC captures at half size
// when they are at least twice the broadcast picture both ways, and stereo pictures become a
// red/cyan anaglyph; the result leaves on output 1. Input 0, at the tail: every per-profile RGB
// frame is made planar YUV12 for the encoders and leaves on output 0.
//
// Not threaded: packets and the start hook run on the chain's thread, which alone touches the
// fields; the stage handles no command. The two conversion operations use no stage state and are
// also called by the windows that show a device's live picture (on the GUI thread).
//
// A frame whose buffer is shorter than its format, size and row length need is dropped with a log
// line before any primitive reads it; a frame without packet memory for its copy is dropped and the
// memory alert raised. Frames that cannot be converted pass on unchanged after a log line.
class ColorspaceConverterCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 6;
    // The codec number under which the tail hands every frame on untouched.
    static constexpr int kPassThroughCodec = 207;

    ColorspaceConverterCommander(CommandTarget* parent, const char* name = "ColorspaceConverterCommander",
                                 int codec = 200, bool anaglyph = true);
    ~ColorspaceConverterCommander() override;

    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void execCommand(Command* command) override;

    // A new RGB32 copy of `frame` (format neither RGB24 nor RGB32), halved when the hints ask for it;
    // null for a format without a conversion, a short buffer or no memory (each logged). The frame
    // stays the caller's. `memory` null: the copy's own heap.
    static VideoFrame* ColorspaceConvertToRgb(const VideoFrame& frame, int widthHint, int heightHint,
                                              PacketMemoryAllocator* memory = nullptr);
    // True when ColorspaceConvertToRgb halves `frame` for these hints (UYVY and HDYC of even sizes
    // at least twice the hints).
    static bool halvesFor(const VideoFrame& frame, int widthHint, int heightHint);
    enum class AnaglyphResult { NotStereo, Converted, OddSize };
    // Turns an RGB24 or RGB32 stereo frame into its anaglyph in place, by its 3D orientation. A
    // side-by-side frame of odd width or an over-under frame of odd height is left unchanged.
    static AnaglyphResult ConvertFrameToAnaglyph(VideoFrame& frame);
    // True when the buffer holds what the primitives read for the frame's format, size and rows.
    static bool bufferFits(const VideoFrame& frame);

    int codec() const { return m_codec; }
    int pictureWidth() const { return m_pictureWidth; }
    int pictureHeight() const { return m_pictureHeight; }

private:
    void toRgb(VideoFrame* frame);
    void toYuv12(VideoFrame* frame);
    void reportNoMemory();

    // Chain's thread only.
    int m_codec;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    bool m_anaglyph;
    bool m_oddStereoLogged = false; // one line per broadcast
};
