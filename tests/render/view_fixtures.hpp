#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "game/game.hpp"
#include "render/draw.hpp"
#include "render/screens.hpp"
#include "screen_text.hpp"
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

// One full-width frame of the game for seat 0 (or the given seat) without assets.
inline void drawFrame(SoftwareCanvas& canvas, const Game& game,
                      MatchMode mode = MatchMode::HumanVsHuman, const std::string& status = "",
                      int seat = 0, float viewWidth = 1280) {
    Camera camera;
    renderGame(canvas.renderer(), game, 1280, 720, mode, nullptr, status, seat, &camera, 0.016f,
               viewWidth, false);
}

}  // namespace vs3
