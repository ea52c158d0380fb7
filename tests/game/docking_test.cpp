/*
 * Exercises docking at bay 0 of the fixture arena. The tests cover capture by distance and speed,
 * leaving, one ship per bay, loadout switching while docked, gradual service near a bay and the
 * fuel choice at the start of a speed race. Most tests place a ship and drive it with game.step
 * and seatInput. Two call updateDock or serviceShip directly to check one decision without the
 * rest of a tick. A full Balanced load is 182 fuel, 31 ammo and 4 mines.
 */
#include <gtest/gtest.h>

#include "game/arena_fixture.hpp"
#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {
namespace {

const Vec2 bay0{300, 1200};
const InputState dockButton{.dock = true};

TEST(Docking, CaptureNeedsToBeCloseAndSlow) {
    struct Case {
        float distance;
        float speed;
        bool docks;
    };
    // The cases bracket the capture limits. A ship 50 or 54 units away at speed 80 or 89 docks.
    // Speed 95 on the bay itself fails, and so does 56 units away even at speed 10, so the limits
    // lie between 89 and 95 in speed and between 54 and 56 in distance.
    for (const Case c :
         {Case{0, 95, false}, Case{50, 80, true}, Case{54, 89, true}, Case{56, 10, false}}) {
        Game game = fixtureGame();
        Ship& ship = placeShip(game, 0, bay0 + Vec2{c.distance, 0}, {c.speed, 0});
        // Nearly empty stores make the refill to the full load on capture visible.
        ship.fuel = 20;
        ship.ammo = 1;
        ship.mines = 0;
        game.step(tickLength, seatInput(0, dockButton));
        EXPECT_EQ(ship.docked, c.docks) << c.distance << " " << c.speed;
        if (!c.docks) continue;
        EXPECT_EQ(ship.position, bay0);
        EXPECT_EQ(ship.velocity, Vec2{});
        EXPECT_FLOAT_EQ(ship.angle, noseUp);
        EXPECT_FLOAT_EQ(ship.fuel, 182);
        EXPECT_EQ(ship.ammo, 31);
        EXPECT_EQ(ship.mines, 4);
    }
}

TEST(Docking, TurnButtonsSwitchTheLoadoutOncePerPress) {
    Game game = fixtureGame();
    Ship& ship = placeShip(game, 0, bay0);
    game.step(tickLength, seatInput(0, dockButton));
    ASSERT_TRUE(ship.docked);

    struct Press {
        InputState input;
        int32_t loadout;
        float fuel;
        int32_t ammo;
        int32_t mines;
    };
    // Each row is one tick, in order. On each switch, the stores jump to the new loadout's full
    // load: Interceptor has 109.2 fuel, 47 ammo and no mines. A turn held over a second tick
    // changes nothing, and a left turn from Balanced wraps to Minelayer, so the row order matters.
    const Press presses[] = {
        {{.turnRight = true}, Interceptor, 109.2f, 47, 0},
        {{.turnRight = true}, Interceptor, 109.2f, 47, 0},  // held: no repeat
        {{}, Interceptor, 109.2f, 47, 0},
        {{.turnLeft = true}, Balanced, 182, 31, 4},
        {{}, Balanced, 182, 31, 4},
        {{.turnLeft = true}, Minelayer, 182, 16, 8},  // wraps around
    };
    for (const Press& press : presses) {
        game.step(tickLength, seatInput(0, press.input));
        EXPECT_TRUE(ship.docked);
        EXPECT_EQ(ship.loadout, press.loadout);
        EXPECT_FLOAT_EQ(ship.fuel, press.fuel);
        EXPECT_EQ(ship.ammo, press.ammo);
        EXPECT_EQ(ship.mines, press.mines);
    }
}

TEST(Docking, DockedShipStaysPutUntilThrustOrDock) {
    struct Case {
        InputState leave;
        bool flies;
    };
    // Thrust and a fresh dock press free the ship and move it in the same tick, while reverse
    // leaves it docked. The 60 idle ticks release the dock button, so the dock case is a new
    // press.
    for (const Case c :
         {Case{{.thrust = true}, true}, Case{dockButton, true}, Case{{.reverse = true}, false}}) {
        Game game = fixtureGame();
        Ship& ship = placeShip(game, 0, bay0);
        game.step(tickLength, seatInput(0, dockButton));
        for (int tick = 0; tick < 60; ++tick)
            game.step(tickLength, noInputs());
        EXPECT_TRUE(ship.docked);
        EXPECT_EQ(ship.position, bay0);
        game.step(tickLength, seatInput(0, c.leave));
        EXPECT_NE(ship.docked, c.flies);
        EXPECT_EQ(ship.position != bay0, c.flies);
    }
}

TEST(Docking, OccupiedBayRefusesASecondShip) {
    Game game = fixtureGame();
    Ship& first = placeShip(game, 1, bay0);
    first.docked = true;
    Ship& second = placeShip(game, 0, bay0 + Vec2{30, -20});
    // Ship 0 is about 36 units from the bay, since 30 and 20 give sqrt(1300). That is inside the
    // capture range, so the refusal comes only from ship 1 docked there.
    EXPECT_FALSE(updateDock(game, 0, dockButton));
    EXPECT_FALSE(second.docked);

    first.position = bay0 + Vec2{27, 0};  // no longer on the bay
    // prevDock is cleared so the next call counts as a fresh press, not a held button.
    game.ships[0].prevDock = false;
    EXPECT_TRUE(updateDock(game, 0, dockButton));
}

TEST(Docking, ServiceRefuelsResuppliesAndRepairsAfterDamage) {
    Game game = fixtureGame();
    // y 1202 is the landed height, the platform top 1215 minus 13.
    Ship& ship = placeShip(game, 0, {300, 1202});  // resting on the platform
    ship.fuel = 100;
    ship.ammo = 0;
    ship.mines = 0;
    ship.health = 3;
    ship.damageTime = 1.0f;
    // One second of service raises fuel from 100 to 145 and ammo from 0 to 6, while mines go
    // straight to the loadout's 4. Health is repaired only between ticks 230 and 250, with one
    // more point by tick 610.
    for (int tick = 0; tick < 120; ++tick)
        game.step(tickLength, noInputs());
    EXPECT_NEAR(ship.fuel, 145, 0.01f);
    EXPECT_EQ(ship.ammo, 6);
    EXPECT_EQ(ship.mines, 4);  // capped at the loadout
    EXPECT_EQ(ship.health, 3);
    EXPECT_TRUE(ship.needsService);

    for (int tick = 0; tick < 110; ++tick)
        game.step(tickLength, noInputs());
    EXPECT_EQ(ship.health, 3);  // repair waits one second after the last damage
    for (int tick = 0; tick < 20; ++tick)
        game.step(tickLength, noInputs());
    EXPECT_EQ(ship.health, 4);
    for (int tick = 0; tick < 360; ++tick)
        game.step(tickLength, noInputs());
    EXPECT_EQ(ship.health, 5);
    // Fuel and ammo have reached the Balanced load of 182 and 31, and health 5, so needsService
    // clears.
    EXPECT_FLOAT_EQ(ship.fuel, 182);
    EXPECT_EQ(ship.ammo, 31);
    EXPECT_FALSE(ship.needsService);
}

TEST(Docking, ServiceNeedsASlowShipNearABay) {
    struct Case {
        Vec2 position;
        Vec2 velocity;
        bool served;
    };
    // 60 units above the bay is served at speed 100 but not at 110. 66 units above is not served
    // even at rest.
    for (const Case c :
         {Case{bay0 + Vec2{0, -60}, {100, 0}, true}, Case{bay0 + Vec2{0, -60}, {110, 0}, false},
          Case{bay0 + Vec2{0, -66}, {}, false}}) {
        Game game = fixtureGame();
        Ship& ship = placeShip(game, 0, c.position, c.velocity);
        ship.fuel = 50;
        // Starting at 0.1 separates the outcomes: a served ship has a non-zero progress, and an
        // unserved one has it set to 0.
        ship.resupplyProgress = 0.1f;
        serviceShip(game, 0, 0.1f);
        EXPECT_EQ(ship.fuel > 50, c.served);
        EXPECT_EQ(ship.resupplyProgress != 0, c.served);
    }
}

TEST(Docking, RaceFuelIsChosenOnTheStartBayWithinLimits) {
    struct Case {
        int start;
        InputState press;
        int32_t fuel;
    };
    // One turn press moves the fuel chosen in startMatch. A right turn takes 60 to 70 and stops at
    // 182 from 175. A left turn takes 15 to 10, and 5 is raised to 10 with no press.
    for (const Case c : {Case{60, {.turnRight = true}, 70}, Case{175, {.turnRight = true}, 182},
                         Case{15, {.turnLeft = true}, 10}, Case{5, {}, 10}}) {
        Game game = fixtureGame();
        game.startMatch(MatchMode::SpeedRace, c.start);
        game.step(tickLength, seatInput(0, c.press));
        EXPECT_TRUE(game.ships[0].docked);
        EXPECT_EQ(game.raceFuel, c.fuel) << c.start;
        EXPECT_FLOAT_EQ(game.ships[0].fuel, static_cast<float>(c.fuel));
        EXPECT_FLOAT_EQ(game.raceCountdown, 3);
    }
}

}  // namespace
}  // namespace vs3
