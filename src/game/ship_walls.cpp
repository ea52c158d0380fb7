#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

namespace {

enum class Contact { None, Touched, HardImpact };

// Outward normal and push distance for a ship centre inside the rectangle: the side with the
// smallest penetration wins, ties in the order left, right, top, bottom.
void insideExit(Vec2 p, const Wall& r, Vec2& normal, float& push) {
    const float depths[4] = {p.x - r.x, r.x + r.w - p.x, p.y - r.y, r.y + r.h - p.y};
    static constexpr Vec2 normals[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    int side = 0;
    for (int k = 1; k < 4; ++k)
        if (depths[k] < depths[side]) side = k;
    normal = normals[side];
    push = depths[side] + shipRadius;
}

bool anySolid(const uint8_t* pixels, size_t count) {
    uint64_t seen = 0;
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        uint64_t word;
        std::memcpy(&word, pixels + k, sizeof word);
        seen |= word;
    }
    for (; k < count; ++k)
        seen |= pixels[k];
    return seen != 0;
}

// Pixel column or row of a coordinate, kept within [-2, limit] so that wild values stay safe.
int pixelOf(float v, int limit) {
    const float f = std::floor(v);
    if (!(f > -2)) return -2;
    return f < static_cast<float>(limit) ? static_cast<int>(f) : limit;
}

// Quick test whether any solid pixel lies near enough to a wall within reach of the ship; the
// wall list is the compact form of the pixel grid, so no pixel means no wall in reach.
bool terrainNear(const Game& game, Vec2 p) {
    const int width = game.terrainWidth();
    const int height = game.terrainHeight();
    if (game.terrain.size() != static_cast<size_t>(width) * height) return true;
    const int x0 = std::max(pixelOf(p.x - shipRadius, width) - 1, 0);
    const int x1 = std::min(pixelOf(p.x + shipRadius, width), width - 1);
    const int y0 = std::max(pixelOf(p.y - shipRadius, height) - 1, 0);
    const int y1 = std::min(pixelOf(p.y + shipRadius, height), height - 1);
    for (int y = y0; y <= y1 && x0 <= x1; ++y)
        if (anySolid(game.terrain.data() + static_cast<size_t>(y) * width + x0,
                     static_cast<size_t>(x1 - x0 + 1)))
            return true;
    return false;
}

}  // namespace

void resolveShipWalls(Game& game, int seat, float h) {
    if (!game.activeSeat(seat)) return;
    Ship& ship = game.ships[seat];
    const int attacker = hazardAttacker(game, seat);

    // One obstacle: push out, then land, bounce and maybe take a hard hit.
    auto resolve = [&](const Wall& rect, bool platform) {
        const float qx = std::clamp(ship.position.x, rect.x, rect.x + rect.w);
        const float qy = std::clamp(ship.position.y, rect.y, rect.y + rect.h);
        const Vec2 offset{ship.position.x - qx, ship.position.y - qy};
        const float distanceSquared = offset.x * offset.x + offset.y * offset.y;
        if (distanceSquared >= shipRadius * shipRadius) return Contact::None;
        const float d = std::sqrt(distanceSquared);
        Vec2 n;
        float push;
        if (d > 0.0001f) {
            n = offset * (1.0f / d);
            push = shipRadius - d;
        } else {
            insideExit(ship.position, rect, n, push);
        }
        ship.position += n * (push + 0.01f);

        const float vn = dot(ship.velocity, n);
        if (vn >= 0) return Contact::Touched;
        if (platform && n.y < -0.99f && vn >= -hardImpactSpeed) {
            ship.position.y = rect.y - shipRadius;
            ship.velocity.y = 0;
            ship.velocity.x *= std::exp(-10.0f * h);
            if (std::fabs(ship.velocity.x) < 0.5f) ship.velocity.x = 0;
        } else {
            ship.velocity -= n * (wallBounce * vn);
        }
        if (vn < -hardImpactSpeed && ship.shieldTime <= 0 && ship.alive && game.phase == Playing) {
            if (game.mode == MatchMode::SpeedRace)
                destroyShip(game, seat, attacker, false);
            else
                damageShip(game, seat, attacker, true, false);
            return Contact::HardImpact;
        }
        return Contact::Touched;
    };

    if (terrainNear(game, ship.position)) {
        for (const Wall& wall : game.walls) {
            // The compact list runs top to bottom: no later wall can reach the ship.
            if (wall.y >= ship.position.y + shipRadius) break;
            if (resolve(wall, false) == Contact::HardImpact) return;
        }
    }
    for (int bay = 0; bay < game.seatCount(); ++bay)
        if (resolve(bayPlatform(game.spawnPoints[bay]), true) == Contact::HardImpact) return;
}

}  // namespace vs3
