#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/cpu_pilot.hpp"

namespace vs3 {

namespace {

// Pixel of a coordinate kept within [-1, limit], so that wild values stay safe to cast.
int pixelOf(float v, int limit) {
    const float f = std::floor(v);
    if (!(f > -1)) return -1;
    return f < static_cast<float>(limit) ? static_cast<int>(f) : limit;
}

// Distance along one axis from p to the unit interval [cell, cell + 1].
float gapToPixel(float p, int cell) {
    const float start = static_cast<float>(cell);
    if (p < start) return start - p;
    return p > start + 1 ? p - (start + 1) : 0.0f;
}

constexpr int maxSpan = 256;
constexpr uint8_t emptyRow[maxSpan] = {};

// True when any of `count` pixels is solid; the library compare is quick on short runs.
bool anySolid(const uint8_t* pixels, int count) {
    for (; count > maxSpan; pixels += maxSpan, count -= maxSpan)
        if (std::memcmp(pixels, emptyRow, maxSpan) != 0) return true;
    return std::memcmp(pixels, emptyRow, static_cast<size_t>(count)) != 0;
}

}  // namespace

bool solidWithin(const Game& game, Vec2 c, float radius) {
    const int width = game.terrainWidth();
    const int height = game.terrainHeight();
    if (game.terrain.size() != static_cast<size_t>(width) * height) {
        // No grid for this world yet: ask the walls themselves.
        for (const Wall& wall : game.walls)
            if (Game::circleIntersectsWall(c, radius, wall)) return true;
        return false;
    }
    if (!finite(c) || !(radius > 0)) return false;
    const int x0 = std::max(pixelOf(c.x - radius, width), 0);
    const int x1 = std::min(pixelOf(c.x + radius, width), width - 1);
    const int y0 = std::max(pixelOf(c.y - radius, height), 0);
    const int y1 = std::min(pixelOf(c.y + radius, height), height - 1);
    if (x0 > x1) return false;
    const float limit = radius * radius;
    for (int y = y0; y <= y1; ++y) {
        const float dy = gapToPixel(c.y, y);
        if (!(dy * dy < limit)) continue;
        // Most rows are empty sky; only a row with something solid is measured pixel by pixel.
        const uint8_t* row = game.terrain.data() + static_cast<size_t>(y) * width;
        if (!anySolid(row + x0, x1 - x0 + 1)) continue;
        for (int x = x0; x <= x1; ++x) {
            if (row[x] == 0) continue;
            const float dx = gapToPixel(c.x, x);
            if (dx * dx + dy * dy < limit) return true;
        }
    }
    return false;
}

bool platformWithin(const Game& game, Vec2 p, float radius) {
    for (int bay = 0; bay < game.seatCount(); ++bay)
        if (distanceToRect(p, bayPlatform(game.spawnPoints[bay])) < radius) return true;
    return false;
}

bool Game::lineOfSight(Vec2 a, Vec2 b) const {
    if (walls.empty()) return true;
    const Vec2 span = b - a;
    for (int k = 1; k <= 23; ++k) {
        const Vec2 p = a + span * (static_cast<float>(k) / 24.0f);
        if (solidWithin(*this, p, 2)) return false;
    }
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

}  // namespace vs3
