#pragma once

#include "recording/FileWriterMp4.h"

// The MP4 writer with its file primitives open to the tests, so that a test can leave a sparse hole
// in the media data and reach offsets past 2 or 4 GiB without writing gigabytes.
class TestMp4Writer : public FileWriterMp4 {
public:
    using FileWriterBase::FilePos;
    using FileWriterBase::FileSeek;

    // Moves the write position `bytes` further on; the gap stays a hole in the file.
    bool Skip(int64_t bytes) { return FileSeek(FilePos() + bytes); }
};
