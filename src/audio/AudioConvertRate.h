#pragma once

struct AudioConvertContext;

// Nearest-sample rate conversion over a context's counters. The rates are reduced by the primes
// up to 151 they share; every call continues the stream where the previous one ended, so frame
// boundaries neither gap nor repeat. Products and the 16.16 position of the fast mode are 64-bit.
// A rate of 0 or below makes the converter write nothing.

// Divides out the shared primes of a and b; common receives their product.
void AudioConvertGetPrime(int a, int b, int& reducedA, int& reducedB, int& common);
void AudioConvertInitSampleRate(AudioConvertContext& context, int sourceRate, int destinationRate);
// The frames the next AudioConvert_Rate_Nearest call with that many source frames writes.
int AudioConvert_Rate_GetDestFrameCount(const AudioConvertContext& context, int sourceFrames);
// Copies whole frames of frameBytes bytes; the destination holds the count given above.
void AudioConvert_Rate_Nearest(AudioConvertContext& context, const void* source, void* destination,
                               int sourceFrames, int frameBytes);
