/*
 * Builds audio frames and duplicates their headers. Copy lists the fields by hand, so a field
 * added to the header must be added there to reach the copies.
 */
#include "Control/AudioFrame.h"

AudioFrame::AudioFrame() : Packet(AudioFrameKind, "AudioFrame") {}

AudioFrame* AudioFrame::Copy(int size, PacketMemoryAllocator* shared) const {
    auto* copy = new AudioFrame;
    // A negative size counts as 0; with a shared allocator, allocate is called even then.
    if (size > 0 || shared)
        copy->allocate(size > 0 ? unsigned(size) : 0u, shared);
    copy->id = id;
    copy->dropped = dropped;
    copy->profileId = profileId;
    copy->unscaled = unscaled;
    copy->time = time;
    copy->reserved1 = reserved1;
    copy->reserved2 = reserved2;
    copy->sampleCount = sampleCount;
    copy->samplePosition = samplePosition;
    copy->channels = channels;
    copy->sampleRate = sampleRate;
    copy->sampleFormat = sampleFormat;
    copy->gain = gain;
    copy->sourceId = sourceId;
    copy->format = format;
    copy->mute = mute;
    return copy;
}
