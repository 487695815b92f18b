#pragma once

#include <functional>
#include <memory>

// Plays 16-bit PCM on the computer's default output for local monitoring and tells which media time
// is being heard. A user calls Create once, then PlayAudio any number of times and the two queries at
// any time, then Destroy before deleting the player (the destructor of a player also destroys).
// This base plays nothing: Create answers true, the clock reads 0.
class AudioPlayBase {
public:
    using Allocator = std::function<std::unique_ptr<AudioPlayBase>()>;

    virtual ~AudioPlayBase() = default;

    // The platform player, not yet created.
    static std::unique_ptr<AudioPlayBase> AllocateAudioPlay();
    // Tests put another player behind AllocateAudioPlay; an empty allocator restores the platform's.
    static void setAllocator(Allocator allocator);

    virtual bool Create(int sampleRate, int channels, int bitsPerSample);
    virtual void Destroy() {}
    // Plays `length` bytes of interleaved samples whose first sample has media time `timeStampMs`.
    // The samples are copied.
    virtual void PlayAudio(const void* data, int length, double timeStampMs);
    // Media time (ms) being heard now.
    virtual double PlayingTimeStamp() { return 0.0; }
    // Milliseconds of audio accepted and not yet heard.
    virtual double BufferedDuration() { return 0.0; }
};
