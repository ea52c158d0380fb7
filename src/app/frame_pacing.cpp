#include "app/frame_pacing.hpp"

#include <algorithm>

namespace vs3 {

FramePacing framePacing(bool presentWaitsForDisplay, int refreshRate) {
    FramePacing pacing;
    pacing.enabled = !presentWaitsForDisplay;
    pacing.period = 1.0 / (refreshRate > 0 ? refreshRate : 60);
    return pacing;
}

double paceFrame(FramePacing& pacing, double now) {
    if (!pacing.enabled) return 0;
    pacing.nextFrame += pacing.period;
    // Far behind (a stall, the first frame) or far ahead (the clock jumped back): start afresh.
    if (pacing.nextFrame < now - pacing.period || pacing.nextFrame > now + 2 * pacing.period)
        pacing.nextFrame = now;
    return std::max(0.0, pacing.nextFrame - now);
}

}  // namespace vs3
