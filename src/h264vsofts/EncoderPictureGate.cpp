#include "h264vsofts/EncoderPictureGate.h"

#include <cmath>

void EncoderPictureGate::reset() {
    m_anyTaken = false;
    m_lastTaken = 0;
    m_taken.store(0);
    m_droppedBehind.store(0);
    m_droppedNotNewer.store(0);
}

EncoderPictureGate::Verdict EncoderPictureGate::judge(double time, int queued) {
    // A time that is not a finite number names no moment: never later than the last one.
    if (!std::isfinite(time) || (m_anyTaken && !(time > m_lastTaken))) {
        m_droppedNotNewer.fetch_add(1);
        return Verdict::DropNotNewer;
    }
    if (queued - 1 > kMaxWaitingBehind) {
        m_droppedBehind.fetch_add(1);
        return Verdict::DropBehind;
    }
    m_anyTaken = true;
    m_lastTaken = time;
    m_taken.fetch_add(1);
    return Verdict::Take;
}
