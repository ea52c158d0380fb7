/*
 * Tests the geometry queries behind the CPU pilot and the route state that Game::cpuInput writes
 * into a Ship. Sight and path segments run against a duel box with one block wall; solidWithin is
 * cross-checked against terrainIntersectsCircle on a random arena; nearestService is checked for
 * which bays count and how ties break. The path tests then call cpuInput, or step the game with
 * the pilot's own input. They check that the route bends around a wall, that the pilot stays put
 * when its goal is sealed off, and that it flies straight at a close visible target.
 */
#include <gtest/gtest.h>

#include <random>

#include "game/arena_fixture.hpp"
#include "game/cpu_pilot.hpp"
#include "game/game.hpp"

namespace vs3 {
namespace {

// A block in the middle of the duel box.
const Wall block{1000, 500, 100, 200};

// Each segment is tested in both directions, so the result must not depend on which end comes
// first. The block spans y 500 to 700. Passing 1.5 above its top blocks sight, passing 2.5 above
// does not, and a segment ending one pixel inside the block at x 1001 still counts as clear.
TEST(CpuSight, LineOfSightLooksBetweenTheEnds) {
    struct Case {
        const char* what;
        Vec2 a;
        Vec2 b;
        bool clear;
    };
    const Case cases[] = {
        {"open sky", {600, 300}, {1500, 300}, true},
        {"through the block", {600, 600}, {1500, 600}, false},
        {"grazing closer than 2", {600, 498.5f}, {1500, 498.5f}, false},
        {"passing 2.5 above", {600, 497.5f}, {1500, 497.5f}, true},
        {"ends just inside", {520, 600}, {1001, 600}, true},
        {"into the floor", {600, 1300}, {1500, 1420}, false},
    };
    const Game game = fixtureGame({block});
    for (const Case& c : cases) {
        EXPECT_EQ(game.lineOfSight(c.a, c.b), c.clear) << c.what;
        EXPECT_EQ(game.lineOfSight(c.b, c.a), c.clear) << c.what;
    }
    // With the walls cleared, the same segment through the block's place is clear, so the block
    // alone was what blocked it.
    Game empty = fixtureGame({block});
    empty.walls.clear();
    EXPECT_TRUE(empty.lineOfSight({600, 600}, {1500, 600}));
}

TEST(CpuSight, TerrainProximityAgreesWithTheTerrainQuery) {
    Game game(21);
    game.setArena(ArenaId::RandomFrontier);
    std::mt19937 draws(4);
    std::uniform_real_distribution<float> x(-60, game.worldWidth() + 60);
    std::uniform_real_distribution<float> y(-60, game.worldHeight() + 60);
    // The test uses 4000 seeded points reaching 60 past every edge of the world, times five radii.
    // ASSERT_EQ stops at the first disagreement and prints the point and radius. The solid count
    // guards against a sample that never meets terrain.
    int solid = 0;
    for (int k = 0; k < 4000; ++k) {
        const Vec2 p{x(draws), y(draws)};
        for (const float radius : {2.0f, 13.0f, 24.0f, 28.5f, 32.0f}) {
            const bool expected = game.terrainIntersectsCircle(p, radius);
            ASSERT_EQ(solidWithin(game, p, radius), expected) << p.x << " " << p.y << " " << radius;
            solid += expected;
        }
    }
    EXPECT_GT(solid, 1000);  // the sample met plenty of terrain
}

// Only bays 0 and 1 count in the duel. x 1280 is equally far from both, and the lower index 0 wins
// the tie; one pixel further right gives 1.
TEST(CpuSight, NearestServiceCountsActiveBaysAndKeepsTheLowerOnTies) {
    const Game duel = fixtureGame();
    EXPECT_EQ(duel.nearestService({1280, 500}), 0);  // halfway between the two bays
    EXPECT_EQ(duel.nearestService({1281, 500}), 1);
    EXPECT_EQ(duel.nearestService({5000, 2000}), 1);  // bays beyond the duel's two do not count

    // The battle fixture counts all eight bays: the far point now finds bay 7, which the duel
    // ignored.
    const Game battle = fixtureGame({}, BattleRules::FreeForAll);
    EXPECT_EQ(battle.nearestService({5000, 2000}), 7);
    EXPECT_EQ(battle.nearestService({2000, 1000}), 2);  // 2 and 3 equally far
}

TEST(CpuPath, ClearPathKeepsAwayFromTerrainBaysBordersAndAcid) {
    struct Case {
        const char* what;
        Vec2 from;
        Vec2 to;
        bool clear;
    };
    // clearPath keeps a margin that lineOfSight lacks. Ending at (990, 480) is about √(10² + 20²)
    // ≈ 22 from the block's corner and fails; ending at (960, 460) is about 57 away and passes.
    // Bay platforms and the top border also block a path, and a zero-length path counts as clear.
    const Case cases[] = {
        {"open sky", {400, 300}, {1500, 300}, true},
        {"through the block", {600, 600}, {1500, 600}, false},
        {"ending 22 from the block", {600, 480}, {990, 480}, false},
        {"ending 57 from the block", {600, 460}, {960, 460}, true},
        {"over a bay platform", {100, 1240}, {600, 1240}, false},
        {"along the top border", {400, 70}, {1500, 70}, false},
        {"no distance at all", {400, 300}, {400, 300}, true},
    };
    const Game game = fixtureGame({block});
    for (const Case& c : cases)
        EXPECT_EQ(clearPath(game, c.from, c.to), c.clear) << c.what;

    Game basin = fixtureGame();
    EXPECT_TRUE(clearPath(basin, {600, 1000}, {1600, 1130}));
    // Only the arena id changes, not the walls, yet the same segment fails in LikvidiusBasin.
    basin.arena = ArenaId::LikvidiusBasin;
    EXPECT_FALSE(clearPath(basin, {600, 1000}, {1600, 1130}));
}

TEST(CpuPath, FindsTheWayAroundAWall) {
    // A wall from high up to the floor between the pilot and the bay it patrols.
    Game game = fixtureGame({{1200, 300, 40, 1100}});
    // With seat 0 out of the round, the plain-profile pilot in seat 1 has no enemy and heads for
    // bay 0 beyond the wall, which spans x 1200 to 1240.
    game.ships[0].alive = false;
    game.seatProfiles[1] = 0;
    Ship& me = placeShip(game, 1, {1700, 1000});
    game.cpuInput(1);
    EXPECT_TRUE(me.pathFound);
    // The first waypoint lies past the wall's 1240 edge plus 25. It is also within four 40-pixel
    // cells of the ship, measured as Manhattan distance.
    EXPECT_GT(me.waypoint.x, 1240 + 25);  // not through the wall
    EXPECT_LE(std::fabs(me.waypoint.x - me.position.x) + std::fabs(me.waypoint.y - me.position.y),
              4 * 40);

    float closest = length(me.position - game.spawnPoints[0]);
    // The pilot flies on its own input for up to 60 × 120 ticks. It must stay alive and come
    // within 160 of bay 0.
    for (int tick = 0; tick < 60 * 120 && me.alive; ++tick) {
        game.step(tickLength, seatInput(1, game.cpuInput(1)));
        closest = std::min(closest, length(me.position - game.spawnPoints[0]));
    }
    EXPECT_TRUE(me.alive);
    EXPECT_LT(closest, 160);
}

TEST(CpuPath, AnEnclosedGoalLeavesThePilotWhereItIs) {
    // The bay the pilot patrols sits in a closed room.
    Game game = fixtureGame({{150, 900, 550, 20}, {150, 900, 20, 500}, {680, 900, 20, 500}});
    // Three walls make a roof at y 900 and sides at x 150 and 680. When no route exists, the pilot
    // keeps the goal but points its waypoint at itself and does not fire.
    game.ships[0].alive = false;
    Ship& me = placeShip(game, 1, {1500, 600}, {30, 0});
    const InputState input = game.cpuInput(1);
    EXPECT_EQ(me.goal, game.spawnPoints[0]);
    EXPECT_FALSE(me.pathFound);
    EXPECT_EQ(me.waypoint, me.position);
    EXPECT_FALSE(input.fire);
}

// At 600 apart the waypoint is the goal itself. At 1000 apart the pilot uses the route, whose
// waypoints sit at cell centres, 20 modulo 40 on both axes.
TEST(CpuPath, BattlePilotsHeadStraightForAGoalInClearView) {
    Game game = fixtureGame({}, BattleRules::FreeForAll);
    placeShip(game, 1, {2000, 1000});
    placeShip(game, 2, {2600, 1000});
    game.cpuInput(1);
    const Ship& me = game.ships[1];
    ASSERT_EQ(me.lastTarget, 2);
    EXPECT_EQ(me.waypoint, me.goal);

    // Too far for the shortcut: the waypoint is a cell of the route.
    Game far = fixtureGame({}, BattleRules::FreeForAll);
    placeShip(far, 1, {2000, 1000});
    placeShip(far, 2, {3000, 1000});
    far.cpuInput(1);
    const Ship& pilot = far.ships[1];
    ASSERT_EQ(pilot.lastTarget, 2);
    EXPECT_TRUE(pilot.pathFound);
    EXPECT_EQ(std::fmod(pilot.waypoint.x, 40.0f), 20);
    EXPECT_EQ(std::fmod(pilot.waypoint.y, 40.0f), 20);
}

}  // namespace
}  // namespace vs3
