/*
 * Checks that replayStartGame rebuilds, from a ReplayStart, exactly the Game it was taken from,
 * and that it returns nothing for starts the game would refuse. Each StartCase produces an
 * Opening: the live game right after some opening call, and replayStartOf of it. The engines
 * passed to replayStartOf are captured by enginesOf just before that call. The openings cover a
 * fresh match, a new match after play, a retried speed race, a battle's next round, teams, a
 * custom map and a ranked profile roster. The rebuilt and live games are then compared by hash and
 * by ==.
 */
#include <gtest/gtest.h>

#include <functional>

#include "game_hash.hpp"
#include "replay_fixture.hpp"

namespace vs3 {
namespace {

// Plays on with scripted pilots until the phase is not Playing (or the ticks run out).
void playUntilOver(Game& game, int ticks) {
    // All eight seats get scripted input, and the loop stops as soon as the round or match ends.
    for (int tick = 0; tick < ticks && game.phase == Playing; ++tick) {
        std::array<InputState, 8> inputs{};
        for (int seat = 0; seat < 8; ++seat)
            inputs[seat] = scriptedInput(tick, seat);
        game.step(tickLength, inputs);
    }
}

// The game right after an opening, and what a recording of it would keep.
struct Opening {
    // The seed of 0 only stands until each case moves its own game in.
    Game game{0};
    ReplayStart start;
};

struct StartCase {
    const char* name;
    std::function<Opening()> open;
};

// The same Game, terrain grid included; only the process-wide rebuild number may differ.
void expectSameGame(const Game& expected, Game actual, const char* name) {
    // The game is taken by value, so overwriting the rebuild number leaves the caller's game
    // unchanged.
    actual.terrainRevision = expected.terrainRevision;
    EXPECT_EQ(gameHash(expected), gameHash(actual)) << name;
    EXPECT_TRUE(expected == actual) << name;
}

Opening fresh(unsigned seed, ArenaId arena, MatchMode mode, const char* map = nullptr) {
    Opened o = openMatch(seed, arena, mode, 60, map);
    Opening out;
    out.start =
        replayStartOf(o.game, o.before, ReplayOpening::NewMatch, o.buildRng, map ? map : "");
    out.game = std::move(o.game);
    return out;
}

TEST(ReplayStart, BuildsTheGameItWasTakenFrom) {
    const StartCase cases[] = {
        {"a fresh duel on RANDOM FRONTIER",
         [] { return fresh(11, ArenaId::RandomFrontier, MatchMode::HumanVsHuman); }},
        {"a new match after a played one, its engines well advanced",
         [] {
             Opened o = openMatch(12, ArenaId::LikvidiusBasin, MatchMode::HumanVsCpu);
             // Up to 3000 ticks of play advance the engines well past their seeded state.
             playUntilOver(o.game, 3000);
             // The scores are set by hand, so the rebuilt game must come out equal to whatever
             // startMatch makes of them.
             o.game.duelScores = {300, 200};
             // The engines are captured just before the opening call, as openMatch does.
             const ReplayEngines before = enginesOf(o.game);
             o.game.startMatch(MatchMode::HumanVsCpu, 60);
             Opening out;
             out.start =
                 replayStartOf(o.game, before, ReplayOpening::NewMatch, o.game.arenaRng, "");
             out.game = std::move(o.game);
             return out;
         }},
        {"a speed race retried on RANDOM FRONTIER keeps its terrain",
         [] {
             Opened o = openMatch(13, ArenaId::RandomFrontier, MatchMode::SpeedRace, 40);
             // Only seat 0 races, for up to 20000 ticks, until the race ends.
             for (int tick = 0; tick < 20000 && o.game.phase == Playing; ++tick) {
                 std::array<InputState, 8> inputs{};
                 inputs[0] = scriptedInput(tick, 0);
                 o.game.step(tickLength, inputs);
             }
             EXPECT_EQ(o.game.phase, MatchOver);
             const ReplayEngines before = enginesOf(o.game);
             // startNextRound restarts a speed race from MatchOver, which makes this a NextRound
             // opening rather than a new match.
             o.game.startNextRound();
             Opening out;
             // This passes the arena engine captured when the match was opened.
             out.start = replayStartOf(o.game, before, ReplayOpening::NextRound, o.buildRng, "");
             out.game = std::move(o.game);
             return out;
         }},
        {"the next round of a battle on RANDOM FRONTIER",
         [] {
             Opened o = openMatch(14, ArenaId::RandomFrontier, MatchMode::FreeForAllVsSevenCpu);
             // Up to 60000 ticks, expected to end on RoundOver rather than MatchOver.
             playUntilOver(o.game, 60000);
             EXPECT_EQ(o.game.phase, RoundOver);
             const ReplayEngines before = enginesOf(o.game);
             o.game.startNextRound();
             Opening out;
             // No build engine is given here, whereas the retried race passes one.
             out.start = replayStartOf(o.game, before, ReplayOpening::NextRound, {}, "");
             out.game = std::move(o.game);
             return out;
         }},
        {"teams in EKOLOS CAVERN",
         [] { return fresh(15, ArenaId::EkolosCavern, MatchMode::TeamsVsSevenCpu); }},
        {"a custom arena",
         [] { return fresh(16, ArenaId::MetarolaRun, MatchMode::HumanVsCpu, smallCustomMap); }},
        {"a ranked roster of four with CPU profiles",
         [] {
             Game game(17);
             game.configureBattle(BattleRules::FreeForAll);
             game.setArena(ArenaId::TropulusRing);
             game.pilotNames[0] = "ACE";
             const ReplayEngines before = enginesOf(game);
             // resetMatch comes after the engines are captured, and the roster call after that, so
             // the start must reproduce both.
             game.resetMatch();
             game.rankedProfileRoster({0, 3, 5, 0});
             Opening out;
             out.start = replayStartOf(game, before, ReplayOpening::NewMatch, {}, "");
             // replayStartOf is not told about the roster call, so the case records it here as a
             // profile roster.
             out.start.roster = ReplayRoster::Profiles;
             out.start.rosterProfiles = {0, 3, 5, 0};
             out.game = std::move(game);
             return out;
         }},
    };
    for (const StartCase& c : cases) {
        Opening opening = c.open();
        // An empty optional means the start was refused.
        const std::optional<Game> built = replayStartGame(opening.start);
        ASSERT_TRUE(built.has_value()) << c.name;
        expectSameGame(opening.game, *built, c.name);
    }
}

// Each case spoils one field of a start that is known to build, and the result must be refused.
TEST(ReplayStart, RefusesWhatTheGameWouldRefuse) {
    const ReplayStart good = fresh(21, ArenaId::SitimusNova, MatchMode::HumanVsHuman).start;
    ASSERT_TRUE(replayStartGame(good).has_value());
    const struct {
        const char* name;
        std::function<void(ReplayStart&)> spoil;
    } cases[] = {
        {"arena 6", [](ReplayStart& s) { s.arena = static_cast<ArenaId>(6); }},
        {"mode 7", [](ReplayStart& s) { s.mode = static_cast<MatchMode>(7); }},
        {"fuel 9", [](ReplayStart& s) { s.raceFuel = 9; }},
        {"seat profile 8", [](ReplayStart& s) { s.seatProfiles[3] = 8; }},
        {"a CPU profile out of range", [](ReplayStart& s) { s.cpuProfiles[2].accuracy = 101; }},
        {"a best time of 181 s", [](ReplayStart& s) { s.ranking.bestRaceTimes[1] = 181; }},
        {"six lives", [](ReplayStart& s) { s.carried[0].lives = 6; }},
        {"a map that is not one", [](ReplayStart& s) { s.customMap = "VS3_MAP 9"; }},
        {"a two-bay map in a battle",
         [](ReplayStart& s) {
             // A two-bay custom map can only seat a duel.
             s.customMap = smallCustomMap;
             s.rules = BattleRules::FreeForAll;
         }},
        {"a ranked roster in a duel",
         [](ReplayStart& s) {
             // A ranked seat roster does not belong in a human-versus-human duel.
             s.roster = ReplayRoster::Seats;
             s.rosterSeats = 4;
         }},
        {"a build engine a new match does not use",
         [](ReplayStart& s) { s.buildRng = RandomEngine{}; }},
    };
    for (const auto& c : cases) {
        ReplayStart start = good;
        c.spoil(start);
        EXPECT_FALSE(replayStartGame(start).has_value()) << c.name;
    }
}

}  // namespace
}  // namespace vs3
