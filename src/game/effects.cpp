#include <algorithm>
#include <cmath>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

void Game::spawnExplosion(Vec2 at, unsigned color, int count) {
    for (int k = 0; k < count; ++k) {
        const float angle = 2 * pi * uniformReal(rng, 0, 1);
        const float speed = 35 + 195 * uniformReal(rng, 0, 1);
        const float life = 0.25f + 0.7f * uniformReal(rng, 0, 1);
        particles.push_back({at, speed * heading(angle), life, color});
    }
}

void Game::updateParticles(float dt) {
    const float damping = std::pow(0.12f, dt);
    for (Particle& particle : particles) {
        particle.life -= dt;
        particle.position += particle.velocity * dt;
        particle.velocity = particle.velocity * damping;
    }
    std::erase_if(particles, [](const Particle& particle) { return particle.life <= 0; });
}

}  // namespace vs3
