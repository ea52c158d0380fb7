#include <algorithm>
#include <cmath>

#include "game/game.hpp"

namespace vs3 {

void Game::rasterizeTerrain() {
    terrainRevision = nextTerrainRevision();
    const int width = terrainWidth();
    const int height = terrainHeight();
    terrain.assign(static_cast<size_t>(width) * height, 0);
    for (const Wall& wall : walls) {
        const int x0 = std::clamp(static_cast<int>(std::ceil(wall.x - 0.5f)), 0, width);
        const int x1 = std::clamp(static_cast<int>(std::ceil(wall.x + wall.w - 0.5f)), 0, width);
        const int y0 = std::clamp(static_cast<int>(std::ceil(wall.y - 0.5f)), 0, height);
        const int y1 = std::clamp(static_cast<int>(std::ceil(wall.y + wall.h - 0.5f)), 0, height);
        for (int y = y0; y < y1; ++y)
            std::fill(terrain.begin() + static_cast<size_t>(y) * width + x0,
                      terrain.begin() + static_cast<size_t>(y) * width + x1, 1);
    }
    navBlocked.assign(static_cast<size_t>(navColumns()) * navRows(), false);
}

bool Game::circleIntersectsWall(Vec2 centre, float radius, const Wall& wall) {
    const float qx = std::clamp(centre.x, wall.x, wall.x + wall.w);
    const float qy = std::clamp(centre.y, wall.y, wall.y + wall.h);
    const float dx = centre.x - qx;
    const float dy = centre.y - qy;
    return dx * dx + dy * dy < radius * radius;
}

bool Game::terrainIntersectsCircle(Vec2, float) const {
    return false;
}

bool Game::outsideWorld(Vec2 p, float m) const {
    return p.x < -m || p.x > worldWidth() + m || p.y < -m || p.y > worldHeight() + m;
}

}  // namespace vs3
