/*
 * These tests check how walls become the solid pixel grid, how the wall list is rebuilt from that
 * grid, how the navigation grid of 40-pixel cells is blocked, and how circle checks against
 * terrain and walls behave. Most cases go through gameWithWalls, which sets walls and bay
 * positions before calling rasterizeTerrain, because the grid, the compacted walls and the
 * navigation grid all come from that one rebuild. Slow reference versions, navigationByDefinition
 * and touchesByScan, recompute answers from walls or pixels and are compared with what the game
 * holds. The last tests cover world margins, grid sizes for the duel and battle worlds, the
 * terrain revision counter and reuse of a reserved battle grid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "game/game.hpp"

namespace vs3 {
namespace {

// A duel game whose terrain is exactly the given walls, with both bays parked far away.
Game gameWithWalls(std::vector<Wall> walls) {
    Game game(1);
    game.walls = std::move(walls);
    // Both duel bays are moved well clear of the areas the tests use, since bay platforms also
    // block navigation cells.
    game.spawnPoints[0] = {1200, 700};
    game.spawnPoints[1] = {1400, 700};
    // This has to come last: it reads the walls and the spawn points set just above.
    game.rasterizeTerrain();
    return game;
}

// Returns the solid columns of one row in ascending order, so whole rows can be compared with an
// expected list.
std::vector<int> solidColumns(const Game& game, int row) {
    std::vector<int> columns;
    for (int x = 0; x < game.terrainWidth(); ++x)
        if (game.solidAt(x, row)) columns.push_back(x);
    return columns;
}

// A pixel counts as solid when its centre, column plus 0.5, lies inside the wall. For example, x
// 10.4 and width 1.2 span 10.4 to 11.6, which holds centres 10.5 and 11.5, so columns 10 and 11
// are solid.
TEST(TerrainTest, PixelIsSolidWhenItsCentreIsInsideAWall) {
    struct Case {
        float x, w;
        std::vector<int> columns;
    };
    const Case cases[] = {
        {10.4f, 1.2f, {10, 11}},               // centres 10.5 and 11.5
        {10.4f, 2.2f, {10, 11, 12}},           // 12.5 is still inside 10.4 .. 12.6
        {10.5f, 1.0f, {10}},                   // centre on the left edge counts
        {10.6f, 0.8f, {}},                     // covers no centre
        {-5.0f, 7.0f, {0, 1}},                 // clipped at the left edge
        {2557.2f, 10.0f, {2557, 2558, 2559}},  // clipped at the right edge
    };
    for (const Case& c : cases) {
        // A wall one pixel tall at y 100 holds only the row centre 100.5, so rows 99 and 101 must
        // stay empty.
        const Game game = gameWithWalls({{c.x, 100, c.w, 1}});
        EXPECT_EQ(solidColumns(game, 100), c.columns) << c.x << " " << c.w;
        EXPECT_TRUE(solidColumns(game, 99).empty());
        EXPECT_TRUE(solidColumns(game, 101).empty());
    }
    // Rows follow the same rule, and strips of half a pixel fill only the rows they cover.
    const Game rows =
        gameWithWalls({{100, 10.4f, 1, 2.2f}, {200, 20.25f, 1, 0.5f}, {300, 30.5f, 1, 0.5f}});
    EXPECT_TRUE(rows.solidAt(100, 10) && rows.solidAt(100, 11) && rows.solidAt(100, 12));
    EXPECT_FALSE(rows.solidAt(100, 9) || rows.solidAt(100, 13));
    EXPECT_TRUE(rows.solidAt(200, 20));
    EXPECT_TRUE(rows.solidAt(300, 30));
    EXPECT_FALSE(rows.solidAt(300, 31) || rows.solidAt(200, 21));
}

// NaN and infinite coordinates, extreme values and a negative width must not fill pixels or
// disturb the grid size. The -inf wall with inf width has no finite extent, so only the -1e30
// strip is expected to cover anything.
TEST(TerrainTest, CorruptWallsFillNothingOutsideTheGrid) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Game game = gameWithWalls({{nan, 10, 5, 5},
                                     {10, nan, 5, 5},
                                     {-inf, 30, inf, 2},
                                     {-1e30f, 20, 2e30f, 2},
                                     {1e30f, 1e30f, 1e30f, 1e30f},
                                     {100, 100, -5, 5}});
    EXPECT_EQ(game.terrain.size(), 2560u * 1440u);
    // Only the huge strip covers pixels: the whole of rows 20 and 21.
    ASSERT_EQ(game.walls.size(), 1u);
    // The strip is clipped to the grid: it covers all 2560 columns of rows 20 and 21.
    EXPECT_EQ(game.walls[0], (Wall{0, 20, 2560, 2}));
}

// Compacted walls are whole-pixel horizontal runs, and a run is extended downward only while the
// next row has a run with the same start and width. That is why the middle run of width 11 breaks
// the stack into three walls, and why the L shape keeps two walls.
TEST(TerrainTest, CompactionStacksIdenticalRuns) {
    struct Case {
        const char* name;
        std::vector<Wall> walls;
        std::vector<Wall> compact;
    };
    // Forty strips half a pixel tall cover y 200 to 220 and should merge into a single 30 by 20
    // block.
    std::vector<Wall> strips;
    for (int i = 0; i < 40; ++i)
        strips.push_back({100, 200 + i * 0.5f, 30, 0.5f});
    const Case cases[] = {
        {"block", {{100.2f, 50, 30, 20}}, {{100, 50, 30, 20}}},
        {"half-pixel strips", strips, {{100, 200, 30, 20}}},
        {"side by side", {{100, 100, 10, 10}, {110, 100, 10, 10}}, {{100, 100, 20, 10}}},
        {"overlapping",
         {{100, 100, 20, 10}, {105, 100, 5, 30}},
         {{100, 100, 20, 10}, {105, 110, 5, 20}}},
        {"L shape",
         {{100, 100, 50, 10}, {100, 110, 20, 30}},
         {{100, 100, 50, 10}, {100, 110, 20, 30}}},
        {"two runs in a row",
         {{100, 100, 10, 5}, {200, 98, 10, 5}},
         {{200, 98, 10, 5}, {100, 100, 10, 5}}},
        {"run changes width",
         {{100, 100, 10, 3}, {100, 103, 11, 3}, {100, 106, 10, 3}},
         {{100, 100, 10, 3}, {100, 103, 11, 3}, {100, 106, 10, 3}}},
    };
    for (const Case& c : cases) {
        const Game game = gameWithWalls(c.walls);
        EXPECT_EQ(game.walls, c.compact) << c.name;
    }
}

// Rasterizing again from the compacted walls has to give back the same grid and the same number of
// walls, and each wall must start on a whole column and have a whole height. Both the duel world
// and the larger battle world are covered.
TEST(TerrainTest, CompactedWallsCoverExactlyTheSolidPixels) {
    for (const BattleRules rules : {BattleRules::Duel, BattleRules::FreeForAll}) {
        Game game(9);
        if (rules != BattleRules::Duel) game.configureBattle(rules);
        game.setArena(ArenaId::RandomFrontier);
        // The grid is copied before the rebuild so it can be compared afterwards.
        const std::vector<uint8_t> grid = game.terrain;
        const size_t count = game.walls.size();
        game.rasterizeTerrain();  // from the compacted walls
        EXPECT_EQ(game.terrain, grid);
        EXPECT_EQ(game.walls.size(), count);
        for (const Wall& w : game.walls) {
            EXPECT_EQ(w.x, std::floor(w.x));
            EXPECT_EQ(w.h, std::floor(w.h));
        }
    }
}

// Direct reading of the navigation rule: every cell against every wall and bay platform.
std::vector<bool> navigationByDefinition(const Game& game) {
    // Cells are filled row by row, so the vector is indexed as row times navColumns plus column,
    // the same layout as navBlocked.
    std::vector<bool> blocked;
    // The acid line is deeper in the battle world; only the LikvidiusBasin arena uses it.
    const float acid = game.battleWorld() ? 2277.0f : 1127.0f;
    for (int row = 0; row < game.navRows(); ++row) {
        for (int column = 0; column < game.navColumns(); ++column) {
            const Vec2 c{40.0f * column + 20, 40.0f * row + 20};
            bool cell = game.arena == ArenaId::LikvidiusBasin && c.y > acid;
            for (const Wall& w : game.walls)
                cell = cell || Game::circleIntersectsWall(c, 25, w);
            // Only active seats count, so in a duel only the first two bays add platforms.
            for (int k = 0; k < game.seatCount(); ++k) {
                const Vec2 bay = game.spawnPoints[k];
                // The platform is 88 wide, centred on the bay, and starts 15 below the bay point
                // with a height of 11.
                cell = cell || Game::circleIntersectsWall(c, 25, {bay.x - 44, bay.y + 15, 88, 11});
            }
            blocked.push_back(cell);
        }
    }
    return blocked;
}

// Duel worlds give 64 by 36 cells and battle worlds 128 by 72 cells, one cell per 40 pixels. Every
// arena is checked in the duel world, and two arenas are also checked in a free-for-all.
TEST(TerrainTest, NavigationGridMatchesItsDefinition) {
    for (int a = 0; a < arenaCount; ++a) {
        Game game(4);
        game.setArena(static_cast<ArenaId>(a));
        SCOPED_TRACE(arenaName(game.arena));
        ASSERT_EQ(game.navBlocked.size(), 64u * 36u);
        EXPECT_EQ(game.navBlocked, navigationByDefinition(game));
    }
    for (const ArenaId arena : {ArenaId::LikvidiusBasin, ArenaId::TropulusRing}) {
        Game game(4);
        game.configureBattle(BattleRules::FreeForAll);
        game.setArena(arena);
        SCOPED_TRACE(arenaName(game.arena) + " battle");
        ASSERT_EQ(game.navBlocked.size(), 128u * 72u);
        EXPECT_EQ(game.navBlocked, navigationByDefinition(game));
    }
}

// A cell is blocked only when the wall is closer than 25 to its centre; a distance of exactly 25
// leaves it open. In the diagonal cases the wall corner is 18 or 17 away on both axes from (220,
// 220).
TEST(TerrainTest, NavigationClearanceIsStrict) {
    struct Case {
        Wall wall;
        bool blocked;
    };
    // Distances from the centre (220, 220) of cell (5, 5).
    const Case cases[] = {
        {{245, 200, 10, 40}, false},  // 25 to the right
        {{244, 200, 10, 40}, true},   // 24
        {{200, 180, 40, 15}, false},  // 25 above
        {{200, 180, 40, 16}, true},   // 24
        {{238, 238, 10, 10}, false},  // diagonal 18 * sqrt 2 = 25.5
        {{237, 237, 10, 10}, true},   // diagonal 17 * sqrt 2 = 24.0
    };
    for (const Case& c : cases) {
        const Game game = gameWithWalls({c.wall});
        EXPECT_EQ(game.navBlocked[5 * game.navColumns() + 5], c.blocked)
            << c.wall.x << "," << c.wall.y;
    }
}

// Bay 0 sits on cell (5, 5). Its platform covers x 220 minus and plus 44, and y 235 to 246.
TEST(TerrainTest, BayPlatformsBlockNavigation) {
    Game game(1);
    // Clearing the walls leaves only bay platforms to block cells.
    game.walls.clear();
    // Platform of bay 0 spans x 176..264, y 235..246: cell (5, 5) is 15 above it.
    game.spawnPoints[0] = {220, 220};
    game.spawnPoints[1] = {1400, 700};
    game.spawnPoints[2] = {1000, 1000};  // inactive in a duel: no platform
    game.rasterizeTerrain();
    const auto blocked = [&](int column, int row) {
        return game.navBlocked[static_cast<size_t>(row) * game.navColumns() + column];
    };
    EXPECT_TRUE(blocked(5, 5));
    EXPECT_TRUE(blocked(5, 6));     // centre (220, 260): 14 below
    EXPECT_FALSE(blocked(5, 7));    // centre (220, 300): 54 below
    // Cell (25, 25) is centred at (1020, 1020), near bay 2, which has no platform in a duel.
    EXPECT_FALSE(blocked(25, 25));  // next to the inactive bay
}

// Every cell whose centre lies below the acid line must be blocked. In the duel world row 28 has
// centres at y 1140, below 1127, while row 27 at 1100 is above the line.
TEST(TerrainTest, AcidBlocksTheBasinFloor) {
    for (const BattleRules rules : {BattleRules::Duel, BattleRules::FreeForAll}) {
        Game game(1);
        if (rules != BattleRules::Duel) game.configureBattle(rules);
        game.setArena(ArenaId::LikvidiusBasin);
        const int firstAcidRow = game.battleWorld() ? 57 : 28;  // centres 2300 and 1140
        for (int column = 0; column < game.navColumns(); ++column) {
            EXPECT_TRUE(
                game.navBlocked[static_cast<size_t>(firstAcidRow) * game.navColumns() + column]);
        }
        // With no walls and the acid rule still on, the row just above the line has to be open,
        // which shows the line is placed exactly.
        game.walls.clear();
        game.rasterizeTerrain();
        EXPECT_FALSE(
            game.navBlocked[static_cast<size_t>(firstAcidRow - 1) * game.navColumns() + 30]);
    }
}

// The slow way: any solid pixel square closer than r, scanning a generous window.
bool touchesByScan(const Game& game, Vec2 c, float r) {
    // The cast to int truncates toward zero, so for centres beyond the left or top edge it rounds
    // up. The 3-pixel margin keeps the window wide enough in that case, and the window is clamped
    // to the grid.
    const int x0 = std::max(0, static_cast<int>(c.x - r) - 3);
    const int x1 = std::min(game.terrainWidth(), static_cast<int>(c.x + r) + 3);
    const int y0 = std::max(0, static_cast<int>(c.y - r) - 3);
    const int y1 = std::min(game.terrainHeight(), static_cast<int>(c.y + r) + 3);
    for (int y = y0; y < y1; ++y) {
        // This is the distance on y from the centre to the pixel band y to y+1, and it is zero
        // when the centre lies inside the band. dx below is measured the same way on x.
        const float dy = std::max({static_cast<float>(y) - c.y, c.y - (y + 1.0f), 0.0f});
        for (int x = x0; x < x1; ++x) {
            if (!game.solidAt(x, y)) continue;
            const float dx = std::max({static_cast<float>(x) - c.x, c.x - (x + 1.0f), 0.0f});
            // The comparison is strict, so a circle that only grazes a pixel square does not
            // count.
            if (dx * dx + dy * dy < r * r) return true;
        }
    }
    return false;
}

// A fixed seed makes the 400 random circles the same on every run. Centres may lie up to 30 beyond
// the world's edges, and radii go up to 40.
TEST(TerrainTest, CircleTouchesTerrainLikeAFullScan) {
    Game game(21);
    game.setArena(ArenaId::RandomFrontier);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(-30, 2590);
    std::uniform_real_distribution<float> y(-30, 1470);
    std::uniform_real_distribution<float> r(0, 40);
    // Random centres over the whole world, some beyond its edges.
    int touching = 0;
    for (int i = 0; i < 400; ++i) {
        const Vec2 c{x(rng), y(rng)};
        const float radius = r(rng);
        const bool expected = touchesByScan(game, c, radius);
        EXPECT_EQ(game.terrainIntersectsCircle(c, radius), expected) << c.x << "," << c.y;
        touching += expected;
    }
    // These bounds make sure the sample holds both touching and clear circles, so both answers are
    // tested.
    EXPECT_GT(touching, 40);
    EXPECT_LT(touching, 380);
}

TEST(TerrainTest, CircleAgainstOnePixel) {
    const Game game = gameWithWalls({{100, 100, 1, 1}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vec2 centre;
        float radius;
        bool touches;
    };
    // The single pixel covers 100 to 101 on both axes. The centre (103, 100.5) is 2 from its right
    // edge, and (99.5, 99.5) is sqrt 0.5, about 0.707, from its corner, so radius 0.8 touches and
    // 0.7 does not. A NaN centre or radius, huge coordinates, and a zero or negative radius must
    // all report no contact.
    const Case cases[] = {
        {{103, 100.5f}, 2.0f, false},  // exactly 2 from the square
        {{103, 100.5f}, 2.01f, true},  {{100.5f, 100.5f}, 0.01f, true},  // inside the pixel
        {{101, 101}, 0.0f, false},     // zero radius touches nothing
        {{99.5f, 99.5f}, 0.8f, true},  // corner distance sqrt(0.5)
        {{99.5f, 99.5f}, 0.7f, false}, {{nan, 100}, 5, false},          {{100, 100}, nan, false},
        {{-1e30f, 1e30f}, 5, false},   {{100, 100}, -3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game.terrainIntersectsCircle(c.centre, c.radius), c.touches)
            << c.centre.x << "," << c.centre.y << " r " << c.radius;
    // Border pixels at the world's edge are found from outside the world.
    Game bordered(1);
    EXPECT_TRUE(bordered.terrainIntersectsCircle({-5, 700}, 6));
    EXPECT_FALSE(bordered.terrainIntersectsCircle({-5, 700}, 5));
}

// The wall spans x 10 to 30 and y 10 to 20. (35, 15) is 5 from its right edge, and (33, 24) is 3
// and 4 away on the two axes, so 5 from the corner. A distance equal to the radius does not count
// as an overlap.
TEST(TerrainTest, CircleIntersectsWallIsStrict) {
    const Wall wall{10, 10, 20, 10};
    EXPECT_TRUE(Game::circleIntersectsWall({15, 15}, 0.1f, wall));  // inside
    EXPECT_FALSE(Game::circleIntersectsWall({35, 15}, 5, wall));    // touching
    EXPECT_TRUE(Game::circleIntersectsWall({35, 15}, 5.01f, wall));
    EXPECT_FALSE(Game::circleIntersectsWall({33, 24}, 5, wall));  // corner, distance 5
    EXPECT_TRUE(Game::circleIntersectsWall({33, 24}, 5.01f, wall));
}

// Points on the bounds themselves are inside. A point is outside when it lies beyond the bounds by
// more than the margin: 2560.5 is outside with margin 0 and inside with margin 1. The battle
// world's bounds are 5120 by 2880.
TEST(TerrainTest, OutsideWorldUsesTheMargin) {
    Game game(1);
    EXPECT_FALSE(game.outsideWorld({0, 0}, 0));
    EXPECT_FALSE(game.outsideWorld({2560, 1440}, 0));
    EXPECT_TRUE(game.outsideWorld({2560.5f, 10}, 0));
    EXPECT_FALSE(game.outsideWorld({2560.5f, 10}, 1));
    EXPECT_TRUE(game.outsideWorld({10, -10.5f}, 10));
    game.configureBattle(BattleRules::FreeForAll);
    EXPECT_FALSE(game.outsideWorld({5120, 2880}, 0));
    EXPECT_TRUE(game.outsideWorld({5121, 2880}, 0));
}

// Two games built with the same seed still get different, nonzero revisions. Each rebuild raises
// the revision, a copy keeps it, and the grid sizes follow the chosen world.
TEST(TerrainTest, GridSizeAndRevisionFollowEachRebuild) {
    Game game(1);
    Game other(1);
    EXPECT_NE(game.terrainRevision, 0u);
    EXPECT_NE(game.terrainRevision, other.terrainRevision);
    const uint64_t before = game.terrainRevision;
    game.configureBattle(BattleRules::FreeForAll);
    EXPECT_GT(game.terrainRevision, before);
    EXPECT_EQ(game.terrain.size(), 5120u * 2880u);
    EXPECT_EQ(game.navBlocked.size(), 128u * 72u);
    const Game copy = game;
    EXPECT_EQ(copy.terrainRevision, game.terrainRevision);
    game.configureBattle(BattleRules::Duel);
    EXPECT_EQ(game.terrain.size(), 2560u * 1440u);
    EXPECT_EQ(game.navBlocked.size(), 64u * 36u);
    EXPECT_GT(game.terrainRevision, copy.terrainRevision);
}

// The start-up reservation changes nothing a match sees, and the switch into the eight-seat
// world then builds in the memory already paid for instead of fresh pages.
TEST(TerrainTest, ReservedBattleWorldIsReusedAndChangesNothing) {
    // Revisions differ between games, so they are made equal before the games are compared; the
    // comparison then covers everything else.
    Game reserved(4);
    Game plain(4);
    reserved.reserveBattleWorld();
    plain.terrainRevision = reserved.terrainRevision;
    EXPECT_EQ(reserved, plain);
    // The buffer address is kept and checked after each match, going from a battle mode to a duel
    // and back. Switching to the smaller duel grid and back has to reuse the same buffer.
    const uint8_t* grid = reserved.terrain.data();
    for (const MatchMode mode :
         {MatchMode::TeamsVsSevenCpu, MatchMode::HumanVsCpu, MatchMode::FreeForAllVsSevenCpu}) {
        reserved.startMatch(mode, 60);
        plain.startMatch(mode, 60);
        EXPECT_EQ(reserved.terrain.data(), grid) << modeName(mode);
        plain.terrainRevision = reserved.terrainRevision;
        EXPECT_EQ(reserved, plain) << modeName(mode);
    }
}

}  // namespace
}  // namespace vs3
