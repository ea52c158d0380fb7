#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/graphics.hpp"
#include "render/view/camera.hpp"
#include "view_fixtures.hpp"

namespace vs3 {
namespace {

// The origin that centres a point in a view, before clamping.
Vec2 centred(Vec2 point, float viewWidth = 1280) {
    return {point.x - viewWidth / 2, point.y - 360};
}

void expectNear(Vec2 actual, Vec2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f) << what;
    EXPECT_NEAR(actual.y, expected.y, 0.01f) << what;
}

TEST(Camera, FollowsTheRequestedLiveSeat) {
    Game game = openGame();
    game.ships[1].position = {1500, 800};
    Camera camera;
    expectNear(camera.update(game, 1, 0.016f, 1280, false), centred({1500, 800}), "first frame");
    EXPECT_EQ(camera.followedSeat, 1);
    EXPECT_EQ(camera.requestedSeat, 1);
    EXPECT_TRUE(camera.valid);
    // A seat beyond the active seats is clamped to the last one.
    Camera clamped;
    clamped.update(game, 5, 0.016f, 1280, false);
    EXPECT_EQ(clamped.followedSeat, 1);
    Camera negative;
    negative.update(game, -3, 0.016f, 1280, false);
    EXPECT_EQ(negative.followedSeat, 0);
}

TEST(Camera, ADeadPilotIsReplacedByTheNextLiveSeatAfterIt) {
    struct Case {
        int requested;
        std::vector<int> alive;
        int followed;
    };
    const Case cases[] = {
        {2, {0, 4, 6}, 4},
        {6, {1, 3}, 1},  // wraps round
        {5, {5}, 5},
        {3, {0}, 0},
    };
    for (const Case& c : cases) {
        Game game = openGame(BattleRules::FreeForAll);
        for (Ship& ship : game.ships)
            ship.alive = false;
        for (int seat : c.alive)
            game.ships[seat].alive = true;
        Camera camera;
        const Vec2 origin = camera.update(game, c.requested, 0.016f, 1280, false);
        EXPECT_EQ(camera.followedSeat, c.followed) << c.requested;
        const Vec2 target = centred(game.ships[c.followed].position);
        expectNear(origin, {std::max(target.x, 0.0f), target.y}, "jumps to it");
    }
}

TEST(Camera, StaysOnTheFollowedSeatWhileItLives) {
    Game game = openGame(BattleRules::FreeForAll);
    Camera camera;
    camera.update(game, 0, 0.016f, 1280, false);
    game.ships[0].alive = false;
    game.ships[1].alive = false;
    camera.update(game, 0, 0.016f, 1280, false);
    ASSERT_EQ(camera.followedSeat, 2);
    // Seat 1 comes before seat 2, but the camera does not hop while seat 2 flies.
    game.ships[1].alive = true;
    camera.update(game, 0, 0.016f, 1280, false);
    EXPECT_EQ(camera.followedSeat, 2);
    // The requested pilot flies again: back to it.
    game.ships[0].alive = true;
    camera.update(game, 0, 0.016f, 1280, false);
    EXPECT_EQ(camera.followedSeat, 0);
}

TEST(Camera, HoldsStillWhenEverybodyIsDown) {
    Game game = openGame();
    Camera camera;
    const Vec2 before = camera.update(game, 0, 0.016f, 1280, false);
    game.ships[0].alive = false;
    game.ships[1].alive = false;
    game.ships[0].position = {1500, 800};
    const Vec2 after = camera.update(game, 0, 0.5f, 1280, false);
    EXPECT_EQ(after, before);
    EXPECT_EQ(camera.followedSeat, 0);
    EXPECT_TRUE(camera.followedAlive);  // nothing changed

    // A camera that never saw this request simply centres the requested seat.
    Camera fresh;
    expectNear(fresh.update(game, 0, 0.016f, 1280, false), centred({1500, 800}), "fresh");
    EXPECT_FALSE(fresh.followedAlive);
}

TEST(Camera, GlidesAfterAMoveButJumpsAfterARespawn) {
    Game game = openGame();
    game.ships[0].position = {1200, 700};
    Camera camera;
    const Vec2 start = camera.update(game, 0, 0.016f, 1280, false);

    game.ships[0].position = {1400, 800};
    const Vec2 glided = camera.update(game, 0, 0.1f, 1280, false);
    const float k = 1 - std::exp(-0.8f);
    expectNear(glided, start + (centred({1400, 800}) - start) * k, "glide");
    EXPECT_EQ(camera.focus, (Vec2{1400, 800}));  // offline the focus is the ship itself

    // Died and came back elsewhere: one life fewer, so the view jumps.
    game.ships[0].lives -= 1;
    game.ships[0].position = {700, 500};
    expectNear(camera.update(game, 0, 0.016f, 1280, false), centred({700, 500}), "respawn");

    // A negative frame time moves nothing.
    game.ships[0].position = {900, 600};
    const Vec2 held = camera.origin;
    EXPECT_EQ(camera.update(game, 0, -1, 1280, false), held);
}

TEST(Camera, JumpsWhenTheFollowedShipLivesAgainOrTheViewChanges) {
    Game game = openGame();
    Camera camera;
    camera.update(game, 0, 0.016f, 1280, false);
    game.ships[0].alive = false;
    game.ships[1].alive = false;
    Camera everyoneDown;
    everyoneDown.update(game, 0, 0.016f, 1280, false);
    game.ships[0].alive = true;
    game.ships[0].position = {1800, 1000};
    expectNear(everyoneDown.update(game, 0, 0.016f, 1280, false), centred({1800, 1000}),
               "alive again");

    game.ships[0].position = {1000, 900};
    camera.update(game, 0, 0.016f, 1280, false);
    expectNear(camera.update(game, 0, 0.016f, 640, false), centred({1000, 900}, 640), "new width");

    // A new arena (terrain revision) jumps as well.
    game.ships[0].position = {600, 500};
    game.rasterizeTerrain();
    expectNear(camera.update(game, 0, 0.016f, 640, false), centred({600, 500}, 640), "arena");
}

// Only above the world's top may the view scroll out, far enough that a ship at the ceiling
// shows below the HUD band of every layout, and, full width, below the bottom by the minimap's
// band.
TEST(Camera, TheOriginLeavesTheWorldOnlyUnderTheHudBandAndTheMinimap) {
    struct Case {
        BattleRules rules;
        float viewWidth;
        Vec2 ship;
        Vec2 origin;
    };
    const Case cases[] = {
        {BattleRules::Duel, 1280, {10, 10}, {0, -101}},
        {BattleRules::Duel, 640, {300, 30}, {0, -96}},
        {BattleRules::FreeForAll, 1280, {2000, 5}, {1360, -170}},
        {BattleRules::FreeForAll, 640, {2000, 5}, {1680, -96}},
        {BattleRules::Duel, 1280, {1000, 300}, {360, -60}},
        {BattleRules::Duel, 640, {2550, 1430}, {1920, 720}},
        {BattleRules::Duel, 1280, {2000, 1000}, {1280, 640}},
        {BattleRules::FreeForAll, 1280, {5100, 2870}, {3840, 2348}},
        {BattleRules::Duel, 1280, {2550, 1430}, {1280, 908}},
        {BattleRules::FreeForAll, 640, {-500, 1500}, {0, 1140}},
    };
    for (const Case& c : cases) {
        Game game = openGame(c.rules);
        game.ships[0].position = c.ship;
        Camera camera;
        EXPECT_EQ(camera.update(game, 0, 0.016f, c.viewWidth, false), c.origin)
            << c.ship.x << "," << c.ship.y;
    }
}

// The fault: in the duel room the minimap hid seat 1's bay and ship. In every arena and world,
// a pilot parked on its own bay sees the bay and the ship clear of the minimap's panel.
TEST(Camera, EveryBayAndItsShipStayClearOfTheMinimap) {
    constexpr float minimapLeft = 1016, minimapTop = 532;
    constexpr float bayReach = 65;  // the bay's service ring, the widest thing drawn around it
    for (const BattleRules rules : {BattleRules::Duel, BattleRules::FreeForAll}) {
        for (int arena = 0; arena < arenaCount; ++arena) {
            Game game(11);
            game.configureBattle(rules);
            game.setArena(static_cast<ArenaId>(arena));
            game.resetMatch();
            for (int seat = 0; seat < game.seatCount(); ++seat) {
                game.ships[seat].position = game.spawnPoints[seat];
                Camera camera;
                const Vec2 onScreen =
                    game.spawnPoints[seat] - camera.update(game, seat, 0.016f, 1280, false);
                const bool hidden =
                    onScreen.x + bayReach > minimapLeft && onScreen.y + bayReach > minimapTop;
                EXPECT_FALSE(hidden) << "arena " << arena << " seat " << seat << " at "
                                     << onScreen.x << "," << onScreen.y;
            }
        }
    }
}

TEST(Camera, OnlineTheFocusIsSmoothed) {
    Game game = openGame();
    game.ships[0].position = {1000, 700};
    Camera camera;
    camera.update(game, 0, 0.016f, 1280, true);
    EXPECT_TRUE(camera.smooth);

    game.ships[0].position = {1100, 700};
    camera.update(game, 0, 0.2f, 1280, true);  // the step is capped at 0.05 s
    EXPECT_NEAR(camera.focus.x, 1000 + 100 * (1 - std::exp(-0.3f)), 0.01f);

    game.ships[0].position = {1600, 700};  // more than 220 away: snap
    camera.update(game, 0, 0.016f, 1280, true);
    EXPECT_EQ(camera.focus, (Vec2{1600, 700}));

    // Leaving online play switches modes with a jump.
    game.ships[0].position = {1700, 750};
    expectNear(camera.update(game, 0, 0.016f, 1280, false), centred({1700, 750}), "mode change");
    EXPECT_FALSE(camera.smooth);
}

TEST(Minimap, RefreshesEveryTwoSecondsAndAtOnceForANewArena) {
    Game game = openGame();
    Minimap minimap;
    minimap.update(game, 0.016f);
    EXPECT_TRUE(minimap.valid);
    EXPECT_EQ(minimap.positions[0], game.ships[0].position);
    EXPECT_EQ(minimap.timer, 0);

    const Vec2 first = game.ships[0].position;
    game.ships[0].position = {2000, 300};
    game.ships[1].alive = false;
    minimap.update(game, 1.9f);
    minimap.update(game, -5);  // negative time counts as none
    EXPECT_EQ(minimap.positions[0], first);
    EXPECT_TRUE(minimap.alive[1]);
    minimap.update(game, 0.25f);
    EXPECT_EQ(minimap.positions[0], (Vec2{2000, 300}));
    EXPECT_FALSE(minimap.alive[1]);
    EXPECT_NEAR(minimap.timer, 0.15f, 1e-4f);

    game.ships[0].position = {100, 100};
    game.rasterizeTerrain();
    minimap.update(game, 0);
    EXPECT_EQ(minimap.positions[0], (Vec2{100, 100}));
    EXPECT_EQ(minimap.timer, 0);
    EXPECT_EQ(minimap.revision, game.terrainRevision);
}

TEST(Minimap, CopiesOnlyTheActiveSeats) {
    Game game = openGame();
    Minimap minimap;
    minimap.positions[5] = {1, 2};
    minimap.alive[5] = true;
    game.ships[5].position = {3000, 3000};
    game.ships[5].alive = false;
    minimap.update(game, 0);
    EXPECT_EQ(minimap.positions[5], (Vec2{1, 2}));
    EXPECT_TRUE(minimap.alive[5]);
}

}  // namespace
}  // namespace vs3
