/*
 * Tests power-up drops and collection through updatePowerups and game.step. A drop comes when
 * powerupTimer runs out and draws its position, kind and next delay from pickupRng in a fixed
 * order. Items fall through terrain and are removed below the world. The lowest seat within reach
 * collects an item, and at most 32 items are up at once.
 */
#include <gtest/gtest.h>

#include "game/arena_fixture.hpp"
#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {
namespace {

TEST(Pickups, DropDrawsPositionKindAndNextDelayInOrder) {
    for (const BattleRules rules : {BattleRules::Duel, BattleRules::FreeForAll}) {
        Game game = fixtureGame({}, rules);
        game.powerupTimer = 0.001f;
        RandomEngine expected = game.pickupRng;
        const bool battle = rules != BattleRules::Duel;
        // The draws are replayed on a copy of the engine. x spans 80 to 2480 in a duel and 80 to
        // 5040 in a battle, y starts at 110, kind is 0 to 2 and the next delay is 7 to 12 seconds.
        const float x = 80 + uniformReal(expected, 0, 1) * (battle ? 4960 : 2400);
        const float y = 110 + uniformReal(expected, 0, 1) * (battle ? 2610 : 1170);
        const int kind = uniformInt(expected, 0, 2);
        const float delay = 7 + 5 * uniformReal(expected, 0, 1);

        updatePowerups(game, 0.01f);
        ASSERT_EQ(game.powerups.size(), 1u);
        EXPECT_FLOAT_EQ(game.powerups[0].position.x, x);
        // The new item already falls in the same call, moving down 65 × 0.01 = 0.65.
        EXPECT_FLOAT_EQ(game.powerups[0].position.y, y + 65 * 0.01f);
        EXPECT_EQ(game.powerups[0].kind, kind);
        EXPECT_FLOAT_EQ(game.powerupTimer, delay);
        EXPECT_EQ(game.pickupRng, expected);
    }
}

TEST(Pickups, FallThroughTerrainToTheBottomOfTheWorld) {
    Game game = fixtureGame({{1000, 500, 400, 300}});
    game.powerups.push_back({{1200, 400}, Shield});
    float lowest = 0;
    for (int tick = 0; tick < 120 * 20 && !game.powerups.empty(); ++tick) {
        lowest = game.powerups[0].position.y;
        EXPECT_EQ(game.powerups[0].position.x, 1200);
        game.step(tickLength, noInputs());
    }
    EXPECT_TRUE(game.powerups.empty());
    // The item passes straight down through the block and reaches past y 1439, the last row of the
    // 1440-tall world, before removal. Neither ship collects it.
    EXPECT_GT(lowest, 1439);
    EXPECT_EQ(game.ships[0].pickupCount + game.ships[1].pickupCount, 0);
}

TEST(Pickups, FirstShipInSeatOrderCollects) {
    struct Case {
        int32_t kind;
        float shield;
        float triple;
        int32_t shells;
    };
    for (const Case c : {Case{Shield, 5, 0, 0}, Case{Triple, 0, 5, 0}, Case{Burst, 0, 0, 3}}) {
        Game game = fixtureGame({}, BattleRules::FreeForAll);
        // Both ships are 5 units from the item, and seat 3 wins because lower seats are checked
        // first.
        placeShip(game, 5, {2000, 1000});
        placeShip(game, 3, {2010, 1000});
        game.powerups.push_back({{2005, 1000}, c.kind});
        updatePowerups(game, 0.001f);
        EXPECT_TRUE(game.powerups.empty());
        const Ship& ship = game.ships[3];
        EXPECT_EQ(ship.pickupCount, 1);
        EXPECT_EQ(ship.lastPickup, c.kind);
        // Shield and Triple give 5 seconds of their effect and Burst gives 3 shells. Every pickup
        // flashes for 0.65 s.
        EXPECT_FLOAT_EQ(ship.pickupFlash, 0.65f);
        EXPECT_FLOAT_EQ(ship.shieldTime, c.shield);
        EXPECT_FLOAT_EQ(ship.tripleTime, c.triple);
        EXPECT_EQ(ship.burstShells, c.shells);
        EXPECT_EQ(game.ships[5].pickupCount, 0);
    }
}

TEST(Pickups, FullSkyHoldsTheDropUntilOneIsTaken) {
    Game game = fixtureGame();
    for (int k = 0; k < 32; ++k)
        game.powerups.push_back({{100.0f + 60 * k, 200}, Triple});
    game.powerupTimer = 0.005f;
    // With 32 items up, the timer runs on below zero instead of dropping. Once ship 1 takes one,
    // the next call drops an item and the timer restarts at 7 or more.
    updatePowerups(game, 0.5f);
    EXPECT_EQ(game.powerups.size(), 32u);
    EXPECT_FLOAT_EQ(game.powerupTimer, -0.495f);

    placeShip(game, 1, game.powerups[4].position + Vec2{0, 30});
    updatePowerups(game, 0.1f);
    EXPECT_EQ(game.powerups.size(), 31u);
    updatePowerups(game, 0.1f);
    EXPECT_EQ(game.powerups.size(), 32u);
    EXPECT_GE(game.powerupTimer, 7);
}

}  // namespace
}  // namespace vs3
