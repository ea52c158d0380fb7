/*
 * Checks how Game lays out its arenas: spawn bays and angles for duels and battles, the solid
 * border, cleared bay rooms, the shapes of named features, the seeded random arena, and
 * addBorders. arenaGame applies battle rules before setArena. The duel-bay tests call startMatch
 * after setArena, so those bays can depend on the match mode. clearRect scans terrain one pixel at
 * a time, and the shape tests probe single pixels at design coordinates scaled to the world size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {
namespace {

constexpr float kPi = 3.14159265358979f;

// Rules go in before setArena, so the arena is built with them already in place.
Game arenaGame(ArenaId arena, BattleRules rules, unsigned seed = 1) {
    Game game(seed);
    if (rules != BattleRules::Duel) game.configureBattle(rules);
    game.setArena(arena);
    return game;
}

// Produces trace labels such as the arena name followed by " battle" or " duel".
std::string describe(const Game& game) {
    return arenaName(game.arena) + (game.battleWorld() ? " battle" : " duel");
}

// True when no pixel of the rectangle [x0, x1) x [y0, y1) is solid.
bool clearRect(const Game& game, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (game.solidAt(x, y)) return false;
    return true;
}

TEST(ArenaTest, DuelBaysFollowModeAndArena) {
    struct Case {
        ArenaId arena;
        MatchMode mode;
        Vec2 bay0;
        float angle0;
        Vec2 bay1;
        float angle1;
    };
    // In Metarola and Tropulus speed races the two bays face each other (0 and pi); in the other
    // cases both noses point up at -pi/2.
    const Case cases[] = {
        {ArenaId::MetarolaRun, MatchMode::SpeedRace, {180, 208}, 0, {2380, 1232}, kPi},
        {ArenaId::MetarolaRun,
         MatchMode::HumanVsHuman,
         {200, 200},
         -kPi / 2,
         {2360, 1240},
         -kPi / 2},
        {ArenaId::TropulusRing, MatchMode::SpeedRace, {332, 700}, 0, {2228, 700}, kPi},
        {ArenaId::SitimusNova, MatchMode::SpeedRace, {264, 220}, -kPi / 2, {2296, 220}, -kPi / 2},
        {ArenaId::LikvidiusBasin,
         MatchMode::HumanVsCpu,
         {200, 200},
         -kPi / 2,
         {2360, 1010},
         -kPi / 2},
        {ArenaId::RandomFrontier,
         MatchMode::SpeedRace,
         {264, 720},
         -kPi / 2,
         {2296, 720},
         -kPi / 2},
    };
    for (const Case& c : cases) {
        Game game(3);
        game.setArena(c.arena);
        game.startMatch(c.mode, 60);
        SCOPED_TRACE(describe(game) + " " + modeName(c.mode));
        EXPECT_EQ(game.spawnPoints[0], c.bay0);
        EXPECT_EQ(game.spawnPoints[1], c.bay1);
        EXPECT_FLOAT_EQ(game.spawnAngles[0], c.angle0);
        EXPECT_FLOAT_EQ(game.spawnAngles[1], c.angle1);
        // Duel seats 2 and up are parked on bay 0 with angle 0.
        for (int k = 2; k < maxSeats; ++k) {
            EXPECT_EQ(game.spawnPoints[k], c.bay0);
            EXPECT_EQ(game.spawnAngles[k], 0);
        }
    }
}

// For each arena, in duel and free-for-all and in two modes, the border must be at least 48 pixels
// thick on each side, sampled every 7 pixels. No terrain may lie within 40 of any seat's bay.
TEST(ArenaTest, EveryArenaHasSolidBorderAndFreeBays) {
    for (const BattleRules rules : {BattleRules::Duel, BattleRules::FreeForAll}) {
        for (int a = 0; a < arenaCount; ++a) {
            for (const MatchMode mode : {MatchMode::HumanVsHuman, MatchMode::SpeedRace}) {
                Game game(11);
                game.setArena(static_cast<ArenaId>(a));
                game.startMatch(mode, 60);
                if (rules != BattleRules::Duel) game.configureBattle(rules);
                SCOPED_TRACE(describe(game) + " " + modeName(mode));
                const int w = game.terrainWidth();
                const int h = game.terrainHeight();
                // terrain holds one entry per pixel, w times h.
                ASSERT_EQ(game.terrain.size(), static_cast<size_t>(w) * h);
                for (int x = 0; x < w; x += 7) {
                    EXPECT_TRUE(game.solidAt(x, 0) && game.solidAt(x, 47) &&
                                game.solidAt(x, h - 48) && game.solidAt(x, h - 1));
                }
                for (int y = 0; y < h; y += 7) {
                    EXPECT_TRUE(game.solidAt(0, y) && game.solidAt(47, y) &&
                                game.solidAt(w - 48, y) && game.solidAt(w - 1, y));
                }
                for (int k = 0; k < game.seatCount(); ++k)
                    EXPECT_FALSE(game.terrainIntersectsCircle(game.spawnPoints[k], 40))
                        << "bay " << k;
            }
        }
    }
}

// Battle seats go clockwise round the eight outer cells of a 3 by 3 grid, leaving the centre
// empty: seat 0 top left, 2 top right, 4 bottom right, 6 bottom left.
TEST(ArenaTest, BattleBaysRingTheOuterCells) {
    const int columns[maxSeats] = {0, 1, 2, 2, 2, 1, 0, 0};
    const int rows[maxSeats] = {0, 0, 0, 1, 2, 2, 2, 1};
    // Cells are 5120/3 (about 1706.7) by 960, making the world 5120 by 2880. Seat 3 (column 2, row
    // 1) must have x between 3503.3 and 5030 and y between 1040 and 1840.
    const float cellWidth = 5120.0f / 3;
    for (int a = 0; a < arenaCount; ++a) {
        for (const unsigned seed : {1u, 2u, 3u}) {
            const Game game = arenaGame(static_cast<ArenaId>(a), BattleRules::Teams, seed);
            SCOPED_TRACE(describe(game) + " seed " + std::to_string(seed));
            for (int k = 0; k < maxSeats; ++k) {
                const Vec2 bay = game.spawnPoints[k];
                EXPECT_GE(bay.x, columns[k] * cellWidth + 90) << k;
                EXPECT_LE(bay.x, (columns[k] + 1) * cellWidth - 90) << k;
                EXPECT_GE(bay.y, rows[k] * 960.0f + 80) << k;
                EXPECT_LE(bay.y, (rows[k] + 1) * 960.0f - 80) << k;
                EXPECT_FLOAT_EQ(game.spawnAngles[k], -kPi / 2);
                if (game.arena == ArenaId::LikvidiusBasin) {
                    EXPECT_LE(bay.y, 2120) << k;
                }
                // Bays are also at least 240 apart in every pair.
                for (int j = 0; j < k; ++j)
                    EXPECT_GE(length(bay - game.spawnPoints[j]), 240) << j << "-" << k;
            }
            // The other arenas are checked for seed 1 only; the random arena is checked for all
            // three.
            if (a != static_cast<int>(ArenaId::RandomFrontier)) break;
        }
    }
}

// Sitimus Nova's open middle puts each bay right at its cell centre.
TEST(ArenaTest, BattleBaySearchStartsAtTheCellCentre) {
    const Game game = arenaGame(ArenaId::SitimusNova, BattleRules::FreeForAll);
    // Seat 1's cell is column 1, row 0, with centre (1.5 × 5120/3, 0.5 × 960) = (2560, 480); seat
    // 5's cell is row 2, so its centre has y 2.5 × 960 = 2400.
    EXPECT_EQ(game.spawnPoints[1], (Vec2{2560, 480}));
    EXPECT_EQ(game.spawnPoints[5], (Vec2{2560, 2400}));
}

// The same seed gives identical walls, terrain, nav grid, bays and arena RNG, and another seed
// gives other walls. buildArena on a built game draws a new layout from the advanced RNG, which
// then differs from a fresh game's.
TEST(ArenaTest, RandomArenaRepeatsForSeedAndChangesEachRound) {
    for (const BattleRules rules : {BattleRules::Duel, BattleRules::FreeForAll}) {
        Game first = arenaGame(ArenaId::RandomFrontier, rules, 42);
        const Game second = arenaGame(ArenaId::RandomFrontier, rules, 42);
        SCOPED_TRACE(describe(first));
        EXPECT_EQ(first.walls, second.walls);
        EXPECT_EQ(first.terrain, second.terrain);
        EXPECT_EQ(first.navBlocked, second.navBlocked);
        EXPECT_EQ(first.spawnPoints, second.spawnPoints);
        EXPECT_EQ(first.arenaRng, second.arenaRng);

        const Game other = arenaGame(ArenaId::RandomFrontier, rules, 43);
        EXPECT_NE(first.walls, other.walls);

        const std::vector<Wall> before = first.walls;
        buildArena(first);
        EXPECT_NE(first.walls, before);
        EXPECT_NE(first.arenaRng, second.arenaRng);
    }
}

// Features stay inside the generator's box; only the spike reaches further, and never into
// these side bands.
TEST(ArenaTest, RandomFeaturesStayOffTheSideWalls) {
    for (unsigned seed = 0; seed < 6; ++seed) {
        Game duel = arenaGame(ArenaId::RandomFrontier, BattleRules::Duel, seed);
        // The duel world is 2560 by 1440, so these bands run from the top border (48) to the
        // bottom one (1392).
        EXPECT_TRUE(clearRect(duel, 368, 48, 470, 1392)) << seed;
        EXPECT_TRUE(clearRect(duel, 2090, 48, 2112, 1392)) << seed;
        Game battle = arenaGame(ArenaId::RandomFrontier, BattleRules::FreeForAll, seed);
        EXPECT_TRUE(clearRect(battle, 48, 48, 170, 2832)) << seed;
        EXPECT_TRUE(clearRect(battle, 4950, 48, 5072, 2832)) << seed;
    }
}

// Bay 0's room runs from the top-left border to 48 + width0 across and down to y 488. Bay 1's room
// spans width1 to the left of the right border (2512), from 288 above the bay to the bottom
// border; a bay at y 1240 would give rows 952 to 1392. Ekolos Cavern's rooms are 520 wide, the
// others 320 and 400.
TEST(ArenaTest, DuelCornerBaysHaveClearedRoom) {
    for (int a = 0; a < arenaCount; ++a) {
        const auto arena = static_cast<ArenaId>(a);
        for (const unsigned seed : {5u, 6u}) {
            const Game game = arenaGame(arena, BattleRules::Duel, seed);
            SCOPED_TRACE(describe(game));
            const int width0 = arena == ArenaId::EkolosCavern ? 520 : 320;
            const int width1 = arena == ArenaId::EkolosCavern ? 520 : 400;
            const int top1 = static_cast<int>(game.spawnPoints[1].y) - 288;
            EXPECT_TRUE(clearRect(game, 48, 48, 48 + width0, 488));
            EXPECT_TRUE(clearRect(game, 2512 - width1, top1, 2512, 1392));
        }
    }
}

// The first Metarola pillar (x 340..424, y 48..976) loses only the part inside bay 0's room.
TEST(ArenaTest, ClearingKeepsThePartsOfAWallAroundIt) {
    const Game game = arenaGame(ArenaId::MetarolaRun, BattleRules::Duel);
    EXPECT_FALSE(game.solidAt(350, 300));
    EXPECT_TRUE(game.solidAt(380, 300));  // right of the clearing
    EXPECT_TRUE(game.solidAt(350, 700));  // below it
    // A speed race does not clear that room, so the same pixel stays solid.
    Game race(1);
    race.setArena(ArenaId::MetarolaRun);
    race.startMatch(MatchMode::SpeedRace, 60);
    EXPECT_TRUE(race.solidAt(350, 300));
}

TEST(ArenaTest, NamedBlocksHaveRoundedCorners) {
    // Sitimus Nova's first block spans x 440..524, y 300..1020 with a 42-pixel corner radius.
    for (const BattleRules rules : {BattleRules::Duel, BattleRules::FreeForAll}) {
        const Game game = arenaGame(ArenaId::SitimusNova, rules);
        // Battle worlds double the design coordinates, so the first corner probe moves from (442,
        // 302) to (882, 602).
        const int s = game.battleWorld() ? 2 : 1;
        SCOPED_TRACE(describe(game));
        EXPECT_FALSE(game.solidAt(440 * s + 2, 300 * s + 2));  // corner cut away
        EXPECT_FALSE(game.solidAt(524 * s - 3, 1020 * s - 3));
        EXPECT_TRUE(game.solidAt(482 * s, 300 * s));                    // middle of the top edge
        EXPECT_TRUE(game.solidAt(440 * s, 660 * s));                    // middle of the left edge
        EXPECT_TRUE(game.solidAt(440 * s + 13 * s, 300 * s + 13 * s));  // inside the arc
    }
}

TEST(ArenaTest, TropulusCoreIsAnEllipse) {
    for (const BattleRules rules : {BattleRules::Duel, BattleRules::FreeForAll}) {
        const Game game = arenaGame(ArenaId::TropulusRing, rules);
        // The core is drawn at twice design scale in duels and four times in battles. The edge
        // probes put its half-axes near 185 across and 132 down. The diagonal point (510, 230)
        // gives (130/185)² + (130/132)² ≈ 1.46, above 1, so it lies outside.
        const int s = game.battleWorld() ? 4 : 2;
        SCOPED_TRACE(describe(game));
        EXPECT_TRUE(game.solidAt(640 * s, 360 * s));
        EXPECT_TRUE(game.solidAt((640 - 184) * s, 360 * s));
        EXPECT_FALSE(game.solidAt((640 - 186) * s, 360 * s));
        EXPECT_TRUE(game.solidAt((640 + 184) * s, 360 * s));
        EXPECT_TRUE(game.solidAt(640 * s, (360 - 131) * s));
        EXPECT_FALSE(game.solidAt(640 * s, (360 - 133) * s));
        EXPECT_FALSE(game.solidAt((640 - 130) * s, (360 - 130) * s));  // beyond the curve
    }
}

TEST(ArenaTest, EkolosCeilingAndFloorFollowTheWave) {
    for (const BattleRules rules : {BattleRules::Duel, BattleRules::FreeForAll}) {
        const Game game = arenaGame(ArenaId::EkolosCavern, rules);
        const int s = game.battleWorld() ? 4 : 2;
        SCOPED_TRACE(describe(game));
        // Design columns between the ceiling blocks, away from the cleared bay rooms.
        for (const float x : {900.0f, 960.0f, 600.0f}) {
            // For x 600 the height is about 30 × (sin 11.13 + 1) + 32 ≈ 32.3, so in a duel the
            // ceiling edge falls at y 112 and the floor edge at 1327.
            const float height = 30 * (std::sin(1.7f * (x - 24) / 88) + 1) + 32;
            const int column = static_cast<int>(x) * s;
            const int ceiling = static_cast<int>((24 + height) * s);
            const int floor = static_cast<int>((696 - height) * s);
            // Probes sit two pixels either side of each computed edge, so rounding does not decide
            // the result.
            EXPECT_TRUE(game.solidAt(column, ceiling - 2)) << x;
            EXPECT_FALSE(game.solidAt(column, ceiling + 2)) << x;
            if (x != 600.0f) continue;  // the other two columns stand on floor blocks
            EXPECT_TRUE(game.solidAt(column, floor + 2)) << x;
            EXPECT_FALSE(game.solidAt(column, floor - 2)) << x;
        }
    }
}

// An arena id past the named ones falls back to Sitimus Nova, with the same walls as a direct
// build.
TEST(ArenaTest, OutOfRangeArenaBuildsSitimusNova) {
    Game game(1);
    game.setArena(static_cast<ArenaId>(6));
    EXPECT_EQ(game.arena, ArenaId::SitimusNova);
    const Game reference = arenaGame(ArenaId::SitimusNova, BattleRules::Duel);
    EXPECT_EQ(game.walls, reference.walls);
}

// The frame is appended after the existing walls as top, bottom, left, right, each 48 thick; for
// 5120 by 2880 the bottom starts at 2880 − 48 = 2832 and the right at 5120 − 48 = 5072.
TEST(ArenaTest, AddBordersAppendsTheFrame) {
    std::vector<Wall> walls{{1, 2, 3, 4}};
    addBorders(walls, 5120, 2880);
    const std::vector<Wall> expected{
        {1, 2, 3, 4}, {0, 0, 5120, 48}, {0, 2832, 5120, 48}, {0, 0, 48, 2880}, {5072, 0, 48, 2880}};
    EXPECT_EQ(walls, expected);
}

}  // namespace
}  // namespace vs3
