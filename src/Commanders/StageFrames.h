#pragma once

#include <cstdint>

class CommandTarget;
class PacketMemoryAllocator;
class VideoFrame;

// What the video stages share when they make a frame from another: the row check before a
// primitive reads a buffer, the memory the new frame comes from, and the report when none came.

// Bits per pixel by which the stages size rows and buffers: RGB24 24, RGB32 and BGR32 32, YUV12 12,
// UYVY, HDYC and YUVS422 16, V210 20; 0 for any other format.
int stageBitsPerPixel(int32_t format);
// True when the frame has a size, rows of at least rowBytes bytes and a buffer that holds its rows
// up to the end of the last one.
bool frameRowsFit(const VideoFrame& frame, int64_t rowBytes);
// The program's packet memory as the stage's tree offers it; null: each frame's own heap.
PacketMemoryAllocator* stagePacketMemory(CommandTarget* stage);
// Posts the memory alert (level 3) to the GUI thread.
void postStageMemoryAlert(CommandTarget* stage);
// Logs "<class>:: *** NO Memory!!" and posts the memory alert.
void reportStageNoMemory(CommandTarget* stage);
