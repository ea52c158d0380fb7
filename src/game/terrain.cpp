#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "game/game.hpp"

namespace vs3 {

namespace {

constexpr float navClearance = 25;

// First pixel whose centre lies at or beyond `edge`, clamped to [0, limit]. NaN gives 0 so
// that a corrupt wall fills nothing instead of indexing out of the grid.
int pixelEdge(float edge, int limit) {
    const float pixel = std::ceil(edge - 0.5f);
    if (!(pixel > 0)) return 0;
    if (pixel >= static_cast<float>(limit)) return limit;
    return static_cast<int>(pixel);
}

struct PixelRect {
    int x0, y0, x1, y1;  // half-open
};

void fillRows(uint8_t* pixels, int rows, size_t span, int stride) {
    // One-pixel columns are common (wavy terrain); a library call per pixel costs more than
    // the pixel.
    if (span == 1) {
        for (int y = 0; y < rows; ++y, pixels += stride)
            *pixels = 1;
    } else {
        for (int y = 0; y < rows; ++y, pixels += stride)
            std::memset(pixels, 1, span);
    }
}

// Sets every pixel whose centre lies inside a wall. The grid is filled band by band of rows
// so that tall thin walls write into rows that are still in the cache.
void fillWalls(std::vector<uint8_t>& grid, const std::vector<Wall>& walls, int width, int height) {
    constexpr int bandRows = 32;
    const int bands = (height + bandRows - 1) / bandRows;
    std::vector<std::vector<PixelRect>> starting(static_cast<size_t>(bands));
    for (const Wall& wall : walls) {
        const PixelRect r{pixelEdge(wall.x, width), pixelEdge(wall.y, height),
                          pixelEdge(wall.x + wall.w, width), pixelEdge(wall.y + wall.h, height)};
        if (r.x0 < r.x1 && r.y0 < r.y1) starting[r.y0 / bandRows].push_back(r);
    }
    std::vector<PixelRect> active;
    for (int band = 0; band < bands; ++band) {
        const int top = band * bandRows;
        const int bottom = std::min(top + bandRows, height);
        active.insert(active.end(), starting[band].begin(), starting[band].end());
        size_t kept = 0;
        for (const PixelRect& r : active) {
            const int y0 = std::max(r.y0, top);
            const int y1 = std::min(r.y1, bottom);
            fillRows(grid.data() + static_cast<size_t>(y0) * width + r.x0, y1 - y0,
                     static_cast<size_t>(r.x1 - r.x0), width);
            if (r.y1 > bottom) active[kept++] = r;
        }
        active.resize(kept);
    }
}

struct Run {
    int x;
    int width;
    size_t wall;
};

// Rebuilds the wall list from the grid: each row's solid runs, stacked onto the wall of an
// identical run in the row above.
std::vector<Wall> compactGrid(const std::vector<uint8_t>& grid, int width, int height) {
    std::vector<Wall> walls;
    std::vector<Run> above;
    std::vector<Run> row;
    for (int y = 0; y < height; ++y) {
        const uint8_t* pixels = grid.data() + static_cast<size_t>(y) * width;
        row.clear();
        size_t match = 0;
        int x = 0;
        while (x < width) {
            const void* solid = std::memchr(pixels + x, 1, static_cast<size_t>(width - x));
            if (!solid) break;
            const int start = static_cast<int>(static_cast<const uint8_t*>(solid) - pixels);
            const void* empty = std::memchr(pixels + start, 0, static_cast<size_t>(width - start));
            x = empty ? static_cast<int>(static_cast<const uint8_t*>(empty) - pixels) : width;
            const int runWidth = x - start;
            while (match < above.size() && above[match].x < start)
                ++match;
            if (match < above.size() && above[match].x == start && above[match].width == runWidth) {
                walls[above[match].wall].h += 1;
                row.push_back({start, runWidth, above[match].wall});
            } else {
                walls.push_back({static_cast<float>(start), static_cast<float>(y),
                                 static_cast<float>(runWidth), 1});
                row.push_back({start, runWidth, walls.size() - 1});
            }
        }
        above.swap(row);
    }
    return walls;
}

// Index range of the cells whose centres (40k + 20) may lie within `reach` of [lo, hi]; the
// exact test is left to the caller. False when the range misses the grid.
bool cellSpan(float lo, float hi, float reach, int cells, int& first, int& last) {
    const float a = std::floor((lo - reach - 20) / navCellSize);
    const float b = std::ceil((hi + reach - 20) / navCellSize);
    if (!(b >= 0) || !(a <= static_cast<float>(cells - 1)) || !(a <= b)) return false;
    first = a < 0 ? 0 : static_cast<int>(a);
    last = b > static_cast<float>(cells - 1) ? cells - 1 : static_cast<int>(b);
    return true;
}

// Marks every cell whose centre is closer than the clearance to the rectangle. Walking the
// rectangles and visiting only the cells around each gives the same flags as testing every
// cell against every rectangle.
void blockAround(const Wall& rect, int columns, int rows, std::vector<bool>& blocked) {
    int c0, c1, r0, r1;
    if (!cellSpan(rect.x, rect.x + rect.w, navClearance, columns, c0, c1) ||
        !cellSpan(rect.y, rect.y + rect.h, navClearance, rows, r0, r1))
        return;
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            const size_t cell = static_cast<size_t>(row) * columns + column;
            if (blocked[cell]) continue;
            const Vec2 centre{static_cast<float>(navCellSize * column + 20),
                              static_cast<float>(navCellSize * row + 20)};
            if (Game::circleIntersectsWall(centre, navClearance, rect)) blocked[cell] = true;
        }
    }
}

void buildNavigation(Game& game) {
    const int columns = game.navColumns();
    const int rows = game.navRows();
    game.navBlocked.assign(static_cast<size_t>(columns) * rows, false);
    if (game.arena == ArenaId::LikvidiusBasin) {
        const float acid = game.acidLine() - 23;
        for (int row = 0; row < rows; ++row) {
            if (static_cast<float>(navCellSize * row + 20) <= acid) continue;
            std::fill_n(game.navBlocked.begin() + static_cast<std::ptrdiff_t>(row) * columns,
                        columns, true);
        }
    }
    for (const Wall& wall : game.walls)
        blockAround(wall, columns, rows, game.navBlocked);
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        const Vec2 bay = game.spawnPoints[seat];
        blockAround({bay.x - 44, bay.y + 15, 88, 11}, columns, rows, game.navBlocked);
    }
}

// Clamped pixel range [first, last] covering floor(lo) .. floor(hi); false when empty.
bool pixelSpan(float lo, float hi, int limit, int& first, int& last) {
    const float a = std::floor(lo);
    const float b = std::floor(hi);
    if (!(b >= 0) || !(a <= static_cast<float>(limit - 1)) || !(a <= b)) return false;
    first = a < 0 ? 0 : static_cast<int>(a);
    last = b > static_cast<float>(limit - 1) ? limit - 1 : static_cast<int>(b);
    return true;
}

// Distance along one axis from p to the unit interval [cell, cell + 1].
float gapToPixel(float p, int cell) {
    const float start = static_cast<float>(cell);
    return std::max({start - p, p - (start + 1), 0.0f});
}

}  // namespace

void Game::rasterizeTerrain() {
    terrainRevision = nextTerrainRevision();
    const int width = terrainWidth();
    const int height = terrainHeight();
    terrain.assign(static_cast<size_t>(width) * height, 0);
    fillWalls(terrain, walls, width, height);
    walls = compactGrid(terrain, width, height);
    buildNavigation(*this);
}

void Game::reserveBattleWorld() {
    const size_t cells =
        static_cast<size_t>(battleWorldWidth) * static_cast<size_t>(battleWorldHeight);
    if (terrain.capacity() >= cells) return;
    // Growing writes every new cell, which touches each page once; shrinking keeps the capacity
    // and leaves the grid as it was.
    const size_t size = terrain.size();
    terrain.resize(cells, 0);
    terrain.resize(size);
}

bool Game::circleIntersectsWall(Vec2 centre, float radius, const Wall& wall) {
    const float qx = std::clamp(centre.x, wall.x, wall.x + wall.w);
    const float qy = std::clamp(centre.y, wall.y, wall.y + wall.h);
    const float dx = centre.x - qx;
    const float dy = centre.y - qy;
    return dx * dx + dy * dy < radius * radius;
}

bool Game::terrainIntersectsCircle(Vec2 centre, float radius) const {
    const int width = terrainWidth();
    const int height = terrainHeight();
    // A grid not yet rebuilt for the current world size has nothing to say.
    if (terrain.size() != static_cast<size_t>(width) * height) return false;
    int x0, x1, y0, y1;
    if (!pixelSpan(centre.x - radius, centre.x + radius, width, x0, x1) ||
        !pixelSpan(centre.y - radius, centre.y + radius, height, y0, y1))
        return false;
    const float limit = radius * radius;
    for (int y = y0; y <= y1; ++y) {
        const float dy = gapToPixel(centre.y, y);
        const float rest = limit - dy * dy;
        if (!(rest > 0)) continue;
        const uint8_t* pixels = terrain.data() + static_cast<size_t>(y) * width;
        for (int x = x0; x <= x1; ++x) {
            if (pixels[x] == 0) continue;
            const float dx = gapToPixel(centre.x, x);
            if (dx * dx + dy * dy < limit) return true;
        }
    }
    return false;
}

bool Game::outsideWorld(Vec2 p, float m) const {
    return p.x < -m || p.x > worldWidth() + m || p.y < -m || p.y > worldHeight() + m;
}

}  // namespace vs3
