/*
 * Checks a single ship's flight in the fixture arena. The tests cover tick clamping, gravity,
 * thrust and burn per loadout, speed caps, turning, running dry, touchdowns, wall bounces, acid
 * and leaving the world. Tests either step the whole game or call updateShip, which applies one
 * ship's controls and movement without the rest of a tick. Gravity is 72 units per second squared
 * downward throughout.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/arena_fixture.hpp"
#include "game/game.hpp"

namespace vs3 {
namespace {

const Vec2 openSky{1280, 600};

TEST(Flight, TickLengthIsClamped) {
    struct Case {
        float dt;
        float used;
    };
    for (const Case c :
         {Case{0.2f, 0.05f}, Case{-1.0f, 0.0f}, Case{0.01f, 0.01f}, Case{0.05f, 0.05f}}) {
        Game game = fixtureGame();
        placeShip(game, 0, openSky);
        game.step(c.dt, noInputs());
        EXPECT_FLOAT_EQ(game.phaseTime, c.used) << c.dt;
        EXPECT_FLOAT_EQ(game.ships[0].velocity.y, 72 * c.used) << c.dt;
        EXPECT_FLOAT_EQ(game.ships[0].position.y, openSky.y + 72 * c.used * c.used) << c.dt;
    }
}

TEST(Flight, ThrustReverseAndBurnFollowTheLoadout) {
    struct Case {
        int32_t loadout;
        bool thrust;
        bool reverse;
        float push;  // acceleration along the nose
        float burn;  // fuel per second
    };
    // Balanced thrust is 282. Interceptor scales it by 1.2 to 338.4 and Minelayer by 0.9 to 253.8.
    // Reverse alone pushes back at 0.3 of it (84.6) and burns 2.7 per second. Both together give
    // 282 − 84.6 = 197.4 and burn 9 + 2.7 = 11.7.
    const Case cases[] = {
        {Balanced, true, false, 282, 9},       {Interceptor, true, false, 338.4f, 9},
        {Minelayer, true, false, 253.8f, 9},   {Balanced, false, true, -84.6f, 2.7f},
        {Balanced, true, true, 197.4f, 11.7f}, {Minelayer, false, false, 0, 0},
    };
    const float dt = 0.05f;
    for (const Case& c : cases) {
        Game game = fixtureGame();
        Ship& ship = placeShip(game, 0, openSky);
        // Angle 0 points the nose along +x, so thrust shows only in velocity.x and gravity only in
        // velocity.y.
        ship.angle = 0;
        ship.loadout = c.loadout;
        ship.fuel = 100;
        InputState input;
        input.thrust = c.thrust;
        input.reverse = c.reverse;
        game.updateShip(0, dt, input);
        EXPECT_NEAR(ship.velocity.x, c.push * dt, 1e-4) << c.loadout << c.thrust << c.reverse;
        EXPECT_NEAR(ship.velocity.y, 72 * dt, 1e-4);
        EXPECT_NEAR(ship.fuel, 100 - c.burn * dt, 1e-4);
        EXPECT_EQ(ship.thrusting, c.thrust);
        EXPECT_EQ(ship.reversing, c.reverse);
    }
}

TEST(Flight, RaceThrustFallsWithTheFuelLoad) {
    // In a speed race, thrust falls as the fuel load rises. 100 fuel gives the usual 282, and 50
    // fuel gives 376, which is 282 × 4/3.
    for (const auto& [fuel, push] : {std::pair{100.0f, 282.0f}, std::pair{50.0f, 376.0f}}) {
        Game game = fixtureGame();
        game.mode = MatchMode::SpeedRace;
        Ship& ship = placeShip(game, 0, openSky);
        ship.angle = 0;
        ship.fuel = fuel;
        game.updateShip(0, 0.05f, {.thrust = true});
        EXPECT_NEAR(ship.velocity.x, push * 0.05f, 1e-3) << fuel;
    }
}

TEST(Flight, SpeedIsLimited) {
    for (const auto& [mode, limit] :
         {std::pair{MatchMode::HumanVsHuman, 430.0f}, std::pair{MatchMode::SpeedRace, 600.0f}}) {
        Game game = fixtureGame();
        game.mode = mode;
        // A start speed of 1000 is cut in one call, to 430 in a duel and 600 in a speed race.
        Ship& ship = placeShip(game, 0, openSky, {1000, 0});
        game.updateShip(0, tickLength, {});
        EXPECT_NEAR(length(ship.velocity), limit, 1e-3);
    }
}

TEST(Flight, TurningWorksAlsoWhileDocked) {
    Game game = fixtureGame();
    Ship& ship = game.ships[0];
    ship.docked = true;
    game.updateShip(0, 0.05f, {.turnRight = true});
    EXPECT_NEAR(ship.angle, noseUp + 2.9f * 0.05f, 1e-5);
    // Both turn buttons together cancel out. The turn rate is 2.9 per second, and a docked ship
    // turns without leaving its spawn point.
    game.updateShip(0, 0.05f, {.turnLeft = true, .turnRight = true});
    EXPECT_NEAR(ship.angle, noseUp + 2.9f * 0.05f, 1e-5);
    game.updateShip(0, 0.05f, {.turnLeft = true});
    EXPECT_NEAR(ship.angle, noseUp, 1e-5);
    EXPECT_EQ(ship.position, game.spawnPoints[0]);
}

TEST(Flight, EmptyTankCostsOneHealthPointPerThreeSeconds) {
    Game game = fixtureGame();
    Ship& ship = placeShip(game, 0, openSky);
    // 0.05 fuel at 9 per second lasts about 0.0056 s. The rest of the tick already counts toward
    // emergencyTime.
    ship.fuel = 0.05f;
    const InputState thrust{.thrust = true};
    game.updateShip(0, tickLength, thrust);
    EXPECT_EQ(ship.fuel, 0);
    EXPECT_NEAR(ship.emergencyTime, tickLength - 0.05f / 9, 1e-5);
    EXPECT_EQ(ship.health, 5);

    // 360 ticks are three seconds of thrust on an empty tank, which costs one health point and
    // wraps emergencyTime back near 0. placeShip keeps the ship in open sky each tick.
    for (int tick = 0; tick < 360; ++tick) {
        placeShip(game, 0, openSky);
        game.updateShip(0, tickLength, thrust);
    }
    EXPECT_EQ(ship.health, 4);
    EXPECT_TRUE(ship.needsService);
    EXPECT_LT(ship.emergencyTime, 0.1f);

    ship.fuel = 10;
    game.updateShip(0, tickLength, thrust);
    EXPECT_EQ(ship.emergencyTime, 0);
}

TEST(Flight, EmptyTankFinallyKillsTheShipWithoutCredit) {
    Game game = fixtureGame();
    Ship& ship = placeShip(game, 0, openSky);
    ship.fuel = 0;
    ship.health = 1;
    // One tick of about 0.0083 s takes 2.999 past three seconds, costing the last health point.
    ship.emergencyTime = 2.999f;
    game.updateShip(0, tickLength, {.thrust = true});
    EXPECT_FALSE(ship.alive);
    EXPECT_EQ(ship.lives, 4);
    // Unlike leaving the world, running dry credits no kill or duel score, yet the round still
    // goes to the opponent.
    EXPECT_EQ(game.ships[1].kills, 0);
    EXPECT_EQ(game.duelScores[1], 0);
    EXPECT_EQ(game.phase, RoundOver);
    EXPECT_EQ(game.roundWinner, 1);
}

// Bay 0 of the fixture sits at (300, 1200); its platform top is at y = 1215.
TEST(Flight, TouchdownLandsGentlyAndHurtsWhenHard) {
    struct Case {
        float speed;
        float shield;
        bool lands;
        int health;
    };
    for (const Case c : {Case{100, 0, true, 5}, Case{200, 0, false, 4}, Case{200, 1, false, 5}}) {
        Game game = fixtureGame();
        // The centre starts 13.5 above the platform top 1215, half a unit above the landed height
        // 1202, so one tick reaches it.
        Ship& ship = placeShip(game, 0, {300, 1201.5f}, {0, c.speed});
        ship.shieldTime = c.shield;
        game.step(tickLength, noInputs());
        EXPECT_EQ(ship.health, c.health) << c.speed;
        if (c.lands) {
            EXPECT_EQ(ship.velocity.y, 0);
            EXPECT_EQ(ship.position.y, 1215 - 13);
        } else {
            // A hard touchdown bounces at 0.42 of the speed after one tick of gravity (72/120 =
            // 0.6). It costs one health point unless the shield is up.
            EXPECT_NEAR(ship.velocity.y, -0.42f * (c.speed + 0.6f), 0.01f) << c.speed;
        }
    }
}

TEST(Flight, HazardCooldownAbsorbsASecondHardHit) {
    Game game = fixtureGame();
    Ship& ship = game.ships[0];
    auto slam = [&] {
        placeShip(game, 0, {300, 1201.5f}, {0, 200});
        game.step(tickLength, noInputs());
    };
    slam();
    EXPECT_EQ(ship.health, 4);
    // The 0.75 second cooldown makes the second slam harmless. 90 ticks in open sky, 0.75 s, let
    // it run out.
    EXPECT_FLOAT_EQ(ship.hazardCooldown, 0.75f);
    slam();
    EXPECT_EQ(ship.health, 4);
    for (int tick = 0; tick < 90; ++tick) {
        placeShip(game, 0, openSky);
        game.step(tickLength, noInputs());
    }
    slam();
    EXPECT_EQ(ship.health, 3);
}

TEST(Flight, WallsReflectWithRestitution) {
    struct Case {
        float speed;
        int health;
    };
    for (const Case c : {Case{100, 5}, Case{300, 4}}) {
        // The ship is 13.5 left of the wall face at x 1400, so one tick brings it into contact. It
        // bounces back at 0.42 of its speed and is hurt only at 300, not at 100.
        Game game = fixtureGame({{1400, 400, 40, 600}});
        Ship& ship = placeShip(game, 0, {1400 - 13.5f, 700}, {c.speed, 0});
        game.step(tickLength, noInputs());
        EXPECT_NEAR(ship.velocity.x, -0.42f * c.speed, 0.01f);
        EXPECT_LT(ship.position.x, 1400 - 13);
        EXPECT_EQ(ship.health, c.health);
    }
}

TEST(Flight, FastShipDoesNotTunnelThroughAThinWall) {
    Game game = fixtureGame({{1400, 400, 1, 600}});
    // At 430 per second over a 0.05 s tick the ship moves 21.5 units, past the 1 unit wall 20
    // units ahead, yet it must still bounce. The shield keeps damage out of the check.
    Ship& ship = placeShip(game, 0, {1380, 700}, {430, 0});
    ship.shieldTime = 5;
    game.step(0.05f, noInputs());
    EXPECT_LT(ship.position.x, 1400);
    EXPECT_LT(ship.velocity.x, 0);
}

TEST(Flight, AcidBurnsBelowTheSurface) {
    struct Case {
        float y;
        float shield;
        int health;
    };
    for (const Case c : {Case{1100, 0, 5}, Case{1140, 0, 4}, Case{1140, 2, 5}}) {
        Game game = fixtureGame();
        // In this arena, y 1100 is above the acid and 1140 is in it, where one tick costs one
        // health point unless shielded.
        game.arena = ArenaId::LikvidiusBasin;
        Ship& ship = placeShip(game, 0, {1280, c.y});
        ship.shieldTime = c.shield;
        game.step(tickLength, noInputs());
        EXPECT_EQ(ship.health, c.health) << c.y;
    }
}

TEST(Flight, LeavingTheWorldIsADeathCreditedToTheDuelOpponent) {
    Game game = fixtureGame();
    // x −45 is outside the world. In a duel the opponent gets the kill and 100 points, while in a
    // free-for-all nobody is credited.
    placeShip(game, 0, {-45, 600});
    game.step(tickLength, noInputs());
    EXPECT_FALSE(game.ships[0].alive);
    EXPECT_EQ(game.ships[1].kills, 1);
    EXPECT_EQ(game.ships[1].score, 100);
    EXPECT_EQ(game.duelScores[1], 100);

    Game battle = fixtureGame({}, BattleRules::FreeForAll);
    placeShip(battle, 3, {-45, 600});
    battle.step(tickLength, noInputs());
    EXPECT_FALSE(battle.ships[3].alive);
    for (const Ship& ship : battle.ships)
        EXPECT_EQ(ship.kills, 0);
}

}  // namespace
}  // namespace vs3
