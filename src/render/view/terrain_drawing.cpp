#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/graphics.hpp"

namespace vs3 {

namespace {

// Texture period in world units: the rock is anchored to the world, not to each wall.
constexpr int texturePeriod = 512;

// Terrain outline of one game's grid, rebuilt only when the grid may have changed.
struct EdgeCache {
    const Game* game = nullptr;
    uint64_t revision = 0;
    int width = 0;
    int height = 0;
    std::vector<SDL_FRect> edges;
};

int floorMod(int value, int period) {
    const int m = value % period;
    return m < 0 ? m + period : m;
}

// The part of the world the renderer can show: at least a full view, and the whole target when
// it is larger (a pre-rendered world image), so culling never drops visible terrain.
SDL_FRect visibleArea(SDL_Renderer* renderer) {
    SDL_Rect viewport{};
    SDL_RenderGetViewport(renderer, &viewport);
    return {cameraOffset.x, cameraOffset.y, std::max(1280.0f, static_cast<float>(viewport.w)),
            std::max(720.0f, static_cast<float>(viewport.h))};
}

bool overlaps(const SDL_FRect& a, float x, float y, float w, float h) {
    return x < a.x + a.w && a.x < x + w && y < a.y + a.h && a.y < y + h;
}

// Edge flags of one row: solid pixels with an empty or missing neighbour.
void markRowEdges(const uint8_t* row, const uint8_t* up, const uint8_t* down, int width,
                  uint8_t* edge) {
    if (!up || !down) {
        for (int x = 0; x < width; ++x)
            edge[x] = row[x] != 0;
        return;
    }
    edge[0] = row[0] != 0;
    edge[width - 1] = row[width - 1] != 0;
    for (int x = 1; x < width - 1; ++x) {
        const bool solid = row[x] != 0;
        const bool enclosed = (row[x - 1] != 0) & (row[x + 1] != 0) & (up[x] != 0) & (down[x] != 0);
        edge[x] = solid & !enclosed;
    }
}

// Appends one rectangle per maximal run of set flags.
void appendRuns(const uint8_t* edge, int width, int y, std::vector<SDL_FRect>& out) {
    int x = 0;
    while (x < width) {
        // Skip eight clear flags at a time: most of a row is open air or solid rock.
        while (x + 8 <= width) {
            uint64_t word;
            std::memcpy(&word, edge + x, 8);
            if (word != 0) break;
            x += 8;
        }
        while (x < width && !edge[x])
            ++x;
        if (x >= width) break;
        const int start = x;
        while (x < width && edge[x])
            ++x;
        out.push_back(
            {static_cast<float>(start), static_cast<float>(y), static_cast<float>(x - start), 1});
    }
}

const std::vector<SDL_FRect>& cachedEdges(const Game& game) {
    thread_local EdgeCache cache;
    const int width = game.terrainWidth();
    const int height = game.terrainHeight();
    if (cache.game != &game || cache.revision != game.terrainRevision || cache.width != width ||
        cache.height != height) {
        cache.edges = terrainEdges(game);
        cache.game = &game;
        cache.revision = game.terrainRevision;
        cache.width = width;
        cache.height = height;
    }
    return cache.edges;
}

void drawTexturedWall(SDL_Renderer* renderer, SDL_Texture* texture, const Wall& wall,
                      const SDL_FRect& view) {
    const float bottom = wall.y + wall.h;
    const float right = wall.x + wall.w;
    // At least one unit per step, so a fractional edge still ends the walk.
    for (int y = static_cast<int>(wall.y); static_cast<float>(y) < bottom;) {
        const int dy = std::max(
            1, std::min(texturePeriod - floorMod(y, texturePeriod), static_cast<int>(bottom) - y));
        for (int x = static_cast<int>(wall.x); static_cast<float>(x) < right;) {
            const int dx = std::max(1, std::min(texturePeriod - floorMod(x, texturePeriod),
                                                static_cast<int>(right) - x));
            if (overlaps(view, static_cast<float>(x), static_cast<float>(y), static_cast<float>(dx),
                         static_cast<float>(dy))) {
                const SDL_Rect source{floorMod(x, texturePeriod), floorMod(y, texturePeriod), dx,
                                      dy};
                const SDL_FRect target{static_cast<float>(x) - cameraOffset.x,
                                       static_cast<float>(y) - cameraOffset.y,
                                       static_cast<float>(dx), static_cast<float>(dy)};
                SDL_RenderCopyF(renderer, texture, &source, &target);
            }
            x += dx;
        }
        y += dy;
    }
}

void drawWalls(SDL_Renderer* renderer, const Game& game, SDL_Texture* texture,
               const SDL_FRect& view) {
    thread_local std::vector<SDL_FRect> visible;
    visible.clear();
    for (const Wall& wall : game.walls)
        if (overlaps(view, wall.x, wall.y, wall.w, wall.h))
            visible.push_back({wall.x, wall.y, wall.w, wall.h});
    if (!visible.empty()) cameraRenderFillRectsF(renderer, visible.data(), int(visible.size()));
    if (!texture) return;
    for (const Wall& wall : game.walls)
        if (overlaps(view, wall.x, wall.y, wall.w, wall.h))
            drawTexturedWall(renderer, texture, wall, view);
}

void drawEdges(SDL_Renderer* renderer, const Game& game, Color color, const SDL_FRect& view) {
    const std::vector<SDL_FRect>& edges = cachedEdges(game);
    // Edges come in row order: find the first row that can touch the view.
    auto it = std::partition_point(edges.begin(), edges.end(),
                                   [&](const SDL_FRect& r) { return !(view.y < r.y + 1); });
    thread_local std::vector<SDL_FRect> selected;
    selected.clear();
    for (; it != edges.end() && it->y < view.y + view.h; ++it)
        if (it->x < view.x + view.w && view.x < it->x + it->w) selected.push_back(*it);
    if (selected.empty()) return;
    setColor(renderer, color);
    cameraRenderFillRectsF(renderer, selected.data(), static_cast<int>(selected.size()));
}

}  // namespace

TerrainColors terrainColors(ArenaId arena) {
    struct Row {
        Color fill;
        Color edge;
    };
    static constexpr std::array<Row, arenaCount> rows{{
        {{20, 54, 72, 255}, {45, 221, 246, 255}},
        {{50, 36, 70, 255}, {171, 119, 231, 255}},
        {{31, 59, 42, 255}, {97, 178, 107, 255}},
        {{64, 40, 28, 255}, {237, 150, 67, 255}},
        {{33, 53, 55, 255}, {98, 191, 174, 255}},
        {{48, 43, 64, 255}, {245, 190, 90, 255}},
    }};
    const int index = std::clamp(static_cast<int>(arena), 0, arenaCount - 1);
    const Row& row = rows[index];
    auto tint = [](uint8_t channel) { return static_cast<uint8_t>((2 * channel + 50) % 256); };
    return {row.fill, row.edge, {tint(row.fill.r), tint(row.fill.g), tint(row.fill.b), 255}};
}

std::vector<SDL_FRect> terrainEdges(const Game& game) {
    const int width = game.terrainWidth();
    if (width <= 0) return {};
    // A grid of the wrong size (a half-built state) yields the rows it really has.
    const int rows =
        std::min(game.terrainHeight(), static_cast<int>(game.terrain.size() / size_t(width)));
    std::vector<SDL_FRect> edges;
    std::vector<uint8_t> flags(static_cast<size_t>(width));
    const uint8_t* grid = game.terrain.data();
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = grid + static_cast<size_t>(y) * width;
        const uint8_t* up = y > 0 ? row - width : nullptr;
        const uint8_t* down = y + 1 < rows ? row + width : nullptr;
        markRowEdges(row, up, down, width, flags.data());
        appendRuns(flags.data(), width, y, edges);
    }
    return edges;
}

void drawTerrain(SDL_Renderer* renderer, const Game& game, SDL_Texture* texture) {
    const Vec2 saved = cameraOffset;
    // Whole-unit offsets put the glowing edges on whole pixels.
    cameraOffset = {std::round(saved.x), std::round(saved.y)};
    const TerrainColors colors = terrainColors(game.arena);
    const SDL_FRect view = visibleArea(renderer);
    if (texture)
        SDL_SetTextureColorMod(texture, colors.modulation.r, colors.modulation.g,
                               colors.modulation.b);
    setColor(renderer, colors.fill);
    drawWalls(renderer, game, texture, view);
    drawEdges(renderer, game, colors.edge, view);
    cameraOffset = saved;
}

}  // namespace vs3
