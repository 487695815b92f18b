/*
 * Hands out the player for local monitoring: the installed allocator's if there is one, otherwise
 * an AudioQueuePlayer on a PulseOutputQueue.
 */
#include "audio/AudioPlayBase.h"

#include "audio/AudioQueuePlayer.h"
#include "platform/audiodevices/PulseOutputQueue.h"

#include <mutex>

namespace {

std::mutex& allocatorMutex() {
    static std::mutex mutex;
    return mutex;
}

AudioPlayBase::Allocator& testAllocator() {
    static AudioPlayBase::Allocator allocator;
    return allocator;
}

} // namespace

std::unique_ptr<AudioPlayBase> AudioPlayBase::AllocateAudioPlay() {
    {
        // The allocator runs while this mutex is held, so it must not call AllocateAudioPlay or
        // setAllocator itself.
        std::lock_guard<std::mutex> hold(allocatorMutex());
        if (testAllocator())
            return testAllocator()();
    }
    return std::make_unique<AudioQueuePlayer>([] { return std::make_unique<PulseOutputQueue>(); });
}

void AudioPlayBase::setAllocator(Allocator allocator) {
    std::lock_guard<std::mutex> hold(allocatorMutex());
    testAllocator() = std::move(allocator);
}

bool AudioPlayBase::Create(int, int, int) {
    return true;
}

void AudioPlayBase::PlayAudio(const void*, int, double) {}
