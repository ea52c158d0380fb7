#pragma once

#include <array>
#include <vector>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

constexpr float noseUp = -1.5707963f;

// Bays of the hand-built arenas: duel bays low on the left and right, battle bays in a row.
inline std::array<Vec2, 8> fixtureBays(BattleRules rules) {
    std::array<Vec2, 8> bays{};
    for (int k = 0; k < 8; ++k)
        bays[k] = rules == BattleRules::Duel ? Vec2{k == 1 ? 2260.0f : 300.0f, 1200}
                                             : Vec2{500.0f + 600.0f * k, 2000};
    return bays;
}

// A match in a box: the border plus `extraWalls`, fresh ships on the fixture bays with their
// spawn shields already gone and no pickup due for a long time.
inline Game fixtureGame(std::vector<Wall> extraWalls = {}, BattleRules rules = BattleRules::Duel,
                        unsigned seed = 11) {
    Game game(seed);
    if (rules != BattleRules::Duel) game.configureBattle(rules);
    game.walls.clear();
    addBorders(game.walls, game.worldWidth(), game.worldHeight());
    game.walls.insert(game.walls.end(), extraWalls.begin(), extraWalls.end());
    game.spawnPoints = fixtureBays(rules);
    game.spawnAngles.fill(noseUp);
    game.rasterizeTerrain();
    resetRound(game);
    for (Ship& ship : game.ships)
        ship.shieldTime = 0;
    game.powerupTimer = 1e9f;
    return game;
}

// Puts a ship somewhere with a given velocity and returns it.
inline Ship& placeShip(Game& game, int seat, Vec2 position, Vec2 velocity = {}) {
    Ship& ship = game.ships[seat];
    ship.position = position;
    ship.velocity = velocity;
    return ship;
}

inline std::array<InputState, 8> noInputs() {
    return {};
}

inline std::array<InputState, 8> seatInput(int seat, InputState input) {
    std::array<InputState, 8> inputs{};
    inputs[seat] = input;
    return inputs;
}

// A free-flying projectile for hit tests.
inline Projectile roundAt(Vec2 position, int owner, bool mine = false, float life = 2.0f) {
    Projectile p;
    p.position = position;
    p.life = life;
    p.radius = mine ? 9.0f : 4.0f;
    p.owner = owner;
    p.mine = mine;
    p.active = true;
    return p;
}

}  // namespace vs3
