#include <algorithm>

#include "game/game.hpp"

namespace vs3 {

// Minimal tick until flight lands: time passes, nothing moves.
void Game::step(float dt, const std::array<InputState, 8>&) {
    dt = std::clamp(dt, 0.0f, 0.05f);
    phaseTime += dt;
}

void Game::updateShip(int, float, const InputState&) {}
bool Game::updateDock(int, const InputState&) {
    return false;
}
void Game::serviceShip(int, float) {}
void Game::resolveShipWalls(int, float) {}
void Game::collideShips(const std::array<Vec2, 8>&) {}
void Game::damageShip(int, int, bool, bool) {}
void Game::destroyShip(int, int, bool) {}

}  // namespace vs3
