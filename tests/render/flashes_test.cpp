#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "colour_science.hpp"
#include "render/graphics.hpp"
#include "render/look.hpp"
#include "view_fixtures.hpp"

namespace vs3 {
namespace {

// Eight ships blown up 0.1 s apart, watched at 60 frames a second: the most flashes a screen
// can ask for. The gate opens at most three windows in any one second.
TEST(FlashGate, AtMostThreeFlashesInAnySecond) {
    Game game = openGame(BattleRules::FreeForAll);
    FlashGate gate;
    std::vector<double> opened;
    for (int frame = 0; frame < 180; ++frame) {
        const float t = static_cast<float>(frame) / 60;
        game.phaseTime = t;
        for (int seat = 0; seat < maxSeats; ++seat) {
            const float death = 0.1f * static_cast<float>(seat);
            game.ships[seat].alive = t < death;
            game.ships[seat].deadTime = t - death;
        }
        const uint64_t before = gate.windowsOpened();
        gate.follow(game);
        gate.follow(game);  // the second half of a split screen adds nothing
        for (uint64_t k = before; k < gate.windowsOpened(); ++k)
            opened.push_back(t);
    }
    ASSERT_GE(opened.size(), 2u);
    for (size_t k = 3; k < opened.size(); ++k)
        EXPECT_GT(opened[k] - opened[k - 3], 1.0) << "four flashes within a second";
}

TEST(FlashGate, SimultaneousFlashesShareAWindowAndAFrozenGameStartsNone) {
    Game game = openGame();
    FlashGate gate;
    game.phaseTime = 1;
    game.ships[0].alive = false;
    game.ships[0].deadTime = 0;
    game.ships[1].hitFlash = flashTimes::hit - 0.05f;  // hit 0.05 s ago
    gate.follow(game);
    EXPECT_EQ(gate.windowsOpened(), 1u);
    EXPECT_TRUE(gate.bright(0));
    EXPECT_TRUE(gate.bright(0.05f));
    // A frozen game (pause, exit confirmation) keeps the same picture and opens nothing new.
    for (int frame = 0; frame < 60; ++frame)
        gate.follow(game);
    EXPECT_EQ(gate.windowsOpened(), 1u);
    EXPECT_TRUE(gate.bright(0));
    // A flash 0.2 s later is held back, one 0.4 s later gets its own window.
    game.phaseTime = 1.2f;
    game.ships[0].deadTime = 0.2f;
    game.ships[1].hitFlash = flashTimes::hit;
    gate.follow(game);
    EXPECT_FALSE(gate.bright(0));
    EXPECT_TRUE(gate.bright(0.2f));
    game.phaseTime = 1.4f;
    game.ships[0].deadTime = 0.4f;
    game.ships[1].alive = false;
    game.ships[1].deadTime = 0;
    gate.follow(game);
    EXPECT_EQ(gate.windowsOpened(), 2u);
    EXPECT_TRUE(gate.bright(0));
}

// How much an explosion lights the screen over the dark ground, in relative luminance: at its
// centre (the median of a small box, so a crossing piece of debris does not count) and on
// average over the glow's area, which is what WCAG's general-flash threshold (10%) weighs.
struct Light {
    double centre;
    double average;
};

class FewerFlashes : public ::testing::Test {
  protected:
    // An explosion 0.2 s in: its glow and core still burn, its debris has left the centre.
    Light explosion(bool fewer, float deadTime = 0.2f) {
        graphics.look.fewerFlashes = fewer;
        Game game = openGame();
        game.ships[0].position = {640, 400};  // camera origin (0, 40)
        game.ships[1].alive = false;
        game.ships[1].deadTime = deadTime;
        game.ships[1].position = {400, 400};
        Camera camera;
        canvas.clear(palette::background);
        renderGame(canvas.renderer(), game, 1280, 720, MatchMode::HumanVsHuman, &graphics, "", 0,
                   &camera, 0.016f, 1280, false);
        return measure(400, 360, 20);
    }
    Light measure(int cx, int cy, int radius) const {
        const double ground = colour::relativeLuminance(palette::background);
        const auto rise = [&](int x, int y) {
            return colour::relativeLuminance(canvas.pixel(x, y)) - ground;
        };
        std::vector<double> centre;
        for (int y = cy - 4; y <= cy + 4; ++y)
            for (int x = cx - 4; x <= cx + 4; ++x)
                centre.push_back(rise(x, y));
        std::nth_element(centre.begin(), centre.begin() + 40, centre.end());
        double sum = 0;
        for (int y = cy - radius; y < cy + radius; ++y)
            for (int x = cx - radius; x < cx + radius; ++x)
                sum += rise(x, y);
        return {centre[40], sum / (4.0 * radius * radius)};
    }

    SoftwareCanvas canvas;
    Graphics graphics{canvas.renderer(), "/nonexistent-vs3-assets/"};
};

TEST_F(FewerFlashes, AnExplosionStaysBelowTheFlashThreshold) {
    const Light normal = explosion(false);
    const Light fewer = explosion(true);
    EXPECT_GT(normal.centre, 0.3) << "the white-hot core";
    EXPECT_GT(normal.average, 0.1);
    EXPECT_LT(fewer.centre, 0.1);
    EXPECT_LT(fewer.average, 0.1);
    EXPECT_GT(fewer.centre, 0.02) << "still a visible glow";
}

TEST_F(FewerFlashes, AHeldBackExplosionHasNoGlow) {
    EXPECT_GT(explosion(true).centre, 0.02);  // opens the gate's window
    // 0.2 s later another ship explodes: its flash is held back.
    graphics.look.fewerFlashes = true;
    Game game = openGame();
    game.phaseTime = 0.2f;
    game.ships[0].position = {640, 400};
    game.ships[1].alive = false;
    game.ships[1].deadTime = 0.2f;
    game.ships[1].position = {900, 400};
    Camera camera;
    canvas.clear(palette::background);
    renderGame(canvas.renderer(), game, 1280, 720, MatchMode::HumanVsHuman, &graphics, "", 0,
               &camera, 0.016f, 1280, false);
    EXPECT_LT(measure(900, 360, 20).centre, 0.01);
}

TEST_F(FewerFlashes, ShieldPipsDoNotBlinkOnAHit) {
    const Color lit{75, 210, 250, 255};
    for (const bool fewer : {false, true}) {
        graphics.look.fewerFlashes = fewer;
        Game game = openGame();
        game.ships[0].hitFlash = 0.1f;
        Camera camera;
        renderGame(canvas.renderer(), game, 1280, 720, MatchMode::HumanVsHuman, &graphics, "", 0,
                   &camera, 0.016f, 1280, false);
        EXPECT_EQ(canvas.pixel(152, 50) == lit, fewer) << fewer;
    }
}

}  // namespace
}  // namespace vs3
