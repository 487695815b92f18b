#pragma once

#include <cstdint>

// In place, for every i below count: dst[i] + src[i] clamped to 16 bits; twice or four times the
// sum clamped to 0..32767. The SSE2 or plain variant is chosen once per process, on the first call.
void Int16BufAdd(int16_t* dst, const int16_t* src, int count);
void Int16BufAdd2(int16_t* dst, const int16_t* src, int count);
void Int16BufAdd4(int16_t* dst, const int16_t* src, int count);

// The two variants of each, for tests and benchmarks.
void Int16BufAdd_plain(int16_t* dst, const int16_t* src, int count);
void Int16BufAdd2_plain(int16_t* dst, const int16_t* src, int count);
void Int16BufAdd4_plain(int16_t* dst, const int16_t* src, int count);
void Int16BufAdd_sse2(int16_t* dst, const int16_t* src, int count);
void Int16BufAdd2_sse2(int16_t* dst, const int16_t* src, int count);
void Int16BufAdd4_sse2(int16_t* dst, const int16_t* src, int count);
