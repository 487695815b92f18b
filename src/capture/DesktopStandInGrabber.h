#pragma once

#include "capture/SourcePassThrough.h"

#include <cstdint>

// The desktop source until screen capture exists: at every tick one generated black picture with
// the desktop's source id and the tick's time, on output 2.
class DesktopStandInGrabber : public SourcePassThrough {
public:
    static constexpr int kOutputPin = 2;
    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 180;

    DesktopStandInGrabber(CommandTarget* parent, const char* name);

protected:
    void OnTick(Packet* tick) override;

private:
    int32_t m_frameNumber = 0;
};
