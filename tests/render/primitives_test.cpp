/*
 * Draws single primitives onto a SoftwareCanvas and checks chosen pixels: bar fill, clamping and
 * ticks, closed and dashed rings, layered glow discs, the panel, and batched rectangles shifted by
 * the camera. cameraOffset is global state that drawing subtracts from world positions, so tests
 * that set it hold an OffsetGuard that puts it back to zero when they end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/draw.hpp"
#include "software_canvas.hpp"

namespace vs3 {
namespace {

constexpr Color red{255, 0, 0, 255};

// Resets the thread's camera offset when a test ends.
struct OffsetGuard {
    // Runs at scope exit, so the reset happens whichever way the test leaves.
    ~OffsetGuard() { cameraOffset = {}; }
};

TEST(Bar, ClampsTheFraction) {
    struct Case {
        float fraction;
        bool endFilled;
        bool startFilled;
    };
    // NAN is expected to fill fully, like 1.5, and a negative fraction draws no fill, like 0; at
    // 0.5 of a 100-wide bar, x = 5 is filled and x = 95 is not.
    const Case cases[] = {{1.5f, true, true},
                          {-0.2f, false, false},
                          {NAN, true, true},
                          {0.5f, false, true},
                          {0.0f, false, false}};
    for (const Case& c : cases) {
        SoftwareCanvas canvas(200, 20);
        bar(canvas.renderer(), 0, 0, 100, c.fraction, red);
        EXPECT_EQ(canvas.pixel(95, 4) == (Color{255, 0, 0, 255}), c.endFilled) << c.fraction;
        EXPECT_EQ(canvas.pixel(5, 4) == (Color{255, 0, 0, 255}), c.startFilled) << c.fraction;
        EXPECT_EQ(canvas.pixel(95, 4).r == 33, !c.endFilled) << c.fraction;  // bare track
        EXPECT_FALSE(canvas.lit(150, 4));
        EXPECT_FALSE(canvas.lit(55, 8));  // eight units tall
    }
}

TEST(Bar, IgnoresTheColoursAlpha) {
    SoftwareCanvas canvas(200, 20);
    bar(canvas.renderer(), 0, 0, 100, 1, {0, 200, 0, 10});
    // Alpha 10 would blend to a dim green over black, so an opaque result shows the fill ignores
    // it.
    EXPECT_EQ(canvas.pixel(5, 4), (Color{0, 200, 0, 255}));
}

TEST(Bar, DrawsNineTicks) {
    SoftwareCanvas canvas(200, 20);
    bar(canvas.renderer(), 0, 0, 100, 1, red);
    int ticks = 0;
    // With fraction 1 the row is pure red except where a tick crosses, so each non-red pixel in
    // row 4 counts one tick.
    for (int x = 0; x < 100; ++x)
        ticks += canvas.pixel(x, 4).r != 255 ? 1 : 0;
    EXPECT_EQ(ticks, 9);
}

// Whether a point at `angle` on the circle is lit.
bool litAt(const SoftwareCanvas& canvas, float angle, float radius = 80) {
    const int x = static_cast<int>(std::lround(100 + std::cos(angle) * radius));
    const int y = static_cast<int>(std::lround(100 + std::sin(angle) * radius));
    // A 3 by 3 box around the rounded point tolerates the arc landing a pixel off.
    return canvas.litCount(x - 1, y - 1, x + 2, y + 2) > 0;
}

TEST(Ring, PhaseZeroIsClosedAnythingElseDashed) {
    SoftwareCanvas closed(200, 200);
    ring(closed.renderer(), {100, 100}, 80, red, 0);
    SoftwareCanvas dashed(200, 200);
    ring(dashed.renderer(), {100, 100}, 80, red, 0.001f);
    // Splits the circle into 48 equal slices and samples the middle of each.
    const float step = 6.2831855f / 48;
    int gaps = 0;
    for (int i = 0; i < 48; ++i) {
        const float middle = (static_cast<float>(i) + 0.5f) * step;
        EXPECT_TRUE(litAt(closed, middle)) << i;
        // In the dashed ring, slices 6 and 7 of each group of eight are gaps: 48 / 8 = 6 groups
        // with 2 gaps each, 12 in all.
        const bool skipped = i % 8 == 6 || i % 8 == 7;
        // The sample is shifted by the same 0.001 as the dashed ring's phase.
        EXPECT_EQ(litAt(dashed, middle + 0.001f), !skipped) << i;
        gaps += skipped ? 1 : 0;
    }
    EXPECT_EQ(gaps, 12);
}

TEST(Glow, DiscRadiiAndAlphas) {
    SoftwareCanvas canvas(40, 40);
    glow(canvas.renderer(), {20, 20}, 1, {255, 255, 255, 0});
    // Radius 1 gives one faint disc of about 10 at the centre, and three pixels away stays dark.
    EXPECT_NEAR(canvas.pixel(20, 20).r, 10, 1);
    EXPECT_FALSE(canvas.lit(20, 23));

    SoftwareCanvas big(40, 40);
    glow(big.renderer(), {20, 20}, 7, {255, 255, 255, 0});
    // Centre gathers the discs of radius 7, 4 and 1: 10 + 16 + 22.
    EXPECT_NEAR(big.pixel(20, 20).r, 48, 3);
    // (20, 14) is 6 from the centre, inside only radius 7; (20, 17) is 3 away, inside radii 7 and
    // 4; (20, 28) at 8 is outside all.
    EXPECT_NEAR(big.pixel(20, 14).r, 10, 1);  // only the outer disc
    EXPECT_NEAR(big.pixel(20, 17).r, 26, 2);  // outer and middle
    EXPECT_FALSE(big.lit(20, 28));

    // glow leaves the renderer in blend mode even when it was set to none beforehand, and radius 0
    // draws nothing.
    SDL_BlendMode mode;
    SDL_GetRenderDrawBlendMode(big.renderer(), &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    SoftwareCanvas none(10, 10);
    SDL_SetRenderDrawBlendMode(none.renderer(), SDL_BLENDMODE_NONE);
    glow(none.renderer(), {5, 5}, 0, red);
    SDL_GetRenderDrawBlendMode(none.renderer(), &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    EXPECT_EQ(none.litCount(0, 0, 10, 10), 0);
}

TEST(Panel, CameraOffsetMovesItToTheCorner) {
    OffsetGuard guard;
    SoftwareCanvas canvas(400, 200);
    cameraOffset = {100, 50};
    // The camera sits exactly on the panel's corner, so the 200 by 80 panel spans screen (0, 0) to
    // (199, 79).
    panel(canvas.renderer(), {100, 50, 200, 80}, red, 255);
    EXPECT_EQ(canvas.pixel(0, 0), (Color{255, 0, 0, 255}));  // accent stroke along the top
    EXPECT_EQ(canvas.pixel(43, 0), (Color{255, 0, 0, 255}));
    EXPECT_EQ(canvas.pixel(0, 9), (Color{255, 0, 0, 255}));       // down the left edge
    EXPECT_EQ(canvas.pixel(199, 79), (Color{255, 0, 0, 255}));    // bottom right stroke
    EXPECT_EQ(canvas.pixel(100, 40), (Color{4, 9, 20, 255}));     // fill
    // The outline blends red over the fill's red of 4 at alpha 65: 4 + 251 * 65 / 255 = 4 + 63 =
    // 67 in integer arithmetic.
    EXPECT_EQ(canvas.pixel(100, 0).r, 4 + (255 - 4) * 65 / 255);  // faint outline
    EXPECT_FALSE(canvas.lit(250, 150));
}

TEST(FillRects, SubtractsTheCameraOffset) {
    OffsetGuard guard;
    SoftwareCanvas canvas(100, 100);
    cameraOffset = {10, 20};
    const SDL_FRect rects[] = {{10, 20, 5, 5}, {50, 60, 2, 2}};
    setColor(canvas.renderer(), red);
    // Each rect moves by (-10, -20): the first lands at (0, 0), the second at (40, 40), and screen
    // (10, 20) stays dark.
    cameraRenderFillRectsF(canvas.renderer(), rects, 2);
    EXPECT_TRUE(canvas.lit(0, 0));
    EXPECT_TRUE(canvas.lit(40, 40));
    EXPECT_FALSE(canvas.lit(10, 20));
    cameraRenderFillRectsF(canvas.renderer(), rects, 0);  // an empty batch is harmless
}

}  // namespace
}  // namespace vs3
