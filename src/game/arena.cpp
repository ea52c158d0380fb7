/*
 * Builds a match's terrain as axis-aligned wall rectangles, plus each seat's spawn point and
 * angle, and then rasterizes it. Named arenas are authored in design units and cut into strips one
 * world pixel tall or wide, for the rounded corners, the ring's ellipse and the cavern's waves.
 * They are then scaled by 2 for a duel world or 4 for a battle world. On every path except custom
 * arenas the four border walls are pushed first, so the scaling loops skip them by index. After
 * that, duel bays are carved into opposite corners, battle worlds search for eight bays, and
 * custom arenas keep their own spawns.
 */
#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>

#include "game/game.hpp"
#include "game/random_arena.hpp"

namespace vs3 {

namespace {

constexpr float kPi = 3.14159265358979f;
// The scaling loops start at this index. It matches the four walls that addBorders pushes before
// any arena wall on non-custom paths.
constexpr size_t borderCount = 4;

// The named arenas in the 1280 x 720 design space: two duel bays and the solid blocks.
struct Layout {
    Vec2 bay0;
    Vec2 bay1;
    std::span<const Wall> walls;
};

constexpr Wall sitimusWalls[] = {
    {220, 150, 42, 360}, {1018, 210, 42, 360}, {438, 324, 404, 34}, {430, 558, 150, 28},
    {700, 132, 150, 28}, {72, 610, 260, 36},   {948, 610, 260, 36},
};
constexpr Wall tropulusWalls[] = {
    {348, 106, 190, 28}, {742, 586, 190, 28}, {338, 570, 120, 28},
    {822, 106, 120, 28}, {96, 210, 156, 28},  {1028, 482, 156, 28},
};
constexpr Wall ekolosWalls[] = {
    {24, 118, 220, 54},   {338, 24, 176, 150},   {640, 24, 190, 128},
    {982, 24, 274, 170},  {24, 520, 290, 176},   {404, 598, 190, 98},
    {704, 548, 180, 148}, {1000, 534, 256, 162}, {526, 286, 228, 42},
};
constexpr Wall metarolaWalls[] = {
    {170, 24, 42, 464}, {332, 214, 42, 482}, {494, 24, 42, 472},  {656, 206, 42, 490},
    {818, 24, 42, 472}, {980, 206, 42, 490}, {1142, 24, 42, 464},
};
constexpr Wall likvidiusWalls[] = {
    {24, 584, 350, 112}, {466, 636, 348, 60}, {906, 584, 350, 112}, {238, 224, 236, 34},
    {806, 224, 236, 34}, {540, 408, 200, 32}, {374, 510, 92, 186},  {814, 510, 92, 186},
};

// Any arena not listed here falls to the default layout. RandomFrontier has no blocks because its
// walls are generated.
Layout layoutOf(ArenaId arena) {
    switch (arena) {
        case ArenaId::TropulusRing:
            return {{166, 350}, {1114, 350}, tropulusWalls};
        case ArenaId::EkolosCavern:
            return {{118, 240}, {1162, 260}, ekolosWalls};
        case ArenaId::MetarolaRun:
            return {{90, 104}, {1190, 616}, metarolaWalls};
        case ArenaId::LikvidiusBasin:
            return {{144, 126}, {1136, 126}, likvidiusWalls};
        case ArenaId::RandomFrontier:
            return {{132, 360}, {1148, 360}, {}};
        default:
            return {{132, 110}, {1148, 110}, sitimusWalls};
    }
}

Wall scaled(const Wall& wall, float factor) {
    return {wall.x * factor, wall.y * factor, wall.w * factor, wall.h * factor};
}

// Replaces a block by horizontal strips whose ends follow rounded corners.
void appendRounded(std::vector<Wall>& walls, const Wall& block, float strip) {
    // The corner radius is at most 32 and at most half the block's shorter side, so two corners
    // never overlap.
    const float r = std::min({block.w / 2, 32.0f, block.h / 2});
    for (int i = 0;; ++i) {
        const float top = block.y + static_cast<float>(i) * strip;
        if (!(top < block.y + block.h)) break;
        const float centre = top + strip / 2;
        const float d = std::max({block.y + r - centre, centre - (block.y + block.h - r), 0.0f});
        // Strips within r of the top or bottom edge are narrowed on both sides to follow a circle
        // of radius r. For example, a 42-wide block has r = 21; at scale 2 its first strip centre
        // is 0.25 below the top, giving d = 20.75 and an inset of about 17.8. Middle strips have d
        // = 0 and keep full width.
        const float inset = r - std::sqrt(std::max(r * r - d * d, 0.0f));
        walls.push_back({block.x + inset, top, block.w - 2 * inset, strip});
    }
}

// The elliptical core of the ring arena, one world pixel per row.
void appendTropulusCore(std::vector<Wall>& walls, float scale) {
    const float row = 1 / scale;
    // The rows cover y 224 to 496, each 1/scale tall. The ellipse is centred at (640, 360) with
    // half-axes 185 and 132, so rows beyond 132 from the centre get zero width. The centre row
    // spans x 455 to 825.
    const int rows = static_cast<int>(272 * scale);
    for (int i = 0; i < rows; ++i) {
        const float top = 224 + static_cast<float>(i) / scale;
        const float q = (top + 0.5f / scale - 360) / 132;
        const float halfWidth = 185 * std::sqrt(std::max(0.0f, 1 - q * q));
        walls.push_back({640 - halfWidth, top, 2 * halfWidth, row});
    }
}

// The wavy ceiling and floor of the cavern, one world pixel per column.
void appendEkolosWaves(std::vector<Wall>& walls, float strip) {
    for (int i = 0;; ++i) {
        const float x = 24 + static_cast<float>(i) * strip;
        if (!(x < 1256)) break;
        // Heights run from 32 to 92 design units. At x = 24 the sine is 0, so the height is 62.
        // The floor strips mirror the ceiling strips, measured up from y = 696.
        const float height = 30 * (std::sin(1.7f * (x - 24) / 88) + 1) + 32;
        walls.push_back({x, 24, strip, height});
        walls.push_back({x, 696 - height, strip, height});
    }
}

struct Rect {
    float x0, y0, x1, y1;
};

// Cuts a rectangle out of every wall that overlaps it, keeping the parts around it.
void carve(std::vector<Wall>& walls, const Rect& hole) {
    std::vector<Wall> kept;
    kept.reserve(walls.size() + 8);
    for (const Wall& w : walls) {
        const float right = w.x + w.w;
        const float bottom = w.y + w.h;
        // The comparisons are strict, so a wall that only touches the hole is kept whole.
        const bool overlaps = std::max(w.x, hole.x0) < std::min(right, hole.x1) &&
                              std::max(w.y, hole.y0) < std::min(bottom, hole.y1);
        if (!overlaps) {
            kept.push_back(w);
            continue;
        }
        const float top = std::max(w.y, hole.y0);
        const float height = std::min(bottom, hole.y1) - top;
        // Up to four pieces survive: full-width pieces above and below the hole, then left and
        // right pieces limited to the hole's vertical band.
        if (w.y < hole.y0) kept.push_back({w.x, w.y, w.w, hole.y0 - w.y});
        if (bottom > hole.y1) kept.push_back({w.x, hole.y1, w.w, bottom - hole.y1});
        if (w.x < hole.x0) kept.push_back({w.x, top, hole.x0 - w.x, height});
        if (right > hole.x1) kept.push_back({hole.x1, top, right - hole.x1, height});
    }
    walls.swap(kept);
}

// Duel combat: both bays move to opposite corners with room cleared around them.
void placeDuelCornerBays(Game& game) {
    const bool cavern = game.arena == ArenaId::EkolosCavern;
    const Vec2 bay0{200, 200};
    // These values are in world units, because this runs after scaling.
    const Vec2 bay1{2360, game.arena == ArenaId::LikvidiusBasin ? 1010.0f : 1240.0f};
    const float width0 = cavern ? 520 : 320;
    const float width1 = cavern ? 520 : 400;
    carve(game.walls, {48, 48, 48 + width0, 488});
    carve(game.walls, {2512 - width1, bay1.y - 288, 2512, 1392});
    // Every seat except seat 1 shares bay 0.
    game.spawnPoints.fill(bay0);
    game.spawnPoints[1] = bay1;
    // This overrides the facing that buildDesignArena set for the ring and run arenas.
    game.spawnAngles[0] = game.spawnAngles[1] = -kPi / 2;
}

// Named arenas and the duel random arena: authored in design units, then scaled to the world.
void buildDesignArena(Game& game) {
    // With a strip of 1/scale, each strip becomes exactly one world pixel tall or wide after
    // scaling.
    const float scale = game.battleWorld() ? 4 : 2;
    const float strip = 1 / scale;
    const Layout layout = layoutOf(game.arena);
    if (game.arena == ArenaId::RandomFrontier) {
        generateRandomArena(game.arenaRng, false, game.walls);
    } else {
        for (const Wall& block : layout.walls)
            appendRounded(game.walls, block, strip);
        if (game.arena == ArenaId::TropulusRing) appendTropulusCore(game.walls, scale);
        if (game.arena == ArenaId::EkolosCavern) appendEkolosWaves(game.walls, strip);
    }
    // In a battle world or a duel combat, placeBattleBays or placeDuelCornerBays resets these
    // angles to -pi/2. They survive only for a duel-world speed race.
    if (game.arena == ArenaId::TropulusRing || game.arena == ArenaId::MetarolaRun) {
        game.spawnAngles[0] = 0;
        game.spawnAngles[1] = kPi;
    }
    for (size_t i = borderCount; i < game.walls.size(); ++i)
        game.walls[i] = scaled(game.walls[i], scale);
    // For example, the default layout's bay0 (132, 110) becomes (264, 220) in a duel world. These
    // spawns are replaced later, except for a duel-world speed race.
    game.spawnPoints.fill(layout.bay0 * scale);
    game.spawnPoints[1] = layout.bay1 * scale;
    // This must come after scaling, because the carve rectangles and bays are given in world
    // units.
    if (!game.battleWorld() && game.mode != MatchMode::SpeedRace) placeDuelCornerBays(game);
}

// A bay needs an empty landing box and room from the bays placed before it.
bool freeBaySpot(const Game& game, int placed, Vec2 p) {
    // The landing box spans 65 either side and runs from 120 above the point to 50 below it. Any
    // overlapping wall rejects the spot.
    for (const Wall& w : game.walls)
        if (w.x < p.x + 65 && w.x + w.w > p.x - 65 && w.y < p.y + 50 && w.y + w.h > p.y - 120)
            return false;
    for (int k = 0; k < placed; ++k)
        if (length(p - game.spawnPoints[k]) < 240) return false;
    return true;
}

// Eight bays around the outer cells of a 3 x 3 grid, each found by a diamond search
// outwards from its cell centre.
void placeBattleBays(Game& game) {
    // The eight outer cells are visited clockwise from the top-left; the centre cell is never
    // used.
    constexpr int columns[maxSeats] = {0, 1, 2, 2, 2, 1, 0, 0};
    constexpr int rows[maxSeats] = {0, 0, 0, 1, 2, 2, 2, 1};
    constexpr float cellWidth = battleWorldWidth / 3;
    constexpr float cellHeight = battleWorldHeight / 3;
    const float lowest = game.arena == ArenaId::LikvidiusBasin ? 2120.0f : 2760.0f;
    for (int k = 0; k < maxSeats; ++k) {
        const float left = columns[k] * cellWidth;
        const float top = rows[k] * cellHeight;
        const Vec2 centre{left + cellWidth / 2, top + cellHeight / 2};
        auto valid = [&](Vec2 p) {
            return p.x >= left + 90 && p.x <= left + cellWidth - 90 && p.y >= top + 80 &&
                   p.y <= top + cellHeight - 80 && p.y >= 180 && p.y <= lowest &&
                   freeBaySpot(game, k, p);
        };
        bool found = false;
        // Each ring r holds the points at Manhattan distance r from the centre, in 80-unit steps,
        // out to 30 steps (2400 units). Above-centre points are tried before below-centre ones. At
        // r = 0 the centre is tried twice.
        for (int r = 0; r <= 30 && !found; ++r) {
            for (int dx = -r; dx <= r && !found; ++dx) {
                const float x = centre.x + 80.0f * static_cast<float>(dx);
                const float dy = 80.0f * static_cast<float>(r - std::abs(dx));
                for (const float y : {centre.y - dy, centre.y + dy}) {
                    if (valid({x, y})) {
                        game.spawnPoints[k] = {x, y};
                        game.spawnAngles[k] = -kPi / 2;
                        found = true;
                        break;
                    }
                }
            }
        }
        // If any seat finds no spot, the whole build fails with this exception.
        if (!found) throw std::runtime_error("no safe multiplayer spawn bay");
    }
}

void buildCustomArena(Game& game) {
    // Custom walls are already in world units for a duel world and are doubled for a battle world.
    // Here the borders go after them, not first.
    const float factor = game.battleWorld() ? 2 : 1;
    game.arena = ArenaId::SitimusNova;
    game.walls.clear();
    game.walls.reserve(game.customWalls.size() + borderCount);
    for (const Wall& wall : game.customWalls)
        game.walls.push_back(scaled(wall, factor));
    addBorders(game.walls, game.worldWidth(), game.worldHeight());
    // Custom spawns are kept as given, because buildArena returns before placeBattleBays.
    for (int k = 0; k < maxSeats; ++k) {
        game.spawnPoints[k] = game.customSpawns[k] * factor;
        game.spawnAngles[k] = -kPi / 2;
    }
}

}  // namespace

void addBorders(std::vector<Wall>& walls, float width, float height) {
    // Each border is 48 thick, and the four strips overlap at the corners.
    walls.push_back({0, 0, width, 48});
    walls.push_back({0, height - 48, width, 48});
    walls.push_back({0, 0, 48, height});
    walls.push_back({width - 48, 0, 48, height});
}

void buildArena(Game& game) {
    if (game.hasCustomArena()) {
        buildCustomArena(game);
        game.rasterizeTerrain();
        return;
    }
    game.walls.clear();
    addBorders(game.walls, game.worldWidth(), game.worldHeight());
    // Seats 0 and 1 face -pi/2; all other seats start at angle 0 until a placement step sets them.
    game.spawnAngles.fill(0);
    game.spawnAngles[0] = game.spawnAngles[1] = -kPi / 2;
    if (game.battleWorld() && game.arena == ArenaId::RandomFrontier) {
        generateRandomArena(game.arenaRng, true, game.walls);
        // The battle random arena is scaled by 2, not by the 4 that design arenas get in a battle
        // world.
        for (size_t i = borderCount; i < game.walls.size(); ++i)
            game.walls[i] = scaled(game.walls[i], 2);
    } else {
        buildDesignArena(game);
    }
    if (game.battleWorld()) placeBattleBays(game);
    // This runs last, so it sees the final walls after any carving.
    game.rasterizeTerrain();
}

}  // namespace vs3
