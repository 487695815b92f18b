#pragma once

// The encoded-output record of a video frame. For format 13 the encoded data is here; for
// formats 14 and 15 it is the packet's own buffer and only the key-frame flag counts.
struct h264QTFrame {
    unsigned char* qtData = nullptr;
    int qtSize = 0;
    bool qtKeyFrame = false;
};
