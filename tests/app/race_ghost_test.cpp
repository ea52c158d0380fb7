/*
 * Tests the speed-race ghost against replays recorded into a temporary folder: recordClimb plays a
 * scripted climb on a small custom map and saves it, then a RaceGhost is driven through a live
 * run. The usual order is newRun, then follow after every game step, with view read at any time;
 * the ghost is built on another thread, so tests poll follow and view with short sleeps until it
 * shows. Other tests check the three split points of each fixed arena and the cases that must show
 * no ghost: switched off, another fuel, another run's bay, or terrain that changes every match.
 */
#include "app/replays/race_ghost.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "game/replay_recorder.hpp"
#include "temp_folder.hpp"

namespace vs3 {
namespace {

// Start at the bottom, finish straight above: a climb of 850 pixels.
const std::string climb =
    "VS3_MAP 2\n2560 1440\n2\n400 1200\n400 350\n4\n"
    "900 1200 600 100\n1900 1200 500 100\n1000 100 300 40\n2100 100 300 40\n";

// Loads the map text into a fresh Game and starts a speed race. A load failure is only reported,
// and the game is still returned. Fuel 60 matches the recordings; 120 gives a run that needs its
// own best.
Game raceOn(const std::string& map, int fuel = 60) {
    Game game(9);
    std::istringstream in(map);
    EXPECT_TRUE(game.loadCustomArena(in));
    game.startMatch(MatchMode::SpeedRace, fuel);
    return game;
}

// Leaves the bay, then climbs no faster than `climbRate`.
InputState climber(const Game& game, float climbRate) {
    InputState input;
    const Ship& ship = game.ships[0];
    // Thrusts while docked, to leave the bay, and otherwise only while the ship rises slower than
    // climbRate. With a rate of 160, a velocity.y of -100 passes the test and thrusts, while -170
    // fails it and coasts. A lower rate therefore gives a slower run.
    input.thrust = ship.docked || ship.velocity.y > -climbRate;
    return input;
}

// Records a climb into the folder; the race time it took.
float recordClimb(const std::string& folder, float climbRate, int64_t date) {
    Game game = raceOn(climb);
    ReplayRecorder recorder;
    // The recorder is handed the engines, the NewMatch opening and the map text itself, because
    // the arena is custom.
    ReplayEngines before = enginesOf(game);
    recorder.begin(replayStartOf(game, before, ReplayOpening::NewMatch, {}, climb), date);
    // The 3000-tick cap ends the loop even if the race never finishes. The recorder is ticked
    // before step, so it sees each tick's inputs before they are applied.
    for (int t = 0; t < 3000 && game.phase == Playing; ++t) {
        std::array<InputState, 8> inputs{};
        inputs[0] = climber(game, climbRate);
        recorder.tick(game, inputs, 0);
        game.step(tickLength, inputs);
    }
    EXPECT_TRUE(game.raceFinished);
    // An empty path from saveReplay means nothing was written.
    EXPECT_FALSE(saveReplay(folder, recorder.finish(game)).empty());
    return game.raceTime;
}

// Covers the first five ArenaId values. The thresholds must fall strictly from split to split.
// routeProgress gives 0 at the first spawn point and 3 at the second. From progress k, reaching
// checkpoint k gives k+1. Progress is never lowered, and a point outside the world keeps the
// progress passed in.
TEST(RaceRoute, EveryFixedArenaHasThreeSplitPointsOnTheWay) {
    for (int arena = 0; arena < 5; ++arena) {
        Game game(4);
        game.setArena(static_cast<ArenaId>(arena));
        game.startMatch(MatchMode::SpeedRace, 60);
        const RaceRoute route = raceRoute(game);
        ASSERT_EQ(route.count, 3) << arenaName(game.arena);
        EXPECT_GT(route.thresholds[0], route.thresholds[1]);
        EXPECT_GT(route.thresholds[1], route.thresholds[2]);
        EXPECT_EQ(routeProgress(route, game.spawnPoints[0], 0), 0) << arenaName(game.arena);
        EXPECT_EQ(routeProgress(route, game.spawnPoints[1], 0), 3) << arenaName(game.arena);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(routeProgress(route, route.checkpoints[k], k), k + 1)
                << arenaName(game.arena) << " split " << k + 1;
        EXPECT_EQ(routeProgress(route, game.spawnPoints[0], 2), 2) << "never taken back";
        EXPECT_EQ(routeProgress(route, {-50, -50}, 1), 1) << "outside the world";
    }
}

TEST(RaceGhost, FliesTheBestRunAndTimesTheSplitsAgainstIt) {
    TempFolder folder;
    const std::string dir = folder.path("replays/");
    // The best is recorded at rate 160 and a slower one at 120. The live run below climbs at 140,
    // between them, so it must finish behind the 160 run.
    const float best = recordClimb(dir, 160, 100);
    recordClimb(dir, 120, 200);  // slower: not the ghost

    RaceGhost ghost;
    ghost.newRun();
    Game game = raceOn(climb);
    EXPECT_FALSE(ghost.view(game).shown);
    for (int t = 0; t < 3000 && game.phase == Playing; ++t) {
        std::array<InputState, 8> inputs{};
        inputs[0] = climber(game, 140);
        game.step(tickLength, inputs);
        // The last argument switches the ghost on; with false no ghost appears.
        ghost.follow(game, dir, climb, true);
        // The ghost is built while the countdown runs; here the test waits for it.
        if (t == 60)
            for (int wait = 0; wait < 500 && !ghost.view(game).shown; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ghost.follow(game, dir, climb, true);
            }
        // After up to 500 waits of 10 ms, about five seconds, the ghost must be visible before the
        // run goes on.
        if (t == 60) {
            ASSERT_TRUE(ghost.view(game).shown);
        }
    }
    ASSERT_TRUE(game.raceFinished);
    const RaceGhostView view = ghost.view(game);
    EXPECT_EQ(view.checkpointCount, 3);
    EXPECT_EQ(view.passed, 3);
    EXPECT_FALSE(view.splitAhead) << "slower than the best at the last split";
    EXPECT_EQ(view.split.front(), '+');
    EXPECT_FALSE(view.finishAhead);
    char expected[32];
    // For example, a race time of 6.30 against a best of 5.90 must read "+0.40".
    std::snprintf(expected, sizeof expected, "%+.2f", static_cast<double>(game.raceTime - best));
    EXPECT_EQ(view.finish, expected);
}

// Follows `game` until the ghost is shown, waiting for the thread that builds it.
bool ghostShows(RaceGhost& ghost, const Game& game, const std::string& dir) {
    // Gives up after 500 polls 10 ms apart, about five seconds, and returns false.
    for (int wait = 0; wait < 500; ++wait) {
        ghost.follow(game, dir, climb, true);
        if (ghost.view(game).shown) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(RaceGhost, ANewRunShowsNoGhostOfTheLastOneBeforeItLaunches) {
    TempFolder folder;
    const std::string dir = folder.path("replays/");
    recordClimb(dir, 160, 100);
    RaceGhost ghost;
    Game first = raceOn(climb);
    // Undocking stands in for the launch, after which a kept ghost may fly.
    first.ships[0].docked = false;
    ASSERT_TRUE(ghostShows(ghost, first, dir));

    // The next run waits on another fuel's bay (or another arena's): no best of its own yet.
    ghost.newRun();
    Game heavier = raceOn(climb, 120);
    // The fuel of 120 has no recorded race, so there is no best for it.
    ghost.follow(heavier, dir, climb, true);
    EXPECT_FALSE(ghost.view(heavier).shown) << "the last run's ghost and split points";

    // Back on the same arena and fuel, the kept ghost flies again once the run launches.
    ghost.newRun();
    Game again = raceOn(climb);
    again.ships[0].docked = false;
    EXPECT_TRUE(ghostShows(ghost, again, dir));
}

TEST(RaceGhost, NoGhostWhenSwitchedOffOrOnNewTerrain) {
    TempFolder folder;
    const std::string dir = folder.path("replays/");
    recordClimb(dir, 160, 100);
    RaceGhost off;
    Game game = raceOn(climb);
    game.ships[0].docked = false;
    off.follow(game, dir, climb, false);
    // A pause and a second follow give any build the time to finish; with the ghost off, nothing
    // may show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    off.follow(game, dir, climb, false);
    EXPECT_FALSE(off.view(game).shown);

    RaceGhost otherFuel;
    Game heavier = raceOn(climb, 120);
    heavier.ships[0].docked = false;
    otherFuel.follow(heavier, dir, climb, true);
    // Twenty polls of 10 ms each leave room for a build to complete before the check.
    for (int wait = 0; wait < 20; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        otherFuel.follow(heavier, dir, climb, true);
    }
    EXPECT_FALSE(otherFuel.view(heavier).shown) << "the ghost is of the same fuel";

    Game frontier(3);
    frontier.setArena(ArenaId::RandomFrontier);
    frontier.startMatch(MatchMode::SpeedRace, 60);
    // Random frontier gets new terrain each match, so there is no ghost key even for an empty map
    // text.
    EXPECT_FALSE(liveGhostKey(frontier, "").has_value());
}

}  // namespace
}  // namespace vs3
