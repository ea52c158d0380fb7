/*
 * Checks the decisions Game::cpuInput makes for a seat and the memory it leaves in that seat's
 * Ship. Each test stages a fixture, sets ship fields and seatProfiles directly, calls cpuInput or
 * steps the game with its output, and reads back fields such as goal, waypoint, lastTarget and the
 * pilot's timers. Several tests replay the game's RNG on a copy, so the number and order of random
 * draws per decision is part of what is checked. The last test covers preserveCpuIntent, which
 * carries that memory from a snapshot ship into the current one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/arena_fixture.hpp"
#include "game/game.hpp"
#include "game/random.hpp"

namespace vs3 {
namespace {

constexpr float pi = 3.14159265f;

// Seat 1 of an empty duel box, high above the bays, facing seat 0 400 pixels to its right.
Game faceOff() {
    Game game = fixtureGame();
    placeShip(game, 1, {1000, 600}).angle = 0;
    placeShip(game, 0, {1400, 600});
    return game;
}

// A free-for-all box with every seat but `seat` out of the round.
Game aloneInBattle(int seat, Vec2 at) {
    Game game = fixtureGame({}, BattleRules::FreeForAll);
    // Only `seat` stays alive; the other seats stay in the game but out of the round.
    for (int other = 0; other < 8; ++other)
        game.ships[other].alive = other == seat;
    placeShip(game, seat, at);
    return game;
}

// Lets a battle pilot decide again right now.
InputState thinkAgain(Game& game, int seat) {
    // Battle pilots reuse lastCpuInput while thinkTime is above zero, so zeroing it forces a fresh
    // decision on this call.
    game.ships[seat].thinkTime = 0;
    return game.cpuInput(seat);
}

// The live copy must produce some input. That shows each neutral result below comes from its own
// setup and not from the scene.
TEST(CpuPilot, NeutralWhenThereIsNothingToDecide) {
    Game base = faceOff();
    {
        Game live = base;
        ASSERT_NE(live.cpuInput(1), InputState{});  // the same scene, alive, does something
    }
    struct Case {
        const char* what;
        std::function<void(Game&)> setup;
        int seat;
    };
    const Case cases[] = {
        {"dead pilot", [](Game& g) { g.ships[1].alive = false; }, 1},
        {"round over", [](Game& g) { g.phase = RoundOver; }, 1},
        {"match over", [](Game& g) { g.phase = MatchOver; }, 1},
        {"seat outside the duel", [](Game&) {}, 2},
        {"negative seat", [](Game&) {}, -1},
        {"seat past the last", [](Game&) {}, 8},
    };
    // Every case must return an empty InputState and leave the whole Game, the RNG included, equal
    // to its copy. This covers seats 2, −1 and 8 as well as dead pilots and finished rounds.
    for (const Case& c : cases) {
        Game game = base;
        c.setup(game);
        const Game before = game;
        EXPECT_EQ(game.cpuInput(c.seat), InputState{}) << c.what;
        EXPECT_TRUE(game == before) << c.what;
    }
}

// A battle decision sets thinkTime to 0.1. While that timer is running, the call hands back
// lastCpuInput unchanged, even an input a decision never makes.
TEST(CpuPilot, BattlePilotsThinkTenTimesASecondAndDuelPilotsEveryCall) {
    Game battle = fixtureGame({}, BattleRules::FreeForAll);
    placeShip(battle, 3, {2000, 1200});
    placeShip(battle, 4, {2400, 1200});
    battle.cpuInput(3);
    EXPECT_FLOAT_EQ(battle.ships[3].thinkTime, 0.1f);
    const InputState held{.turnLeft = true, .dock = true};
    battle.ships[3].lastCpuInput = held;
    EXPECT_EQ(battle.cpuInput(3), held);
    // With only one tick's worth of thinkTime left, the call decides afresh and overwrites
    // lastCpuInput.
    battle.ships[3].thinkTime = tickLength;
    EXPECT_NE(battle.cpuInput(3), held);  // a decision never docks
    EXPECT_NE(battle.ships[3].lastCpuInput, held);

    // A duel pilot ignores the stored input and decides on every call, leaving thinkTime at 0.
    Game duel = faceOff();
    duel.ships[1].lastCpuInput = held;
    EXPECT_NE(duel.cpuInput(1), held);
    EXPECT_EQ(duel.ships[1].thinkTime, 0);
}

TEST(CpuPilot, PatrolsBaysInTurnWhenNobodyIsInSight) {
    // A targetDistance of 0 means no target is in sight. Here the patrol runs through bays 3, 6
    // and 1: three bays at a time, modulo 8.
    Game game = aloneInBattle(2, {2000, 1000});
    Ship& me = game.ships[2];
    game.cpuInput(2);
    EXPECT_EQ(me.patrolPad, 3);
    EXPECT_EQ(me.patrolTime, 90);
    EXPECT_EQ(me.goal, game.spawnPoints[3]);
    EXPECT_EQ(me.targetDistance, 0);

    me.patrolTime = 0;  // ninety seconds without reaching it
    thinkAgain(game, 2);
    EXPECT_EQ(me.patrolPad, 6);
    EXPECT_EQ(me.goal, game.spawnPoints[6]);

    // Coming within 150 above bay 6 counts as arriving, which moves the patrol on and restarts the
    // 90-second clock.
    me.position = game.spawnPoints[6] - Vec2{0, 150};  // arrived
    thinkAgain(game, 2);
    EXPECT_EQ(me.patrolPad, 1);
    EXPECT_EQ(me.patrolTime, 90);

    me.sinceTargetSeen = 2.5f;  // a lost enemy is looked for where it was last seen
    me.lastTargetPosition = {1234, 900};
    // The goal becomes the last sighting, while patrolPad stays at 1 for when the search ends.
    thinkAgain(game, 2);
    EXPECT_EQ(me.goal, (Vec2{1234, 900}));
    EXPECT_EQ(me.patrolPad, 1);

    // In a duel the pilot heads for the other bay and stays with it.
    Game duel = fixtureGame();
    // In the duel the pilot starts 120 above bay 0. Even after patrolTime runs out, it keeps bay 0
    // as both patrolPad and goal.
    duel.ships[0].alive = false;
    Ship& pilot = placeShip(duel, 1, duel.spawnPoints[0] - Vec2{0, 120});
    duel.cpuInput(1);
    EXPECT_EQ(pilot.patrolPad, 0);
    pilot.patrolTime = 0;
    duel.cpuInput(1);
    EXPECT_EQ(pilot.patrolPad, 0);
    EXPECT_EQ(pilot.goal, duel.spawnPoints[0]);
}

TEST(CpuPilot, ChoosesTargetsByProfile) {
    struct Enemy {
        int seat;
        float x;
        int health;
    };
    // The cases use profiles 0, 1, 2 and 6. Profile 0 takes the nearest enemy whatever its health.
    // Profile 1 takes the wounded seat 2 at 600 over a full-health seat 3 at 300, and joins seats
    // 3 and 4, bunched 40 apart. Profile 2 keeps its lastTarget; profile 6 drops it for the nearer
    // enemy. Profile 6 passes over the nearest enemy, seat 3 at 450, while seat 4 is beside it at
    // full health, but takes it once it is down to 2.
    struct Case {
        const char* what;
        int profile;
        std::vector<Enemy> enemies;
        int lastTarget;
        int expected;
    };
    // The pilot sits at x = 2000; enemies line up on the same height.
    const Case cases[] = {
        {"plain pilot takes the nearest", 0, {{2, 2500, 1}, {3, 1700, 5}}, -1, 3},
        {"ruthless pilot takes the wounded", 1, {{2, 2600, 2}, {3, 1700, 5}}, -1, 2},
        {"sticky pilot keeps its target", 2, {{2, 2700, 5}, {3, 1600, 5}}, 2, 2},
        {"switching pilot drops it", 6, {{2, 2700, 5}, {3, 1600, 5}}, 2, 3},
        {"plain pilot ignores a pack", 0, {{2, 2500, 5}, {3, 1440, 5}, {4, 1400, 5}}, -1, 2},
        {"pack hunter joins the pack", 1, {{2, 2500, 5}, {3, 1440, 5}, {4, 1400, 5}}, -1, 3},
        {"cautious pilot avoids a healthy pack",
         6,
         {{2, 1500, 5}, {3, 2450, 5}, {4, 2480, 5}},
         -1,
         2},
        {"cautious pilot joins on a wounded one",
         6,
         {{2, 1500, 5}, {3, 2450, 2}, {4, 2480, 5}},
         -1,
         3},
    };
    for (const Case& c : cases) {
        Game game = aloneInBattle(1, {2000, 1000});
        game.seatProfiles[1] = c.profile;
        game.ships[1].lastTarget = c.lastTarget;
        for (const Enemy& e : c.enemies) {
            Ship& ship = placeShip(game, e.seat, {e.x, 1000});
            ship.alive = true;
            ship.health = e.health;
        }
        game.cpuInput(1);
        EXPECT_EQ(game.ships[1].lastTarget, c.expected) << c.what;
        // A chosen target is stored with its current position, and sinceTargetSeen is reset to 0.
        EXPECT_EQ(game.ships[1].lastTargetPosition, game.ships[c.expected].position) << c.what;
        EXPECT_EQ(game.ships[1].sinceTargetSeen, 0) << c.what;
    }
}

TEST(CpuPilot, SeesOnlyWhatIsInRangeAndInView) {
    struct Case {
        const char* what;
        std::vector<Wall> walls;
        Vec2 me;
        float angle;
        Vec2 enemy;
        bool target;
        bool fire;
    };
    // Angle 0 faces +x. The "beyond 1600" enemy is √(1650² + 400²) ≈ 1698 away, and angle 0.24
    // points roughly at it, so range alone hides it. An enemy 750 away or behind the nose is still
    // targeted, but not fired at. targetDistance must be the exact distance, or 0 with no target.
    const Case cases[] = {
        {"clear line, nose on target", {}, {1000, 600}, 0, {1400, 600}, true, true},
        {"wall between", {{1180, 300, 40, 600}}, {1000, 600}, 0, {1400, 600}, false, false},
        {"beyond 1600", {}, {300, 300}, 0.24f, {1950, 700}, false, false},
        {"target behind", {}, {1000, 600}, pi, {1400, 600}, true, false},
        {"too far to shoot", {}, {600, 600}, 0, {1350, 600}, true, false},
    };
    for (const Case& c : cases) {
        Game game = fixtureGame(c.walls);
        placeShip(game, 0, c.me).angle = c.angle;
        placeShip(game, 1, c.enemy);
        const InputState input = game.cpuInput(0);
        EXPECT_EQ(game.ships[0].lastTarget, c.target ? 1 : -1) << c.what;
        EXPECT_EQ(game.ships[0].targetDistance, c.target ? length(c.enemy - c.me) : 0) << c.what;
        EXPECT_EQ(input.fire, c.fire) << c.what;
        EXPECT_FALSE(input.dock) << c.what;
    }
}

TEST(CpuPilot, LaysMinesOnlyWithAnEnemyOnItsTail) {
    Game chased = fixtureGame();
    placeShip(chased, 0, {1000, 600}).angle = 0;
    placeShip(chased, 1, {900, 600});
    // The pilot faces +x with an enemy 100 behind it, so it lays a mine. With mines at 0 it does
    // not.
    EXPECT_TRUE(chased.cpuInput(0).mine);
    chased.ships[0].mines = 0;
    EXPECT_FALSE(chased.cpuInput(0).mine);

    // Alone, 100 above the bay it patrols, nose away from it.
    Game patrolling = fixtureGame();
    patrolling.ships[1].alive = false;
    // Angle −π/2 points the nose away from the bay below. The test checks that a goal behind the
    // pilot does not make it lay a mine.
    placeShip(patrolling, 0, patrolling.spawnPoints[1] - Vec2{0, 100}).angle = -pi / 2;
    const InputState input = patrolling.cpuInput(0);
    EXPECT_EQ(patrolling.ships[0].goal, patrolling.spawnPoints[1]);
    EXPECT_FALSE(input.mine);
}

// A wounded pilot that needs service sits 40 above its own bay with an enemy 300 to the left. It
// takes off first and guards the bay before going back for service.
TEST(CpuPilot, TakesOffFromABayAndGuardsItBeforeGoingBackForService) {
    Game game = fixtureGame();
    const Vec2 bay = game.spawnPoints[1];
    Ship& me = placeShip(game, 1, bay - Vec2{0, 40});
    me.angle = noseUp;
    me.health = 2;
    me.needsService = true;
    placeShip(game, 0, bay - Vec2{300, 40});

    // The guard lasts 3 seconds and aims at a point 160 above the bay. The waypoint is straight
    // up, more than 40 above the ship, and the only input is thrust.
    const InputState input = game.cpuInput(1);
    EXPECT_EQ(me.padGuardTime, 3);
    EXPECT_EQ(me.goal, (bay - Vec2{0, 160}));
    EXPECT_TRUE(me.pathFound);
    EXPECT_EQ(me.waypoint.x, bay.x);
    EXPECT_LT(me.waypoint.y, me.position.y - 40);
    EXPECT_TRUE(input.thrust);
    EXPECT_FALSE(input.turnLeft || input.turnRight || input.fire || input.mine);

    // The enemy vanishes; the guard holds until its three seconds are up.
    game.ships[0].alive = false;
    std::array<InputState, 8> inputs{};
    int ticks = 0;
    // The loop is capped at 600 ticks. The goal must stay off the bay until padGuardTime reaches
    // 0, which takes about 360 ticks.
    while (me.padGuardTime > 0 && ticks < 600) {
        inputs[1] = game.cpuInput(1);
        EXPECT_NE(me.goal, bay) << ticks;
        game.step(tickLength, inputs);
        ++ticks;
    }
    EXPECT_NEAR(ticks, 360, 2);
    game.cpuInput(1);
    EXPECT_EQ(me.goal, bay);
}

TEST(CpuPilot, DodgesAnIncomingRound) {
    const auto scene = [] {
        Game game = fixtureGame();
        placeShip(game, 1, {1280, 600}).angle = noseUp;
        placeShip(game, 0, {300, 300});
        Projectile shot = roundAt({1030, 600}, 0);
        shot.velocity = {510, 0};
        game.projectiles.push_back(shot);
        return game;
    };

    Game dodging = scene();
    dodging.cpuInput(1);
    const Ship& me = dodging.ships[1];
    // The round is 250 to the left and flying at 510 toward the pilot. dodgeTime is 0.2 + 0.255 =
    // 0.455, and the dodge velocity runs sideways across the round's path.
    EXPECT_FLOAT_EQ(me.dodgeTime, 0.2f + 0.003f * 85);
    EXPECT_GT(std::fabs(me.dodgeVelocity.y), 100);  // across the round's path
    for (int tick = 0; tick < 120; ++tick)
        dodging.step(tickLength, seatInput(1, dodging.cpuInput(1)));
    EXPECT_EQ(me.health, 5);

    // Without the dodge the same round costs a point, so the dodging pilot's full health really
    // comes from moving.
    Game sitting = scene();
    for (int tick = 0; tick < 120; ++tick)
        sitting.step(tickLength, noInputs());
    EXPECT_EQ(sitting.ships[1].health, 4);
}

TEST(CpuPilot, RecognisesWhichProjectilesAreThreats) {
    struct Case {
        const char* what;
        int owner;
        bool mine;
        float life;
        Vec2 offset;    // from the pilot
        Vec2 velocity;  // of the projectile
        Vec2 shipVelocity;
        bool threat;
    };
    // With a straight approach at 510 from 250 away, the round arrives in about 0.49 s. The cases
    // that must not count are a round 150 off its line, one flying away, one 700 away and one with
    // 0.3 s of life left. The pilot's own rounds never count. For mines, the ship moves at 200
    // toward one 100 ahead. Its own mine is ignored at life 7.5 but counts at 5, while an enemy
    // mine counts even at 7.5.
    const Case cases[] = {
        {"enemy round on course", 0, false, 2, {-250, 0}, {510, 0}, {}, true},
        {"enemy round passing wide", 0, false, 2, {-250, 150}, {510, 0}, {}, false},
        {"enemy round flying away", 0, false, 2, {-250, 0}, {-510, 0}, {}, false},
        {"enemy round beyond foresight", 0, false, 2, {-700, 0}, {510, 0}, {}, false},
        {"round about to expire", 0, false, 0.3f, {-250, 0}, {510, 0}, {}, false},
        {"own round", 1, false, 2, {-250, 0}, {510, 0}, {}, false},
        {"own fresh mine ahead", 1, true, 7.5f, {100, 0}, {}, {200, 0}, false},
        {"own armed mine ahead", 1, true, 5, {100, 0}, {}, {200, 0}, true},
        {"enemy mine ahead", 0, true, 7.5f, {100, 0}, {}, {200, 0}, true},
    };
    for (const Case& c : cases) {
        Game game = fixtureGame();
        placeShip(game, 1, {1280, 600}, c.shipVelocity).angle = noseUp;
        placeShip(game, 0, {300, 300});
        Projectile shot = roundAt(Vec2{1280, 600} + c.offset, c.owner, c.mine, c.life);
        shot.velocity = c.velocity;
        game.projectiles.push_back(shot);
        game.cpuInput(1);
        EXPECT_EQ(game.ships[1].dodgeTime > 0, c.threat) << c.what;
    }
}

TEST(CpuPilot, GoesHomeWhenLowOnFuelOrAmmunition) {
    struct Case {
        int profile;
        float fuel;
        int ammo;
        bool service;
    };
    // About 37 cells from the nearest bay: a duel pilot wants about 37 * 40 * 0.05 + 12 = 86 fuel.
    const Case cases[] = {
        {0, 150, 31, false}, {0, 60, 31, true}, {0, 150, 3, false}, {0, 150, 2, true},
        {5, 150, 4, false},  {5, 150, 3, true}, {4, 150, 1, false}, {4, 150, 0, true},
    };
    // Profile 0 turns home at fuel 60 but not 150, and at ammo 2 but not 3. Profile 5 turns home
    // at ammo 3, and profile 4 only once ammo is 0.
    for (const Case& c : cases) {
        Game game = fixtureGame();
        game.ships[1].alive = false;
        game.seatProfiles[0] = c.profile;
        Ship& me = placeShip(game, 0, {1200, 600});
        me.fuel = c.fuel;
        me.ammo = c.ammo;
        game.cpuInput(0);
        EXPECT_EQ(me.needsService, c.service) << c.profile << " " << c.fuel << " " << c.ammo;
        if (c.service) {
            // Homeward at an easy pace, toward the nearest bay.
            const Vec2 home = game.spawnPoints[0];
            // When service is needed, the first waypoint must be nearer bay 0 than the ship is.
            EXPECT_LT(length(me.waypoint - home), length(me.position - home));
        }
    }
}

TEST(CpuPilot, WeakerPilotsRetreatUnlessTheyAreBrave) {
    struct Case {
        int profile;
        int health;
        int enemyHealth;
        bool retreat;
    };
    // Profile 1 retreats at 3 health against a 5-health enemy, but not against an equal enemy or
    // at 4 health. Profile 3 retreats at 2 health. Profiles 0 and 4 hold even at 1. Profile 7
    // holds at 2 against a full enemy but retreats at 1 against an enemy with 2.
    const Case cases[] = {
        {1, 3, 5, true},  {1, 3, 3, false}, {1, 4, 5, false}, {3, 2, 5, true},
        {4, 1, 5, false}, {0, 1, 5, false}, {7, 2, 5, false}, {7, 1, 2, true},
    };
    for (const Case& c : cases) {
        Game game = faceOff();
        game.seatProfiles[1] = c.profile;
        game.ships[1].health = c.health;
        game.ships[0].health = c.enemyHealth;
        game.cpuInput(1);
        EXPECT_EQ(game.ships[1].retreating, c.retreat) << c.profile << " " << c.health;
        if (c.retreat) {
            EXPECT_EQ(game.ships[1].goal,
                      game.spawnPoints[game.nearestService(game.ships[1].position)]);
        }
    }
}

TEST(CpuPilot, GoalFollowsTheStrafePatternAndTheProfile) {
    struct Case {
        const char* what;
        int profile;
        int strafeMode;
        Vec2 me;
        Vec2 target;
        Vec2 targetVelocity;
        int targetHealth;
        Vec2 goal;
    };
    // Strafe side +1: the sideways offsets point down when the target is to the right.
    const Vec2 me{1000, 600};
    // The target is 400 right of the pilot. Mode 0 aims 110 below the target, mode 1 aims 100
    // short and 230 below, and mode 2 aims 180 past and 70 below. A target moving at 100 is led by
    // 45. At 600 apart the goal is the lead point alone. The goal (2515, 600) from the lead point
    // is not clamped, but mode 2's 2400 + 180 = 2580 is pulled in to 2480.
    const Case cases[] = {
        {"plain, mode 0", 0, 0, me, {1400, 600}, {}, 5, {1400, 710}},
        {"plain, mode 1", 0, 1, me, {1400, 600}, {}, 5, {1300, 830}},
        {"plain, mode 2", 0, 2, me, {1400, 600}, {}, 5, {1580, 670}},
        {"plain, leading a mover", 0, 0, me, {1400, 600}, {100, 0}, 5, {1445, 710}},
        {"plain, far: just the lead point", 0, 0, me, {1600, 600}, {100, 0}, 5, {1645, 600}},
        {"far lead point is not clamped", 0, 0, {1800, 600}, {2470, 600}, {100, 0}, 5, {2515, 600}},
        {"standoff and slide", 2, 0, me, {1400, 600}, {}, 5, {1220, 679.5f}},
        {"orbiting at standoff range", 2, 0, me, {1200, 600}, {}, 5, {1000, 660}},
        {"cutting off", 1, 1, me, {1400, 600}, {0, -50}, 5, {1140, 964.5f}},
        {"closing on the wounded", 7, 0, me, {1400, 600}, {100, 0}, 2, {1330.5f, 727.5f}},
        {"clamped at the border", 0, 2, {2000, 600}, {2400, 600}, {}, 5, {2480, 670}},
    };
    for (const Case& c : cases) {
        Game game = fixtureGame();
        game.seatProfiles[0] = c.profile;
        Ship& pilot = placeShip(game, 0, c.me);
        pilot.strafeTime = 10;
        pilot.strafeMode = c.strafeMode;
        pilot.strafeSide = 1;
        Ship& enemy = placeShip(game, 1, c.target, c.targetVelocity);
        enemy.health = c.targetHealth;
        game.cpuInput(0);
        EXPECT_NEAR(pilot.goal.x, c.goal.x, 0.01f) << c.what;
        EXPECT_NEAR(pilot.goal.y, c.goal.y, 0.01f) << c.what;
    }

    // Over the acid the goal stays well above the surface.
    Game basin = fixtureGame();
    // Over the acid, mode 1 would put the goal at y 1130, but it is held at 1055.
    basin.arena = ArenaId::LikvidiusBasin;
    Ship& pilot = placeShip(basin, 0, {1000, 900});
    pilot.strafeTime = 10;
    pilot.strafeMode = 1;
    pilot.strafeSide = 1;
    placeShip(basin, 1, {1400, 900});
    basin.cpuInput(0);
    EXPECT_EQ(pilot.goal, (Vec2{1300, 1055}));
}

TEST(CpuPilot, DrawsStrafeAndAimDelaysInAFixedOrder) {
    // Plain pilot: strafe mode, side, cruise speed, strafe time, then the aim delay.
    Game plain = faceOff();
    // After the swap, seat 0 is the pilot at x 1000, facing seat 1 400 to its right.
    std::swap(plain.ships[0], plain.ships[1]);
    plain.ships[0].angle = 0;
    RandomEngine draws = plain.rng;
    // The draws are replayed on a copy of game.rng in the pilot's order. game.rng must end equal
    // to the copy, so adding, removing or reordering a draw breaks the test. The mode here comes
    // out as 1 or 2.
    const int mode = static_cast<int>(1 + (draws() & 1u)) % 3;
    const float side = (draws() & 1u) ? 1.0f : -1.0f;
    const float cruise = uniformReal(draws, 105, 140);
    const float strafeTime = 2 + 2 * uniformReal(draws, 0, 1);
    const float delay = uniformReal(draws, 0.25f, 0.5f);
    plain.cpuInput(0);
    const Ship& first = plain.ships[0];
    EXPECT_EQ(first.strafeMode, mode);
    EXPECT_EQ(first.strafeSide, side);
    EXPECT_EQ(first.cruiseSpeed, cruise);
    EXPECT_EQ(first.strafeTime, strafeTime);
    EXPECT_GE(first.aimTime, delay);
    // The aim time may run past the drawn delay by less than 0.05.
    EXPECT_LT(first.aimTime, delay + 0.05f);
    EXPECT_TRUE(plain.rng == draws);

    // Profile 1: the same draws, its own speed, period and mode, then its aiming habit.
    Game profiled = faceOff();
    // For profile 1 the mode draw is taken but discarded, since the mode is always 1 for this
    // profile.
    draws = profiled.rng;
    draws();
    const float side1 = (draws() & 1u) ? 1.0f : -1.0f;
    uniformReal(draws, 105, 140);
    // The drawn strafe period is scaled by 1.4 − 0.54 = 0.86. The aim bias lies within ±(25 ×
    // 0.0015 + 0.012) = ±0.0495.
    const float period = (2 + 2 * uniformReal(draws, 0, 1)) * (1.4f - 0.009f * 60);
    const float bias = uniformReal(draws, -1, 1) * ((100 - 75) * 0.0015f + 0.012f);
    const float delay1 = uniformReal(draws, 0.25f, 0.5f);
    profiled.cpuInput(1);
    const Ship& second = profiled.ships[1];
    EXPECT_EQ(second.strafeMode, 1);
    EXPECT_EQ(second.strafeSide, side1);
    // 200 + 48.75 + 17 = 265.75 replaces the drawn cruise speed.
    EXPECT_FLOAT_EQ(second.cruiseSpeed, 200 + 0.65f * 75 + 0.2f * 85);
    EXPECT_FLOAT_EQ(second.strafeTime, period);
    EXPECT_EQ(second.aimBias, bias);
    EXPECT_GE(second.aimTime, delay1);
    EXPECT_TRUE(profiled.rng == draws);
}

TEST(CpuPilot, StartsHoldsAndDropsAimsByTheRules) {
    struct Case {
        const char* what;
        bool battle;
        Vec2 at;
        Vec2 velocity;
        float aimTime;
        float aimCooldown;
        int ammo;
        float expectedAim;  // -1: a fresh aim is expected
        float expectedCooldown;
    };
    const Vec2 open{2000, 1000};
    // An aim that is dropped leaves a cooldown of 0.45 in the duel and 0.25 in battle. In the
    // duel, an aim does not start at a fall speed of 90; an aim already running is held at 100 and
    // dropped at 130. In battle, an aim is held at 150 and dropped at 170. Sitting on a bay drops
    // the aim, and no aim starts just above the floor. A new aim lasts 0.25 to 0.55.
    const Case cases[] = {
        {"new aim", false, open, {}, 0, 0, 31, -1, 0},
        {"still cooling down", false, open, {}, 0, 0.2f, 31, 0, 0.2f},
        {"no rounds left", false, open, {}, 0, 0, 0, 0, 0},
        {"falling too fast to start", false, open, {0, 90}, 0, 0, 31, 0, 0},
        {"held while falling slowly", false, open, {0, 100}, 0.5f, 0, 31, 0.5f, 0},
        {"dropped when falling fast", false, open, {0, 130}, 0.5f, 0, 31, 0, 0.45f},
        {"battle: held at 150", true, open, {0, 150}, 0.5f, 0, 31, 0.5f, 0},
        {"battle: dropped at 170", true, open, {0, 170}, 0.5f, 0, 31, 0, 0.25f},
        {"dropped on a bay", false, {300, 1160}, {}, 0.5f, 0, 31, 0, 0.45f},
        {"none just above the floor", false, {1000, 1340}, {0, 80}, 0, 0, 31, 0, 0},
    };
    for (const Case& c : cases) {
        Game game = fixtureGame({}, c.battle ? BattleRules::FreeForAll : BattleRules::Duel);
        Ship& me = placeShip(game, 0, c.at, c.velocity);
        me.angle = 0;
        me.aimTime = c.aimTime;
        me.aimCooldown = c.aimCooldown;
        me.ammo = c.ammo;
        placeShip(game, 1, c.at + Vec2{400, 0}, c.velocity);
        game.cpuInput(0);
        if (c.expectedAim < 0) {
            EXPECT_GE(me.aimTime, 0.25f) << c.what;
            EXPECT_LT(me.aimTime, 0.55f) << c.what;
        } else {
            EXPECT_EQ(me.aimTime, c.expectedAim) << c.what;
        }
        EXPECT_EQ(me.aimCooldown, c.expectedCooldown) << c.what;
    }
}

TEST(CpuPilot, AimsAheadOfGravityAndHitsAHoveringTarget) {
    Game game = fixtureGame();
    placeShip(game, 0, {900, 700}).angle = 0;
    Ship& target = placeShip(game, 1, {1400, 520});
    for (int tick = 0; tick < 6 * 120 && game.ships[0].hits == 0; ++tick) {
        // The target is pinned each tick 500 to the right and 180 up, at full health. Only the
        // shooter's aim decides whether it hits, within 6 × 120 ticks.
        target.position = {1400, 520};
        target.velocity = {};
        target.health = 5;
        game.step(tickLength, seatInput(0, game.cpuInput(0)));
    }
    EXPECT_GT(game.ships[0].hits, 0);
}

TEST(CpuPilot, SnapshotsKeepTheCpuMemory) {
    Game game = faceOff();
    Ship before = game.ships[1];
    before.strafeMode = 2;
    before.strafeSide = -1;
    before.cruiseSpeed = 250;
    before.lastTarget = 0;
    before.patrolPad = 4;
    before.lastTargetPosition = {5, 6};
    before.lastCpuInput = {.thrust = true};
    before.aimBias = 0.03f;
    before.dodgeVelocity = {7, 8};
    before.sinceTargetSeen = 1;
    before.patrolTime = 0.02f;
    before.padGuardTime = 2;
    before.strafeTime = 1;
    before.aimTime = 0.03f;
    before.dodgeTime = 0.5f;
    before.goal = {1, 1};

    Ship& now = game.ships[1];
    now.goal = {9, 9};
    // Memory fields are copied from the snapshot, and the timers move on by the 0.05 gap.
    // sinceTargetSeen goes from 1 to 1.05, the guard, strafe and dodge timers drop by 0.05, and
    // patrolTime stops at 0 rather than going below.
    game.preserveCpuIntent(1, before, 0.05f);
    EXPECT_EQ(now.strafeMode, 2);
    EXPECT_EQ(now.strafeSide, -1);
    EXPECT_EQ(now.cruiseSpeed, 250);
    EXPECT_EQ(now.lastTarget, 0);
    EXPECT_EQ(now.patrolPad, 4);
    EXPECT_EQ(now.lastTargetPosition, (Vec2{5, 6}));
    EXPECT_EQ(now.lastCpuInput, (InputState{.thrust = true}));
    EXPECT_EQ(now.aimBias, 0.03f);
    EXPECT_EQ(now.dodgeVelocity, (Vec2{7, 8}));
    EXPECT_FLOAT_EQ(now.sinceTargetSeen, 1.05f);
    EXPECT_EQ(now.patrolTime, 0);
    EXPECT_FLOAT_EQ(now.padGuardTime, 1.95f);
    EXPECT_FLOAT_EQ(now.strafeTime, 0.95f);
    EXPECT_FLOAT_EQ(now.dodgeTime, 0.45f);
    EXPECT_EQ(now.aimTime, 0);
    EXPECT_EQ(now.aimCooldown, 0.45f);  // the aim ran out on the way
    EXPECT_EQ(now.goal, (Vec2{9, 9}));  // the snapshot's plan stays

    // Long gaps count as a tenth of a second at most.
    game.preserveCpuIntent(1, before, 5);
    // The snapshot's padGuardTime of 2 loses only 0.1 for a gap of 5.
    EXPECT_FLOAT_EQ(now.padGuardTime, 1.9f);

    // A ship that died or respawned in between starts afresh.
    const Ship fresh = game.ships[1];
    // Each of these calls must change nothing: one snapshot has different lives, one is dead, seat
    // 0's current ship is dead, and seat 5 is outside the duel.
    Ship older = before;
    older.lives = fresh.lives + 1;
    game.preserveCpuIntent(1, older, 0.05f);
    older = before;
    older.alive = false;
    game.preserveCpuIntent(1, older, 0.05f);
    game.ships[0].alive = false;
    game.preserveCpuIntent(0, before, 0.05f);
    game.preserveCpuIntent(5, before, 0.05f);
    EXPECT_EQ(game.ships[1], fresh);
    EXPECT_EQ(game.ships[0].strafeMode, 0);
}

}  // namespace
}  // namespace vs3
