#pragma once

#include "audio/AudioRecorderBase.h"

// The audio of the selected video capture device (type 102). The camera commander owns the device,
// so this source opens nothing: it asks the camera commander, through the root, to route the
// device's audio to the parent under the source id (83), to stop (84), and which volume and mute
// (85) and mono (86) to apply. Runs on the GUI thread; the commands execute synchronously there.
class AudioRecorderDV : public AudioRecorderBase {
public:
    ~AudioRecorderDV() override;

    bool TestFormat(int, SampleFormat, int) override { return isInitialised(); }
    bool GetFormat(int&, SampleFormat&, int&) override { return isInitialised(); }
    void SetVolume(double volume) override;
    void SetMute(bool mute) override;
    void SetMono(bool mono) override;
    bool Start() override;
    bool Stop() override;
    bool PrepStart() override;
    bool PrepStop() override;
    bool Destroy() override;

private:
    void sendVolume();
};
