#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "game/game.hpp"
#include "render/draw.hpp"
#include "render/screens.hpp"
#include "software_canvas.hpp"

namespace vs3 {

// A match with no terrain at all, so only what a test places shows up. Every active seat is
// alive at a spot of its own, away from the head-up display.
inline Game openGame(BattleRules rules = BattleRules::Duel) {
    Game game(7);
    if (rules != BattleRules::Duel) game.configureBattle(rules);
    game.walls.clear();
    game.rasterizeTerrain();
    game.projectiles.clear();
    game.powerups.clear();
    game.mineBlasts.clear();
    game.particles.clear();
    for (int seat = 0; seat < maxSeats; ++seat) {
        Ship& ship = game.ships[seat];
        ship.alive = game.activeSeat(seat);
        ship.position = {400.0f + 150.0f * static_cast<float>(seat), 1000};
        ship.velocity = {};
        ship.shieldTime = 0;
        ship.docked = false;
        game.spawnPoints[seat] = {400.0f + 150.0f * static_cast<float>(seat), 1300};
    }
    game.phase = Playing;
    game.phaseTime = 0;
    return game;
}

// Whether `frame` shows `string` drawn with text() at (x, y): every pixel the text lights alone
// has the text's colour in the frame, and no other pixel of its box does.
inline ::testing::AssertionResult showsText(const SoftwareCanvas& frame, float x, float y,
                                            std::string_view string, int scale, Color color) {
    SoftwareCanvas alone(frame.width(), frame.height());
    text(alone.renderer(), x, y, string, scale, color);
    const int x0 = std::max(0, static_cast<int>(x));
    const int y0 = std::max(0, static_cast<int>(y));
    const int x1 =
        std::min(frame.width(), static_cast<int>(x) + 6 * scale * static_cast<int>(string.size()));
    const int y1 = std::min(frame.height(), static_cast<int>(y) + 7 * scale + 1);
    int lit = 0;
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
            const Color shown = frame.pixel(px, py);
            const bool sameColour = shown.r == color.r && shown.g == color.g && shown.b == color.b;
            if (alone.lit(px, py)) {
                ++lit;
                if (!sameColour)
                    return ::testing::AssertionFailure()
                           << "\"" << string << "\": pixel (" << px << ", " << py << ") is "
                           << int(shown.r) << "," << int(shown.g) << "," << int(shown.b);
            } else if (sameColour) {
                return ::testing::AssertionFailure()
                       << "\"" << string << "\": stray pixel (" << px << ", " << py << ")";
            }
        }
    if (lit == 0) return ::testing::AssertionFailure() << "\"" << string << "\" lights nothing";
    return ::testing::AssertionSuccess();
}

// One full-width frame of the game for seat 0 (or the given seat) without assets.
inline void drawFrame(SoftwareCanvas& canvas, const Game& game,
                      MatchMode mode = MatchMode::HumanVsHuman, const std::string& status = "",
                      int seat = 0, float viewWidth = 1280) {
    Camera camera;
    renderGame(canvas.renderer(), game, 1280, 720, mode, nullptr, status, seat, &camera, 0.016f,
               viewWidth, false);
}

}  // namespace vs3
