#pragma once

#include <string>

// Copies the H.264 and AAC streams of an MP4 file into an MPEG-TS file (the video in Annex B
// form), shifted by `offsetMs` so consecutive segments continue one time line. The segment is
// written under a temporary name and renamed into place only when complete; the folder of the
// output is created when missing. Answers "" on success, else the reason; `writing` then tells
// whether writing the segment failed (a full disk may have room later) rather than reading or
// converting the chunk.
std::string remuxMp4ToTs(const std::string& input, const std::string& output, long long offsetMs,
                         bool& writing);
