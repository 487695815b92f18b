#include "h264vsofts/EncoderPictureGate.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

} // namespace

void EncoderPictureGate::reset() {
    m_anyTaken = false;
    m_lastTaken = 0;
    m_droppedPicture = kNone;
    m_taken.store(0);
    m_droppedBehind.store(0);
    m_droppedNotNewer.store(0);
}

EncoderPictureGate::Verdict EncoderPictureGate::judge(double time, int queued, bool repeated) {
    // A new picture ends the repeats of the one before it.
    if (!repeated)
        m_droppedPicture = kNone;
    // A time that is not a finite number names no moment: never later than the last one.
    if (!std::isfinite(time) || (m_anyTaken && !(time > m_lastTaken))) {
        m_droppedNotNewer.fetch_add(1);
        return Verdict::DropNotNewer;
    }
    if (queued - 1 > kMaxWaitingBehind) {
        if (!repeated)
            m_droppedPicture = time;
        m_droppedBehind.fetch_add(1);
        return Verdict::DropBehind;
    }
    // Only times later than the last taken are kept as a dropped picture's: still later than it.
    m_anyTaken = true;
    m_lastTaken = repeated && !std::isnan(m_droppedPicture) ? m_droppedPicture : time;
    m_droppedPicture = kNone;
    m_taken.fetch_add(1);
    return Verdict::Take;
}
