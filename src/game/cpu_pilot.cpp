#include "game/game.hpp"

namespace vs3 {

// The CPU pilot's decision logic arrives in its own change; until then CPU seats idle.
InputState Game::cpuInput(int) {
    return {};
}

bool Game::lineOfSight(Vec2, Vec2) const {
    return true;
}

int Game::nearestService(Vec2 p) const {
    int best = 0;
    float bestDistance = length(p - spawnPoints[0]);
    for (int bay = 1; bay < seatCount(); ++bay) {
        const float distance = length(p - spawnPoints[bay]);
        if (distance < bestDistance) best = bay, bestDistance = distance;
    }
    return best;
}

void Game::preserveCpuIntent(int, const Ship&, float) {}

}  // namespace vs3
