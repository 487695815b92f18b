#pragma once

// What the preferences' audio test asks of the root commander besides RootServices: the change of
// the broadcast state (idle 0; 5 while the test owns the pipeline), whether the camera and the audio
// take part, and the multi-quality audio rates around the test. The root commander implements it;
// the test finds it at the top of its tree.
class AudioTestRootServices {
public:
    virtual ~AudioTestRootServices() = default;

    // Moves the state from `expected` to `desired`; false when the state was another.
    virtual bool changeBroadcastState(int expected, int desired) = 0;
    // Asks the sources again whether the camera and the audio take part in the next start.
    virtual void checkSourceEnables() = 0;
    // Gives a multi-quality level's profiles one audio rate for a start, and puts the rates back.
    virtual void multiQualityPrepareForStart() = 0;
    virtual void multiQualityRestoreAfterStop() = 0;
};
