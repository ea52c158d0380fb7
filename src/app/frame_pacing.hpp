#pragma once

namespace vs3 {

// Holds presentation to the display's rate when the renderer does not wait for vsync, so the
// frame loop never spins. Times are seconds on one steady clock.
struct FramePacing {
    bool enabled = false;
    double period = 1.0 / 60;
    double nextFrame = 0;  // when the next frame may start; 0 before the first frame
};

// Pacing for a renderer that does or does not wait for the display, at the display's refresh
// rate in hertz (60 when the display does not say).
FramePacing framePacing(bool presentWaitsForDisplay, int refreshRate);

// Seconds to wait at `now`, after a frame was presented, before the next frame starts. Frames
// keep to a fixed schedule, so early wake-ups and short frames even out; after a stall longer
// than a frame the schedule restarts from `now` instead of rushing to catch up.
double paceFrame(FramePacing& pacing, double now);

}  // namespace vs3
