#include <cmath>

#include "game/game.hpp"

namespace vs3 {

void addBorders(std::vector<Wall>& walls, float width, float height) {
    walls.push_back({0, 0, width, 48});
    walls.push_back({0, height - 48, width, 48});
    walls.push_back({0, 0, 48, height});
    walls.push_back({width - 48, 0, 48, height});
}

// Minimal arena until the arena generator lands: the border and corner bays.
void Game::buildArena() {
    walls.clear();
    addBorders(walls, worldWidth(), worldHeight());
    const float kPi = 3.14159265f;
    for (int bay = 0; bay < maxSeats; ++bay) {
        spawnPoints[bay] = {200.0f + bay * 250.0f, 200};
        spawnAngles[bay] = -kPi / 2;
    }
    rasterizeTerrain();
}

}  // namespace vs3
