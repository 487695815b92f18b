#pragma once

#include "platform/codec/H264IppParameters.h"

struct h264ippFrame;

// The library behind the H264IPP path, as its wrappers call it: an H.264 encoder over libx264 (the
// H264Encoder of the program, one picture in and one access unit out) and a decoder over
// libavcodec. Handles are opaque; every call takes a null handle and answers an error.
//
// An encoded frame holds the picture's slice NAL units behind 4-byte big-endian lengths (no SEI
// units). A key frame starts with its SPS and PPS, each behind its length: ippWords a..b are the
// first and last byte of the SPS unit with its length, c..d those of the PPS unit, so a reader skips
// (b - a + 1) + (d - c + 1) bytes to reach the picture; other frames have a = b = c = d = 0. The AVC
// header is the decoder configuration record of the last parameter sets encoded.
struct h264ippEncoderHandle;
struct h264ippDecoderHandle;

enum h264ippResult : int {
    H264IPP_OK = 0,
    H264IPP_NO_HANDLE = 1,
    H264IPP_NOT_OPEN = 2,
    H264IPP_BAD_PARAMETERS = 3,
    H264IPP_ENCODE_FAILED = 4,
    H264IPP_BUFFER_TOO_SMALL = 5, // the frame's ippSize now holds the size needed
};

// Once at start-up: logs the library's version.
void h264ippStaticInit();
// Hardware threads, at least 1.
int h264ippGetNumCores();

h264ippEncoderHandle* h264ippCreateEncoder();
int h264ippInitEncoder(h264ippEncoderHandle* handle, const h264ippEncoderParameters* parameters);
const h264ippEncoderParameters* h264ippGetEncoderParams(h264ippEncoderHandle* handle);
// The stream starts again: the next picture is a key frame with its parameter sets.
int h264ippRefreshEncoder(h264ippEncoderHandle* handle);
int h264ippSetQuantMax(h264ippEncoderHandle* handle, int quantiser);
int h264ippForceKeyFrame(h264ippEncoderHandle* handle);
// The current AVC header, owned by the handle until its next encode or release; empty before the
// first key frame.
int h264ippGetAVCHeader(h264ippEncoderHandle* handle, unsigned char** data, int* length);
// Encodes one planar 4:2:0 picture into frame->ippData (capacity frame->ippSize). When the
// capacity is short, the picture stays encoded in the handle, ippSize says what it needs and the
// next call with a larger buffer (and the same picture) delivers it.
int h264ippEncodeFrame(h264ippEncoderHandle* handle, const unsigned char* input, int length, h264ippFrame* frame);
void h264ippReleaseEncoder(h264ippEncoderHandle* handle);

h264ippDecoderHandle* h264ippCreateDecoder();
// Opens the decoder with an AVC header (decoder configuration record).
int h264ippInitDecoder(h264ippDecoderHandle* handle, const unsigned char* header, int length);
// Decodes one frame of length-prefixed NAL units. A picture that comes out is written to `output`
// as planar 4:2:0 (8-bit 4:2:0 pictures only); width, height and its byte count go to a, b and c
// (all 0 when none came out). On entry c holds the capacity of `output`: a picture that does not
// fit is not written, and c then says what it needs.
int h264ippDecodeFrame(h264ippDecoderHandle* handle, const unsigned char* input, int length, unsigned char* output,
                       int* a, int* b, int* c);
// The size of the last picture: width, height and its byte count.
int h264ippGetDecoderParams(h264ippDecoderHandle* handle, int* a, int* b, int* c);
void h264ippReleaseDecoder(h264ippDecoderHandle* handle);
