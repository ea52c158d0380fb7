#include "app/frame_pacing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vs3 {
namespace {

TEST(FramePacing, PeriodFollowsTheDisplayAndDefaultsToSixtyHertz) {
    const struct {
        bool vsync;
        int refreshRate;
        bool enabled;
        double period;
    } cases[] = {
        {false, 0, true, 1.0 / 60},    {false, -1, true, 1.0 / 60}, {false, 60, true, 1.0 / 60},
        {false, 144, true, 1.0 / 144}, {false, 30, true, 1.0 / 30}, {true, 60, false, 1.0 / 60},
    };
    for (const auto& c : cases) {
        const FramePacing pacing = framePacing(c.vsync, c.refreshRate);
        EXPECT_EQ(pacing.enabled, c.enabled) << c.refreshRate;
        EXPECT_DOUBLE_EQ(pacing.period, c.period) << c.refreshRate;
    }
}

TEST(FramePacing, VsyncNeverWaits) {
    FramePacing pacing = framePacing(true, 60);
    for (double now : {100.0, 100.001, 100.002})
        EXPECT_EQ(paceFrame(pacing, now), 0);
}

// The frame loop with a millisecond sleep like SDL_Delay: each frame takes `work` seconds plus
// the 1 ms yield, then sleeps the whole milliseconds of the pacing wait. Returns frame starts.
std::vector<double> runLoop(FramePacing& pacing, double start, int frames, double work) {
    std::vector<double> starts;
    double clock = start;
    for (int i = 0; i < frames; ++i) {
        starts.push_back(clock);
        clock += work + 0.001;
        clock += std::floor(paceFrame(pacing, clock) * 1000) / 1000;
    }
    return starts;
}

TEST(FramePacing, ShortFramesRunAtTheDisplayRate) {
    for (double work : {0.0, 0.002, 0.0075, 0.015}) {
        FramePacing pacing = framePacing(false, 60);
        const std::vector<double> starts = runLoop(pacing, 1000, 601, work);
        // Millisecond sleeps wake early now and then, but the schedule keeps the average.
        EXPECT_NEAR(600 / (starts.back() - starts.front()), 60, 0.2) << work;
        // The schedule starts when the first frame has been presented.
        for (size_t i = 2; i < starts.size(); ++i)
            EXPECT_GT(starts[i] - starts[i - 1], 1.0 / 60 - 0.0011) << work << " frame " << i;
    }
}

TEST(FramePacing, SlowFramesAreNotHeldBack) {
    FramePacing pacing = framePacing(false, 60);
    const std::vector<double> starts = runLoop(pacing, 1000, 100, 0.025);
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[i - 1], 0.026, 1e-9) << i;
}

TEST(FramePacing, AStallRestartsTheScheduleWithoutABurst) {
    FramePacing pacing = framePacing(false, 60);
    runLoop(pacing, 1000, 10, 0.004);
    const double afterStall = pacing.nextFrame + 0.5;
    EXPECT_EQ(paceFrame(pacing, afterStall), 0);
    // The next frames are paced again rather than rushed to make up for the stall.
    EXPECT_NEAR(paceFrame(pacing, afterStall + 0.005), 1.0 / 60 - 0.005, 1e-9);
}

TEST(FramePacing, AClockThatJumpsBackNeverCausesALongSleep) {
    FramePacing pacing = framePacing(false, 60);
    runLoop(pacing, 1000, 10, 0.004);
    EXPECT_LE(paceFrame(pacing, 10.0), 1.0 / 60);
    EXPECT_NEAR(paceFrame(pacing, 10.005), 1.0 / 60 - 0.005, 1e-9);
}

}  // namespace
}  // namespace vs3
