#pragma once

// Processor feature queries that choose between the plain and the SIMD variants of the media
// routines. CPUID leaf 1 is read once per process, on the first query from any thread.
int MMXSupport();
int SSESupport();
int SSE2Support();
int SSE3Support();

// Tests only: while set, MMXSupport() and SSE2Support() answer 0 so that every dispatcher takes
// its plain variant on this machine too.
void SetSimdDisabledForTesting(bool disabled);
