/*
 * Exercises Game's match rules directly. It covers startMatch in each mode, which seats CPU pilots
 * fly, the duel-only rule for two-bay custom maps, and what startNextRound keeps and clears. It
 * also covers how kills end rounds and matches in duels, free-for-all and teams, ranked rosters
 * and forfeits, a human taking over a CPU seat, and the speed race's countdown, finish and best
 * times. Most cases start from fixtureGame, change ships or phase by hand, then call one method or
 * step one tick and inspect the result. Refused calls are checked to leave the game equal to a
 * copy taken beforehand.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "game/arena_fixture.hpp"
#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {
namespace {

// b is a copy, so its rebuild number can be aligned without touching the caller's game.
bool sameState(const Game& a, Game b) {
    b.terrainRevision = a.terrainRevision;
    return a == b;
}

int aliveCount(const Game& game) {
    int alive = 0;
    for (const Ship& ship : game.ships)
        alive += ship.alive ? 1 : 0;
    return alive;
}

TEST(MatchRules, StartMatchSetsModeSeatsAndRaceFuel) {
    struct Case {
        MatchMode mode;
        int fuel;
        int32_t raceFuel;
        int seats;
        BattleRules rules;
    };
    // Race fuel is clamped to 10 to 182: 5 becomes 10, 500 becomes 182, and 60 and 90 are kept. A
    // race seats 1 ship, a duel 2, and every battle 8.
    const Case cases[] = {
        {MatchMode::SpeedRace, 5, 10, 1, BattleRules::Duel},
        {MatchMode::SpeedRace, 500, 182, 1, BattleRules::Duel},
        {MatchMode::HumanVsHuman, 60, 60, 2, BattleRules::Duel},
        {MatchMode::HumanVsCpu, 90, 90, 2, BattleRules::Duel},
        {MatchMode::HumanVsSevenCpu, 60, 60, 8, BattleRules::FreeForAll},
        {MatchMode::FreeForAllVsSevenCpu, 60, 60, 8, BattleRules::FreeForAll},
        {MatchMode::TeamsVsSevenCpu, 60, 60, 8, BattleRules::Teams},
        {MatchMode::TwoHumansVsSixCpu, 60, 60, 8, BattleRules::FreeForAll},
    };
    for (const Case& c : cases) {
        Game game(3);
        // The name and waiting seats are set first to show that startMatch clears them.
        game.pilotNames[1] = "ACE";
        game.waitingSeats = 0x6;
        game.startMatch(c.mode, c.fuel);
        EXPECT_EQ(game.raceFuel, c.raceFuel);
        EXPECT_EQ(game.battleRules, c.rules);
        EXPECT_EQ(aliveCount(game), c.seats) << static_cast<int>(c.mode);
        // Checking the first and the last occupied seat covers the whole range. Races give 1 life,
        // everything else 5.
        EXPECT_EQ(game.ships[0].lives, c.mode == MatchMode::SpeedRace ? 1 : 5);
        EXPECT_EQ(game.ships[c.seats - 1].lives, c.mode == MatchMode::SpeedRace ? 1 : 5);
        EXPECT_EQ(game.pilotNames[1], "");
        EXPECT_EQ(game.waitingSeats, 0u);
        EXPECT_EQ(game.phase, Playing);
    }
}

// Humans keep the seats before the first CPU seat; every later seat flies its CPU pilot's
// decision whatever the caller passed.
TEST(MatchRules, LocalBattlesFlyEverySeatAfterTheHumansByCpu) {
    struct Case {
        MatchMode mode;
        int humans;
    };
    const Case cases[] = {
        {MatchMode::HumanVsHuman, 2},         {MatchMode::HumanVsCpu, 2},
        {MatchMode::FreeForAllVsSevenCpu, 1}, {MatchMode::TeamsVsSevenCpu, 1},
        {MatchMode::TwoHumansVsSixCpu, 2},
    };
    for (const Case& c : cases) {
        Game game(5);
        game.startMatch(c.mode, 60);
        // In duel modes every seat flies the caller's input, so HUMAN VS CPU counts 2 here.
        // recordLocalMatch supplies seat 1's CPU decision itself.
        EXPECT_EQ(firstCpuSeat(c.mode), game.battleWorld() ? c.humans : maxSeats);
        EXPECT_EQ(splitScreen(c.mode), c.humans == 2 && c.mode != MatchMode::HumanVsCpu);
        // The copy steps with no input. A seat whose angle differs between the two games must have
        // taken the turnLeft input.
        Game still = game;
        std::array<InputState, 8> inputs{};
        for (auto& input : inputs)
            input.thrust = input.turnLeft = true;
        game.step(tickLength, inputs);
        still.step(tickLength, {});
        // A CPU-flown seat turns the same way in both games, because it ignores what was passed.
        for (int seat = 0; seat < game.seatCount(); ++seat) {
            const bool human = seat < c.humans;
            const Ship& flown = game.ships[seat];
            const Ship& idle = still.ships[seat];
            EXPECT_EQ(flown.angle != idle.angle, human) << modeName(c.mode) << " seat " << seat;
        }
    }
}

TEST(MatchRules, TwoBayCustomArenaOnlyAllowsDuels) {
    Game game = fixtureGame();
    // Giving the game exactly two spawn bays is what triggers the duel-only rule.
    game.customWalls = {{600, 600, 40, 40}};
    game.customSpawnCount = 2;
    game.customSpawns[0] = {300, 300};
    game.customSpawns[1] = {2200, 300};
    const Game before = game;
    for (const BattleRules rules : {BattleRules::FreeForAll, BattleRules::Teams}) {
        // configureBattle must throw and leave the game exactly as it was.
        try {
            game.configureBattle(rules);
            ADD_FAILURE() << "accepted battle rules " << static_cast<int>(rules);
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Two-player custom map requires Duel mode");
        }
        EXPECT_TRUE(game == before);
    }
    game.configureBattle(BattleRules::Duel);
    EXPECT_EQ(game.battleRules, BattleRules::Duel);
}

TEST(MatchRules, ShippedTwoBayMapPlaysDuelsOnly) {
    // VS3_SOURCE_DIR is supplied by the build, so the shipped map is read from the source tree.
    std::ifstream file(VS3_SOURCE_DIR "/maps/twin-spires.vsmap");
    Game game(4);
    // ASSERT is used because every later check needs the map to have loaded.
    ASSERT_TRUE(game.loadCustomArena(file));
    EXPECT_THROW(game.configureBattle(BattleRules::Teams), std::runtime_error);
    EXPECT_EQ(game.battleRules, BattleRules::Duel);
    EXPECT_EQ(game.ships[0].position, Vec2(240, 1060));
    EXPECT_EQ(game.ships[1].position, Vec2(2320, 1060));

    // Both pilots take off and keep shooting; the round goes on over the custom terrain.
    std::array<InputState, 8> inputs{};
    inputs[0] = {.thrust = true, .fire = true};
    inputs[1] = {.thrust = true, .fire = true};
    for (int tick = 0; tick < 120; ++tick)
        game.step(tickLength, inputs);
    // In 120 ticks the ship must rise more than 65 units above its bay.
    EXPECT_LT(game.ships[0].position.y, 1060 - 65);
    EXPECT_GT(game.ships[0].shotsFired + game.ships[1].shotsFired, 0);
    EXPECT_EQ(game.phase, Playing);
}

TEST(MatchRules, NewRoundKeepsLivesScoresAndStatistics) {
    Game game = fixtureGame();
    Ship& ship = game.ships[1];
    ship.lives = 3;
    ship.score = 200;
    ship.kills = 2;
    ship.deaths = 2;
    ship.shotsFired = 7;
    ship.hits = 4;
    ship.aliveTime = 12;
    ship.health = 2;
    ship.loadout = Interceptor;
    ship.fuel = 10;
    ship.position = {900, 900};
    game.projectiles.push_back(roundAt({500, 500}, 1));
    game.particles.push_back({});
    game.mineBlasts.push_back({});
    game.powerups.push_back({});
    game.shipContact[0][1] = true;
    game.phase = RoundOver;

    // Match totals (lives, score, kills, deaths, shots, hits, alive time) survive the new round.
    // Health, loadout, fuel, position, shield and everything in flight are reset.
    game.startNextRound();
    EXPECT_EQ(ship.lives, 3);
    EXPECT_EQ(ship.score, 200);
    EXPECT_EQ(ship.kills, 2);
    EXPECT_EQ(ship.deaths, 2);
    EXPECT_EQ(ship.shotsFired, 7);
    EXPECT_EQ(ship.hits, 4);
    EXPECT_EQ(ship.aliveTime, 12);
    EXPECT_EQ(ship.health, 5);
    EXPECT_EQ(ship.loadout, Balanced);
    EXPECT_EQ(ship.fuel, 182);
    EXPECT_EQ(ship.position, game.spawnPoints[1]);
    EXPECT_EQ(ship.shieldTime, 1);
    EXPECT_TRUE(ship.alive);
    EXPECT_TRUE(game.projectiles.empty() && game.particles.empty() && game.mineBlasts.empty() &&
                game.powerups.empty());
    EXPECT_FALSE(game.shipContact[0][1]);
    // The next powerup is due in 4 to just under 7 seconds.
    EXPECT_GE(game.powerupTimer, 4);
    EXPECT_LT(game.powerupTimer, 7);
    for (int seat = 0; seat < 8; ++seat)
        EXPECT_FLOAT_EQ(game.cpuThinkTimers[seat], 0.0125f * seat);
    EXPECT_EQ(game.phase, Playing);
    EXPECT_EQ(game.roundWinner, -1);
}

// Only RoundOver, or MatchOver in a speed race, lets a new round begin.
TEST(MatchRules, StartNextRoundOnlyAfterARound) {
    struct Case {
        MatchMode mode;
        int32_t phase;
        bool restarts;
    };
    const Case cases[] = {
        {MatchMode::HumanVsHuman, Playing, false},
        {MatchMode::HumanVsHuman, MatchOver, false},
        {MatchMode::HumanVsHuman, RoundOver, true},
        {MatchMode::SpeedRace, MatchOver, true},
    };
    for (const Case& c : cases) {
        Game game = fixtureGame();
        game.mode = c.mode;
        game.phase = c.phase;
        // Moving the ship first makes a restart visibly change the state.
        game.ships[0].position = {1000, 1000};
        const Game before = game;
        game.startNextRound();
        EXPECT_EQ(!sameState(before, game), c.restarts) << c.phase;
        EXPECT_EQ(game.phase, c.restarts ? Playing : c.phase);
    }
}

TEST(MatchRules, OnlyTheRandomArenaChangesBetweenRounds) {
    for (const ArenaId arena : {ArenaId::SitimusNova, ArenaId::RandomFrontier}) {
        Game game(21);
        game.setArena(arena);
        // Only a rebuild of RANDOM FRONTIER terrain bumps the revision.
        const uint64_t revision = game.terrainRevision;
        game.phase = RoundOver;
        game.startNextRound();
        EXPECT_EQ(game.terrainRevision != revision, arena == ArenaId::RandomFrontier);
    }
}

TEST(MatchRules, DuelKillDecidesTheRoundAndScores) {
    struct Case {
        int killer;
        int32_t duelScore;
        int32_t lives;
        int32_t kills;
        int32_t duelScoreAfter;
        int32_t phase;
    };
    // Each kill adds 100 to the duel score, capped at 100,000,000, so 99,999,950 ends at the cap.
    // An own goal scores nothing but still gives seat 0 the round. Losing the last life, with no
    // killer, ends the match.
    const Case cases[] = {
        {0, 0, 5, 1, 100, RoundOver},
        {0, 99'999'950, 5, 1, 100'000'000, RoundOver},
        {0, 100'000'000, 5, 1, 100'000'000, RoundOver},
        {1, 0, 5, 0, 0, RoundOver},  // own goal
        {-1, 0, 1, 0, 0, MatchOver},
    };
    for (const Case& c : cases) {
        Game game = fixtureGame();
        game.duelScores[0] = c.duelScore;
        game.ships[1].lives = c.lives;
        // A nonzero phase time shows that the phase change resets it.
        game.phaseTime = 5;
        destroyShip(game, 1, c.killer, false);
        EXPECT_FALSE(game.ships[1].alive);
        EXPECT_EQ(game.ships[1].lives, c.lives - 1);
        EXPECT_EQ(game.ships[1].deaths, 1);
        EXPECT_EQ(game.ships[0].kills, c.kills);
        EXPECT_EQ(game.ships[0].score, 100 * c.kills);
        EXPECT_EQ(game.duelScores[0], c.duelScoreAfter);
        EXPECT_EQ(game.roundWinner, 0);
        EXPECT_EQ(game.phase, c.phase);
        EXPECT_EQ(game.phaseTime, 0);
        EXPECT_EQ(game.particles.size(), 42u);
    }
}

// The fourth argument overrides the finished-round protection but not an active shield.
TEST(MatchRules, ShieldAndFinishedRoundProtectFromDestruction) {
    Game game = fixtureGame();
    game.ships[1].shieldTime = 0.5f;
    destroyShip(game, 1, 0, true);
    EXPECT_TRUE(game.ships[1].alive);
    game.ships[1].shieldTime = 0;
    game.phase = RoundOver;
    destroyShip(game, 1, 0, false);
    EXPECT_TRUE(game.ships[1].alive);
    destroyShip(game, 1, 0, true);
    EXPECT_FALSE(game.ships[1].alive);
}

// Takes seats out of a battle match so that only `keep` fly.
void onlySeats(Game& game, std::initializer_list<int> keep) {
    for (int seat = 0; seat < 8; ++seat)
        if (std::find(keep.begin(), keep.end(), seat) == keep.end()) game.rankedForfeit(seat);
}

// Both ships die on the same tick, so nobody wins. With lives left the round ends; otherwise the
// match does.
TEST(MatchRules, FreeForAllDoubleDeathLeavesNoWinner) {
    for (const int32_t lives : {5, 1}) {
        Game game = fixtureGame({}, BattleRules::FreeForAll);
        onlySeats(game, {0, 1});
        for (const int seat : {0, 1}) {
            Ship& ship = placeShip(game, seat, {1000.0f + 500 * seat, 1000});
            ship.health = 1;
            ship.lives = lives;
            // Each ship gets a round owned by the other seat, placed where it sits.
            game.projectiles.push_back(roundAt(ship.position, 1 - seat));
        }
        game.step(tickLength, noInputs());
        EXPECT_FALSE(game.ships[0].alive || game.ships[1].alive);
        EXPECT_EQ(game.roundWinner, -1);
        EXPECT_EQ(game.phase, lives > 1 ? RoundOver : MatchOver);
    }
}

TEST(MatchRules, BattleRoundEndsWithOneSideLeft) {
    struct Case {
        BattleRules rules;
        std::vector<int> survivors;
        int32_t oddLives;  // lives of the fallen odd seats
        int32_t winner;
        int32_t phase;
    };
    // The cases treat 0 and 2 as one side and 0 and 1 as two sides. A round or match ends only
    // when one side remains, and with no lives left among the fallen it is the match that ends.
    const Case cases[] = {
        {BattleRules::Teams, {0, 2}, 3, 2, RoundOver},
        {BattleRules::Teams, {0, 2}, 0, 2, MatchOver},
        {BattleRules::Teams, {0, 1}, 3, -1, Playing},
        {BattleRules::FreeForAll, {4}, 3, 4, RoundOver},
        {BattleRules::FreeForAll, {0, 2}, 3, -1, Playing},
    };
    for (const Case& c : cases) {
        Game game = fixtureGame({}, c.rules);
        for (int seat = 0; seat < 8; ++seat) {
            Ship& ship = game.ships[seat];
            ship.alive =
                std::find(c.survivors.begin(), c.survivors.end(), seat) != c.survivors.end();
            // Fallen even seats have no lives, and fallen odd seats have oddLives.
            if (!ship.alive) ship.lives = seat % 2 == 1 ? c.oddLives : 0;
        }
        game.step(tickLength, noInputs());
        EXPECT_EQ(game.roundWinner, c.winner);
        EXPECT_EQ(game.phase, c.phase);
    }
}

TEST(MatchRules, RankedRosterShrinksTheFreeForAll) {
    Game game = fixtureGame({}, BattleRules::FreeForAll);
    // Six seats keep flying, and seats 6 and 7 are emptied.
    game.rankedRoster(6);
    EXPECT_EQ(aliveCount(game), 6);
    EXPECT_EQ(game.ships[6].lives, 0);
    EXPECT_EQ(game.ships[7].lives, 0);
    // Destroying seats 1 to 4 leaves 0 and 5, so play goes on. Seat 5 falling next leaves seat 0
    // the winner.
    for (int seat = 1; seat < 5; ++seat)
        destroyShip(game, seat, 0, false);
    game.step(tickLength, noInputs());
    EXPECT_EQ(game.phase, Playing);
    destroyShip(game, 5, 0, false);
    game.step(tickLength, noInputs());
    EXPECT_EQ(game.phase, RoundOver);
    EXPECT_EQ(game.roundWinner, 0);
}

TEST(MatchRules, RankedErrorsChangeNothing) {
    struct Case {
        BattleRules rules;
        std::function<void(Game&)> call;
        const char* message;
    };
    using Ids = std::vector<unsigned>;
    // A roster of 3 or 9 is refused in free-for-all, where 6 is accepted, and any seat roster is
    // refused in teams or a duel. In profile rosters, 0 reads as the human: it may repeat, other
    // ids may not, 8 is refused, and a list without 0 is refused.
    const Case cases[] = {
        {BattleRules::FreeForAll, [](Game& g) { g.rankedRoster(3); }, "Ranked roster"},
        {BattleRules::FreeForAll, [](Game& g) { g.rankedRoster(9); }, "Ranked roster"},
        {BattleRules::Teams, [](Game& g) { g.rankedRoster(6); }, "Ranked roster"},
        {BattleRules::Duel, [](Game& g) { g.rankedRoster(4); }, "Ranked roster"},
        {BattleRules::FreeForAll,
         [](Game& g) {
             g.rankedProfileRoster(Ids{0, 2});
         },
         "Ranked profile roster"},
        {BattleRules::FreeForAll,
         [](Game& g) {
             g.rankedProfileRoster(Ids{0, 1, 2, 3, 4, 5, 6, 7, 0});
         },
         "Ranked profile roster"},
        {BattleRules::Teams,
         [](Game& g) {
             g.rankedProfileRoster(Ids{0, 1, 2, 3});
         },
         "Ranked profile roster"},
        {BattleRules::FreeForAll,
         [](Game& g) {
             g.rankedProfileRoster(Ids{0, 3, 5, 3});
         },
         "Ranked duplicate or invalid CPU identity"},
        {BattleRules::FreeForAll,
         [](Game& g) {
             g.rankedProfileRoster(Ids{0, 8, 1, 2});
         },
         "Ranked duplicate or invalid CPU identity"},
        {BattleRules::FreeForAll,
         [](Game& g) {
             g.rankedProfileRoster(Ids{1, 2, 3, 4});
         },
         "Ranked matchmaking requires a human"},
    };
    for (const Case& c : cases) {
        Game game = fixtureGame({}, c.rules);
        const Game before = game;
        try {
            c.call(game);
            ADD_FAILURE() << "no error, expected " << c.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        // Every refusal must come before anything changes.
        EXPECT_TRUE(game == before) << c.message;
    }
}

TEST(MatchRules, RankedProfileRosterAssignsProfilesAndSeats) {
    Game game = fixtureGame({}, BattleRules::FreeForAll);
    // Five ids fill seats 0 to 4 in order. The remaining seats keep profile 0 and are taken out.
    game.rankedProfileRoster({0, 3, 0, 7, 1});
    const std::array<int32_t, 8> profiles{0, 3, 0, 7, 1, 0, 0, 0};
    EXPECT_EQ(game.seatProfiles, profiles);
    EXPECT_EQ(aliveCount(game), 5);
    EXPECT_FALSE(game.ships[5].alive);
    EXPECT_EQ(game.ships[7].lives, 0);
}

TEST(MatchRules, ForfeitRemovesTheSeatQuietly) {
    Game game = fixtureGame({}, BattleRules::FreeForAll);
    // Seat 3 owns two rounds, one of them flagged. Seat 4 owns one.
    game.projectiles = {roundAt({900, 900}, 3), roundAt({950, 900}, 4),
                        roundAt({1000, 900}, 3, true)};
    // The forfeit removes every round of seat 3 and leaves no particles or mine blasts.
    game.rankedForfeit(3);
    EXPECT_FALSE(game.ships[3].alive);
    EXPECT_EQ(game.ships[3].lives, 0);
    ASSERT_EQ(game.projectiles.size(), 1u);
    EXPECT_EQ(game.projectiles[0].owner, 4);
    EXPECT_TRUE(game.particles.empty());
    EXPECT_TRUE(game.mineBlasts.empty());
}

TEST(MatchRules, HumanTakesOverACpuSeatFresh) {
    Game game = fixtureGame({}, BattleRules::FreeForAll);
    Ship& dead = game.ships[3];
    dead.alive = false;
    dead.lives = 0;
    dead.kills = 4;
    // Taking over gives a fresh ship at its bay: 5 lives, zeroed statistics and a 2-second shield.
    game.replaceCpuWithHuman(3);
    EXPECT_TRUE(dead.alive);
    EXPECT_EQ(dead.lives, 5);
    EXPECT_EQ(dead.kills, 0);
    EXPECT_FLOAT_EQ(dead.shieldTime, 2);
    EXPECT_EQ(dead.position, game.spawnPoints[3]);
    EXPECT_TRUE(game.mineBlasts.empty());

    Game busy = fixtureGame({}, BattleRules::FreeForAll);
    const Vec2 bay = busy.spawnPoints[3];
    placeShip(busy, 3, {1000, 1000});
    // When the bay is occupied, the new ship is placed 80 units to its left.
    placeShip(busy, 5, bay);  // somebody sits on the bay
    busy.projectiles = {roundAt({900, 900}, 3), roundAt({950, 900}, 4)};
    busy.shipContact[1][3] = busy.shipContact[3][6] = true;
    busy.cpuThinkTimers[3] = 0.07f;
    busy.cpuIntents[3].thrust = true;
    // The old CPU ship leaves one mine blast where it flew. Its rounds, contacts and CPU think
    // state are cleared.
    busy.replaceCpuWithHuman(3);
    ASSERT_EQ(busy.mineBlasts.size(), 1u);
    EXPECT_EQ(busy.mineBlasts[0].position, Vec2(1000, 1000));
    ASSERT_EQ(busy.projectiles.size(), 1u);
    EXPECT_EQ(busy.projectiles[0].owner, 4);
    EXPECT_EQ(busy.ships[3].position, bay - Vec2(80, 0));
    EXPECT_FALSE(busy.shipContact[1][3] || busy.shipContact[3][6]);
    EXPECT_EQ(busy.cpuThinkTimers[3], 0);
    EXPECT_EQ(busy.cpuIntents[3], InputState{});

    // Outside Playing, a takeover changes nothing.
    busy.phase = RoundOver;
    const Game before = busy;
    busy.replaceCpuWithHuman(3);
    EXPECT_TRUE(busy == before);
}

TEST(MatchRules, CpuSeatsIgnoreTheCallersInputs) {
    Game quiet(8);
    quiet.startMatch(MatchMode::HumanVsSevenCpu, 60);
    Game noisy = quiet;
    std::array<InputState, 8> all{};
    all.fill({.turnLeft = true, .thrust = true, .fire = true, .mine = true});
    // Only seat 0 gets this input; every other seat gets none.
    const auto human = seatInput(0, all[0]);
    for (int tick = 0; tick < 120; ++tick) {
        quiet.step(tickLength, human);
        noisy.step(tickLength, all);
    }
    // Equal games prove the seven CPU seats ignored the extra inputs.
    EXPECT_TRUE(quiet == noisy);
    EXPECT_NE(quiet.ships[0].position, quiet.spawnPoints[0]);
    for (int seat = 1; seat < 8; ++seat) {
        // After 120 ticks every CPU think timer lies above 0 and at most 0.1.
        EXPECT_GT(quiet.cpuThinkTimers[seat], 0);
        EXPECT_LE(quiet.cpuThinkTimers[seat], 0.1f);
    }
}

// A race whose countdown has just run out, the racer hovering over the start bay.
Game raceUnderway() {
    Game game = fixtureGame();
    game.mode = MatchMode::SpeedRace;
    game.raceFuel = 100;
    resetRound(game);
    // The thrust tick lifts the ship off the bay, which is what lets the countdown start.
    game.step(tickLength, seatInput(0, {.thrust = true}));  // off the bay
    // The countdown is still running after 351 ticks off the bay and finished by 371, so 361 idle
    // ticks are enough.
    for (int tick = 0; tick < 361; ++tick)
        game.step(tickLength, noInputs());
    return game;
}

TEST(SpeedRace, StartsDockedAndCountsDownAfterLeaving) {
    Game game = fixtureGame();
    game.mode = MatchMode::SpeedRace;
    game.raceFuel = 100;
    resetRound(game);
    EXPECT_EQ(aliveCount(game), 1);
    EXPECT_TRUE(game.ships[0].docked);
    EXPECT_EQ(game.ships[0].fuel, 100);
    EXPECT_EQ(game.ships[0].ammo, 0);
    // While the ship stays docked, the countdown stays at 3.
    for (int tick = 0; tick < 240; ++tick)
        game.step(tickLength, noInputs());
    EXPECT_TRUE(game.ships[0].docked);
    EXPECT_FLOAT_EQ(game.raceCountdown, 3);

    game.step(tickLength, seatInput(0, {.thrust = true}));
    EXPECT_FALSE(game.ships[0].docked);
    for (int tick = 0; tick < 350; ++tick)
        game.step(tickLength, seatInput(0, {.thrust = true}));
    EXPECT_GT(game.raceCountdown, 0);
    // During the countdown the ship is held at its bay despite thrust, and no race time accrues.
    EXPECT_EQ(game.ships[0].position, game.spawnPoints[0]);  // frozen on the line
    EXPECT_EQ(game.raceTime, 0);
    for (int tick = 0; tick < 20; ++tick)
        game.step(tickLength, seatInput(0, {.thrust = true}));
    EXPECT_EQ(game.raceCountdown, 0);
    EXPECT_GT(game.raceTime, 0);
    EXPECT_LT(game.ships[0].position.y, game.spawnPoints[0].y);
}

TEST(SpeedRace, RunEndsAtTheFinishOnTimeoutOrOnACrash) {
    struct Case {
        const char* name;
        Vec2 position;
        Vec2 velocity;
        float raceTime;
        bool finished;
    };
    const Vec2 finish{2260, 1200};
    // Timeout starts just under the limit, so one tick crosses it. Crash and scrape both hit the
    // floor; only the faster touch at 200 destroys the ship.
    const Case cases[] = {
        {"finish", finish + Vec2{0, -40}, {}, 42, true},
        {"timeout", {1280, 600}, {}, 179.995f, false},
        {"crash", {300, 1201.5f}, {0, 200}, 42, false},
        {"scrape", {1280, 1392 - 14}, {0, 50}, 42, true},
    };
    for (const Case& c : cases) {
        Game game = raceUnderway();
        placeShip(game, 0, c.position, c.velocity);
        game.raceTime = c.raceTime;
        // A nonzero phase time shows the reset to 0 when the race ends.
        game.phaseTime = 50;
        game.step(tickLength, noInputs());
        if (std::string(c.name) == "scrape") {  // a gentle touch of the floor is no crash
            EXPECT_TRUE(game.ships[0].alive);
            EXPECT_EQ(game.phase, Playing);
            continue;
        }
        EXPECT_EQ(game.phase, MatchOver) << c.name;
        EXPECT_EQ(game.phaseTime, 0) << c.name;
        EXPECT_EQ(game.raceFinished, c.finished) << c.name;
        EXPECT_EQ(game.ships[0].alive, c.finished) << c.name;
        // A failed run gives the round to seat 1, a seat nobody flies in a race.
        EXPECT_EQ(game.roundWinner, c.finished ? 0 : 1) << c.name;
        // A best time is stored only for a finished run.
        EXPECT_EQ(game.bestRaceTimes[0], c.finished ? game.raceTime : 0) << c.name;
        EXPECT_EQ(game.ships[1].kills, 0);

        // Even from MatchOver, a speed race restarts docked, with the countdown back at 3.
        game.startNextRound();
        EXPECT_EQ(game.phase, Playing);
        EXPECT_TRUE(game.ships[0].docked && game.ships[0].alive);
        EXPECT_FLOAT_EQ(game.raceCountdown, 3);
        EXPECT_EQ(game.raceTime, 0);
        EXPECT_FALSE(game.raceFinished);
    }
}

TEST(SpeedRace, BestTimesAreKeptPerNamedArena) {
    struct Case {
        ArenaId arena;
        float previous;
        float stored;
    };
    // The finishing step adds one tick before the time is stored, so a run set at 42 is stored as
    // 42 plus one tick.
    const float run = 42 + tickLength;
    // A run is stored when there is no time yet (0) or the previous time was slower. The 30 is
    // kept.
    const Case cases[] = {
        {ArenaId::SitimusNova, 0, run},
        {ArenaId::TropulusRing, 100, run},
        {ArenaId::EkolosCavern, 30, 30},
    };
    for (const Case& c : cases) {
        Game game = raceUnderway();
        game.arena = c.arena;
        // Best times are indexed by the ArenaId value.
        const int index = static_cast<int>(c.arena);
        game.bestRaceTimes[index] = c.previous;
        placeShip(game, 0, {2260, 1160});
        game.raceTime = 42;
        game.step(tickLength, noInputs());
        EXPECT_TRUE(game.raceFinished);
        EXPECT_FLOAT_EQ(game.bestRaceTimes[index], c.stored);
    }

    Game random = raceUnderway();
    random.arena = ArenaId::RandomFrontier;
    // Ranking is a base of Game, so this copy holds only the ranking part. A finish on RANDOM
    // FRONTIER must leave it untouched.
    const Ranking before = random;
    placeShip(random, 0, {2260, 1160});
    random.step(tickLength, noInputs());
    EXPECT_TRUE(random.raceFinished);
    EXPECT_TRUE(static_cast<const Ranking&>(random) == before);
}

}  // namespace
}  // namespace vs3
