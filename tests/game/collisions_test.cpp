/*
 * Checks ship-to-ship contact, both through Game::step and through collideShips called directly
 * with an array of the ships' previous positions. Each test builds a fixture, places ships with
 * placeShip, advances the game with no input, then reads back health, velocity, position and the
 * shipContact table. Damage lands once per touch, and shipContact must clear before a second touch
 * can cost another point. BattleRules decides which pairs take damage, but every pair bounces.
 * Docked ships are immovable, a mutual kill ends the round or the match, and a shield blocks
 * contact damage.
 */
#include <gtest/gtest.h>

#include "game/arena_fixture.hpp"
#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {
namespace {

// Ships 20 apart start in contact with 5 health each. Thirty ticks of overlap still cost only one
// point each. The test also expects the pair to end at least 26 apart.
TEST(ShipCollisions, EnemiesLoseOnePointPerTouch) {
    Game game = fixtureGame();
    Ship& a = placeShip(game, 0, {1200, 600});
    Ship& b = placeShip(game, 1, {1220, 600});
    for (int tick = 0; tick < 30; ++tick)
        game.step(tickLength, noInputs());
    EXPECT_EQ(a.health, 4);
    EXPECT_EQ(b.health, 4);
    EXPECT_TRUE(game.shipContact[0][1]);
    EXPECT_GE(length(a.position - b.position), 26);

    b.position.x += 30;  // apart beyond 28: the touch is over
    game.step(tickLength, noInputs());
    EXPECT_FALSE(game.shipContact[0][1]);
    // After shipContact has cleared, putting the ships back into overlap counts as a new touch and
    // costs a second point.
    b.position = a.position + Vec2{20, 0};
    game.step(tickLength, noInputs());
    EXPECT_EQ(a.health, 3);
    EXPECT_EQ(b.health, 3);
}

TEST(ShipCollisions, OnlyEnemiesHurtEachOther) {
    struct Case {
        BattleRules rules;
        int other;
        int health;
    };
    // Under Teams, seat 2 takes no damage from seat 0 and keeps 5 health, while seat 1 does take
    // damage. Under FreeForAll, seat 2 takes damage too. Every case expects the two ships to
    // bounce apart.
    for (const Case c : {Case{BattleRules::Teams, 2, 5}, Case{BattleRules::Teams, 1, 4},
                         Case{BattleRules::FreeForAll, 2, 4}}) {
        Game game = fixtureGame({}, c.rules);
        Ship& a = placeShip(game, 0, {2000, 1000}, {100, 0});
        // The ships are 27 apart and closing at 100 each, so one step brings them into contact.
        Ship& b = placeShip(game, c.other, {2027, 1000}, {-100, 0});
        game.step(tickLength, noInputs());
        EXPECT_EQ(a.health, c.health);
        EXPECT_EQ(b.health, c.health);
        EXPECT_LT(a.velocity.x, 0);  // everybody bounces
        EXPECT_GT(b.velocity.x, 0);
    }
}

TEST(ShipCollisions, SweptContactCatchesShipsPassingThroughEachOther) {
    Game game = fixtureGame();
    // previous holds each seat's position before the move. The ships go from 60 apart to swapped
    // places, so comparing end positions alone would miss the contact.
    std::array<Vec2, 8> previous{};
    previous[0] = {1000, 700};
    previous[1] = {1060, 700};
    Ship& a = placeShip(game, 0, {1060, 700}, {430, 0});
    Ship& b = placeShip(game, 1, {1000, 700}, {-430, 0});
    collideShips(game, previous);
    EXPECT_LT(a.position.x, b.position.x);  // stopped at the first touch, not swapped
    // The sweep halts the ships 26.1 apart. Each ship then loses 1.35 times half the 860 closing
    // speed, so a goes from 430 to 430 − 580.5 = −150.5 and b gets +150.5.
    EXPECT_NEAR(b.position.x - a.position.x, 26.1f, 0.01f);
    EXPECT_NEAR(a.velocity.x, 430 - 1.35f * 860 / 2, 0.01f);
    EXPECT_NEAR(b.velocity.x, -430 + 1.35f * 860 / 2, 0.01f);
    EXPECT_EQ(a.health, 4);
}

TEST(ShipCollisions, DockedShipDoesNotMove) {
    Game game = fixtureGame();
    // The docked ship sits on the bay position, and its previous position is the same point.
    const Vec2 bay = game.spawnPoints[0];
    Ship& docked = placeShip(game, 0, bay);
    docked.docked = true;
    std::array<Vec2, 8> previous{};
    previous[0] = bay;
    previous[1] = bay + Vec2{40, 0};
    Ship& visitor = placeShip(game, 1, bay + Vec2{20, 0}, {-100, 0});
    collideShips(game, previous);
    // All of the rebound goes to the visitor. The 100 closing speed times 1.35 gives 135, which
    // turns −100 into 35, and the visitor stops 26.1 from the bay.
    EXPECT_EQ(docked.position, bay);
    EXPECT_EQ(docked.velocity, Vec2{});
    EXPECT_NEAR(visitor.position.x - bay.x, 26.1f, 0.01f);
    EXPECT_NEAR(visitor.velocity.x, -100 + 135, 0.01f);
}

TEST(ShipCollisions, DuelCollisionCanKillBoth) {
    struct Case {
        int32_t lives;
        int32_t phase;
    };
    // If b has 5 lives left, the double kill ends only the round; with 1 life the match is over.
    // Either way there is no round winner (−1), and the two kills are both counted.
    for (const Case c : {Case{5, RoundOver}, Case{1, MatchOver}}) {
        Game game = fixtureGame();
        Ship& a = placeShip(game, 0, {1200, 600});
        Ship& b = placeShip(game, 1, {1220, 600});
        a.health = b.health = 1;
        b.lives = c.lives;
        game.step(tickLength, noInputs());
        EXPECT_FALSE(a.alive);
        EXPECT_FALSE(b.alive);
        EXPECT_EQ(game.roundWinner, -1);
        EXPECT_EQ(game.phase, c.phase);
        EXPECT_EQ(a.kills + b.kills, 2);
    }
}

TEST(ShipCollisions, ShieldedShipTakesNoContactDamage) {
    Game game = fixtureGame();
    Ship& a = placeShip(game, 0, {1200, 600});
    Ship& b = placeShip(game, 1, {1220, 600});
    // With shieldTime 1, a keeps all 5 health through the touch while b still loses a point.
    a.shieldTime = 1;
    game.step(tickLength, noInputs());
    EXPECT_EQ(a.health, 5);
    EXPECT_EQ(b.health, 4);
}

}  // namespace
}  // namespace vs3
