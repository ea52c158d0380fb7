/*
 * These tests cover the weapon rules, using simulation functions called directly and Game::step
 * for whole ticks. They check projectile limits on a trigger pull, the spread and recoil of the
 * triple shot, burst shells that split when the trigger is released, which ships a projectile may
 * hit, mine drops, mine expiry with blast rings, and rounds leaving the world. Each test builds a
 * fixtureGame, places ships with placeShip and adds rounds made by roundAt. It then runs one
 * update or a few steps and inspects ships, projectiles and effects.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/arena_fixture.hpp"
#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {
namespace {

// openSky is a position for the ships under test; farAway holds rounds that should only count
// against limits.
const Vec2 openSky{1280, 600};
const Vec2 farAway{2000, 300};

// Fills the projectile list with `count` rounds of `owner`, parked out of everybody's way.
void inFlight(Game& game, int owner, int count) {
    for (int k = 0; k < count; ++k)
        game.projectiles.push_back(roundAt(farAway, owner));
}

// A pull fires either all of its rounds or none. A triple shot fits with 61 own rounds, since 61 +
// 3 = 64, but not with 62. A single round fits at 63 but not at 64. A burst shell fits at 56 but
// not at 57, so it reserves room for 8 rounds. Across all seats, 509 + 3 = 512 rounds fit and 510
// + 3 do not.
TEST(Weapons, TriggerPullRespectsTheProjectileLimits) {
    struct Case {
        int owned;   // own rounds already in flight
        int others;  // rounds of the other seat in flight
        float triple;
        int32_t shells;
        size_t added;
    };
    const Case cases[] = {
        {62, 0, 5, 0, 0}, {61, 0, 5, 0, 3}, {63, 0, 0, 0, 1},  {64, 0, 0, 0, 0},
        {56, 0, 0, 3, 1}, {57, 0, 0, 3, 0}, {0, 510, 5, 0, 0}, {0, 509, 5, 0, 3},
    };
    for (const Case& c : cases) {
        Game game = fixtureGame();
        Ship& ship = placeShip(game, 0, openSky);
        ship.tripleTime = c.triple;
        ship.burstShells = c.shells;
        inFlight(game, 0, c.owned);
        inFlight(game, 1, c.others);
        const size_t before = game.projectiles.size();
        fireBullet(game, 0);
        EXPECT_EQ(game.projectiles.size() - before, c.added) << c.owned << " " << c.others;
        const bool fired = c.added > 0;
        // A normal shot costs one unit of ammo; a burst shell uses up a shell instead of ammo. The
        // cooldown is set only when something was fired.
        EXPECT_EQ(ship.ammo, fired && c.shells == 0 ? 30 : 31);
        EXPECT_EQ(ship.burstShells, fired && c.shells > 0 ? c.shells - 1 : c.shells);
        EXPECT_EQ(ship.fireCooldown > 0, fired);
    }
}

// With angle 0, the three rounds leave at -0.09, 0 and 0.09 radians, 19 ahead of the ship, at 510
// plus the ship's own velocity. The triple shot costs one unit of ammo, counts as three shots, and
// pushes the ship back by 3.5.
TEST(Weapons, TripleShotSpreadsCostsOneRoundAndKicksBack) {
    Game game = fixtureGame();
    Ship& ship = placeShip(game, 0, openSky, {10, 0});
    ship.angle = 0;
    ship.tripleTime = 5;
    fireBullet(game, 0);
    ASSERT_EQ(game.projectiles.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const float angle = (k - 1) * 0.09f;
        const Projectile& p = game.projectiles[k];
        EXPECT_NEAR(p.position.x, openSky.x + 19 * std::cos(angle), 1e-3);
        EXPECT_NEAR(p.velocity.x, 10 + 510 * std::cos(angle), 1e-3);
        EXPECT_NEAR(p.velocity.y, 510 * std::sin(angle), 1e-3);
        EXPECT_EQ(p.radius, 4);
        EXPECT_EQ(p.life, 2);
    }
    EXPECT_EQ(ship.ammo, 30);
    EXPECT_EQ(ship.shotsFired, 3);
    EXPECT_FLOAT_EQ(ship.velocity.x, 10 - 3.5f);
}

// Holding fire for 60 ticks (half a second) gives shots at 0, 0.18 and 0.36 seconds, so 3 shots. A
// burst shell, in contrast, is fired once per press however long the trigger is held.
TEST(Weapons, GunRepeatsWhileHeldButBurstShellsGoOncePerPress) {
    const InputState fire{.fire = true};
    Game game = fixtureGame();
    placeShip(game, 0, openSky).shieldTime = 100;
    for (int tick = 0; tick < 60; ++tick)  // half a second at 0.18 s per round
        game.step(tickLength, seatInput(0, fire));
    EXPECT_EQ(game.ships[0].shotsFired, 3);

    Game burst = fixtureGame();
    Ship& ship = placeShip(burst, 0, openSky);
    ship.shieldTime = 100;
    ship.burstShells = 3;
    for (int tick = 0; tick < 60; ++tick)
        burst.step(tickLength, seatInput(0, fire));
    ASSERT_EQ(burst.projectiles.size(), 1u);
    EXPECT_TRUE(burst.projectiles[0].burstShell);
    const Vec2 shellAt = burst.projectiles[0].position;
    // Releasing the trigger splits the shell into 8 fragments, 0.785398 radians apart. The shell
    // and its fragments give shotsFired 9, and the first fragment sits about one tick's flight at
    // 510 from where the shell was.
    burst.step(tickLength, noInputs());  // release: the shell splits
    ASSERT_EQ(burst.projectiles.size(), 8u);
    EXPECT_EQ(ship.shotsFired, 9);
    EXPECT_EQ(ship.burstShells, 2);
    EXPECT_NEAR(length(burst.projectiles[0].position - shellAt), 510 * tickLength, 1.0f);
    for (int k = 0; k < 8; ++k) {
        const Projectile& fragment = burst.projectiles[k];
        EXPECT_FALSE(fragment.burstShell);
        // std::remainder maps k times 45 degrees into the range -pi to pi that atan2 returns.
        EXPECT_NEAR(std::atan2(fragment.velocity.y, fragment.velocity.x),
                    std::remainder(k * 0.785398f, 6.283185f), 0.01f);
    }
}

// A shell of radius 6 at x 1390 moving at 510 reaches the wall at 1400 within one update. It must
// vanish with four spark particles and leave nothing for releaseBurstShells to split.
TEST(Weapons, ShellHittingAWallSparksWithoutFragments) {
    Game game = fixtureGame({{1400, 400, 40, 600}});
    Projectile shell = roundAt({1390, 700}, 0);
    shell.radius = 6;
    shell.burstShell = true;
    shell.velocity = {510, 0};
    game.projectiles.push_back(shell);
    updateProjectiles(game, tickLength);
    EXPECT_TRUE(game.projectiles.empty());
    EXPECT_EQ(game.particles.size(), 4u);
    releaseBurstShells(game, 0);
    EXPECT_TRUE(game.projectiles.empty());
}

TEST(Weapons, NoShootingOrMinesNearABay) {
    const InputState both{.fire = true, .mine = true};
    // A ship 64 above its bay can neither fire nor drop a mine. At 66 above, both a round and a
    // mine come out, which gives the two projectiles.
    for (const auto& [offset, armed] : {std::pair{64.0f, false}, std::pair{66.0f, true}}) {
        Game game = fixtureGame();
        placeShip(game, 0, game.spawnPoints[0] + Vec2{0, -offset});
        game.step(tickLength, seatInput(0, both));
        EXPECT_EQ(game.projectiles.size(), armed ? 2u : 0u) << offset;
    }
}

TEST(Weapons, ProjectilesChooseTheirVictims) {
    struct Case {
        BattleRules rules;
        int owner;
        int target;
        bool mine;
        float life;
        bool hit;
    };
    // A mine from another seat hits at once. An owner's own mine starts harmless to that owner and
    // becomes dangerous once its life has dropped to somewhere between 7.0 and 6.4. In team rules
    // seats 0 and 2 are team-mates, and neither their rounds nor their mines hit each other, while
    // seat 3 is an opponent.
    const Case cases[] = {
        {BattleRules::Duel, 0, 0, false, 2.0f, false},  // own round
        {BattleRules::Duel, 0, 0, true, 7.0f, false},   // own fresh mine
        {BattleRules::Duel, 0, 0, true, 6.4f, true},    // own mine once armed
        {BattleRules::Duel, 1, 0, true, 7.9f, true},    // enemy mine at once
        {BattleRules::FreeForAll, 0, 2, false, 2.0f, true},
        {BattleRules::Teams, 0, 2, false, 2.0f, false},  // team-mate
        {BattleRules::Teams, 0, 2, true, 5.0f, false},
        {BattleRules::Teams, 0, 3, false, 2.0f, true},
    };
    for (const Case& c : cases) {
        Game game = fixtureGame({}, c.rules);
        Ship& target = placeShip(game, c.target, openSky);
        game.projectiles.push_back(roundAt(openSky + Vec2{5, 0}, c.owner, c.mine, c.life));
        // The update step is tiny, so the rounds barely move and only the overlap at the start
        // decides the outcome.
        updateProjectiles(game, 0.001f);
        EXPECT_EQ(game.projectiles.empty(), c.hit) << c.owner << "->" << c.target;
        // A hit removes the projectile and costs one health point; a mine hit also adds a blast
        // ring. Only round hits raise the owner's hits count.
        EXPECT_EQ(target.health, c.hit ? 4 : 5);
        EXPECT_EQ(game.mineBlasts.size(), c.hit && c.mine ? 1u : 0u);
        const int counted = c.hit && !c.mine ? 1 : 0;
        EXPECT_EQ(game.ships[c.owner].hits, counted);
    }
}

// While shieldTime is positive, neither a round nor a mine sitting on the ship is removed, and
// health stays 5.
TEST(Weapons, ShieldsLetProjectilesThrough) {
    for (const bool mine : {false, true}) {
        Game game = fixtureGame();
        Ship& ship = placeShip(game, 0, openSky);
        ship.shieldTime = 3;
        game.projectiles.push_back(roundAt(openSky, 1, mine));
        updateProjectiles(game, tickLength);
        EXPECT_EQ(game.projectiles.size(), 1u);
        EXPECT_EQ(ship.health, 5);
    }
}

// The round overlaps both ships but damages only seat 2 and is not applied to seat 3.
TEST(Weapons, AProjectileHitsOneShipOnly) {
    Game game = fixtureGame({}, BattleRules::FreeForAll);
    placeShip(game, 2, openSky);
    placeShip(game, 3, openSky);
    game.projectiles.push_back(roundAt(openSky, 0));
    updateProjectiles(game, 0.001f);
    EXPECT_EQ(game.ships[2].health, 4);
    EXPECT_EQ(game.ships[3].health, 5);
}

// The first round kills seat 1, which ends the round with seat 0 as winner. The second round is
// never processed and stays in the list.
TEST(Weapons, LastHealthPointLostToARoundIsAKill) {
    Game game = fixtureGame();
    placeShip(game, 1, openSky).health = 1;
    game.projectiles.push_back(roundAt(openSky, 0));
    game.projectiles.push_back(roundAt(openSky, 0));
    updateProjectiles(game, 0.001f);
    EXPECT_FALSE(game.ships[1].alive);
    EXPECT_EQ(game.ships[0].kills, 1);
    EXPECT_EQ(game.phase, RoundOver);
    EXPECT_EQ(game.roundWinner, 0);
    EXPECT_EQ(game.projectiles.size(), 1u);  // processing stopped with the round
}

// The mine is dropped 19 behind the ship, gets a velocity of 10 from the ship's 40, and lives 8
// seconds. The drop takes the mine count from 4 to 3.
TEST(Weapons, MinesAreLimitedAndDrift) {
    Game game = fixtureGame();
    Ship& ship = placeShip(game, 0, openSky, {40, 0});
    ship.angle = 0;
    dropMine(game, 0);
    ASSERT_EQ(game.projectiles.size(), 1u);
    const Projectile mine = game.projectiles[0];
    EXPECT_TRUE(mine.mine);
    EXPECT_EQ(mine.position, openSky - Vec2(19, 0));
    EXPECT_EQ(mine.velocity, Vec2(10, 0));
    EXPECT_EQ(mine.life, 8);
    EXPECT_EQ(ship.mines, 3);
    EXPECT_FLOAT_EQ(ship.mineCooldown, 0.75f);

    // With this mine and 63 parked rounds, seat 0 has 64 projectiles, and the second drop adds
    // nothing and costs no mine.
    inFlight(game, 0, 63);
    dropMine(game, 0);
    EXPECT_EQ(game.projectiles.size(), 64u);
    EXPECT_EQ(ship.mines, 3);
}

// Seventeen mines expire in the same update, but only 16 rings remain. The first ring, at x 100,
// is dropped so that the other 16 fit.
TEST(Weapons, ExpiredMinesLeaveBlastRingsAndTheOldestGivesWay) {
    Game game = fixtureGame();
    for (int k = 0; k < 17; ++k)
        game.projectiles.push_back(roundAt({100.0f + 50 * k, 300}, 0, true, 0.001f));
    updateProjectiles(game, tickLength);
    EXPECT_TRUE(game.projectiles.empty());
    ASSERT_EQ(game.mineBlasts.size(), 16u);
    EXPECT_EQ(game.mineBlasts.front().position, Vec2(150, 300));
    EXPECT_EQ(game.mineBlasts.back().position, Vec2(900, 300));

    // The rings are still there after 53 more steps and gone two steps later, so their lifetime
    // ends in that window.
    for (int tick = 0; tick < 53; ++tick)
        game.step(tickLength, noInputs());
    EXPECT_EQ(game.mineBlasts.size(), 16u);
    game.step(tickLength, noInputs());
    game.step(tickLength, noInputs());
    EXPECT_TRUE(game.mineBlasts.empty());
}

// A round at x 2 moving left at 510 crosses the left edge within one tick and must be removed.
TEST(Weapons, ProjectilesLeavingTheWorldAreGone) {
    Game game = fixtureGame();
    Projectile p = roundAt({2, 5}, 0);
    p.velocity = {-510, 0};
    game.projectiles.push_back(p);
    updateProjectiles(game, tickLength);
    EXPECT_TRUE(game.projectiles.empty());
}

}  // namespace
}  // namespace vs3
