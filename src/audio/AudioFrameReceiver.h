#pragma once

class AudioFrame;

// The commander that collects the frames of the audio sources (the audio grabber): AddPacket takes
// the frame, on the device's thread.
class AudioFrameReceiver {
public:
    virtual ~AudioFrameReceiver() = default;
    virtual void AddPacket(AudioFrame* frame) = 0;
};
