/*
 * Spawns explosion particles with random direction, speed and life, and ages and removes all
 * particles each tick.
 */
#include <algorithm>
#include <cmath>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

void spawnExplosion(Game& game, Vec2 at, unsigned color, int count) {
    for (int k = 0; k < count; ++k) {
        const float angle = 2 * pi * uniformReal(game.rng, 0, 1);
        // Speeds fall in 35 to 230 and lives in 0.25 to 0.95 s.
        const float speed = 35 + 195 * uniformReal(game.rng, 0, 1);
        const float life = 0.25f + 0.7f * uniformReal(game.rng, 0, 1);
        game.particles.push_back({at, speed * heading(angle), life, color});
    }
}

void updateParticles(Game& game, float dt) {
    // pow(0.12, dt) leaves 12% of the speed after one second, whatever the tick length.
    const float damping = std::pow(0.12f, dt);
    for (Particle& particle : game.particles) {
        particle.life -= dt;
        particle.position += particle.velocity * dt;
        particle.velocity = particle.velocity * damping;
    }
    std::erase_if(game.particles, [](const Particle& particle) { return particle.life <= 0; });
}

}  // namespace vs3
