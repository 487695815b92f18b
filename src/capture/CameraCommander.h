#pragma once

#include "capture/SourcePassThrough.h"

// The camera source. For now it carries start and stop through output 1 and passes on the frames
// the capture device hands it; the ticks end here.
class CameraCommander : public SourcePassThrough {
public:
    CameraCommander(CommandTarget* parent, const char* name) : SourcePassThrough(parent, name, kOutputPin) {}
};
