#include "game/game.hpp"

namespace vs3 {

// Weapons and pickups arrive in their own change.
void Game::fireBullet(int) {}
void Game::dropMine(int) {}
void Game::releaseBurstShells(int) {}
void Game::updateProjectiles(float) {}
void Game::updatePowerups(float) {}
void Game::spawnExplosion(Vec2, unsigned, int) {}
void Game::updateParticles(float) {}

}  // namespace vs3
