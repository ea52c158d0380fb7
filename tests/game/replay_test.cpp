/*
 * Records matches in every local mode with openMatch and recordLocalMatch, then checks the round
 * trip. Each match is encoded and decoded with no change, re-encoded to the same bytes, and played
 * back with ReplayRun to the recorded end state. Other tests check that one altered input spoils
 * the ending, what the summary holds, which events the recorder logs, and that input packing
 * round-trips through seven bits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "game/replay_run.hpp"
#include "replay_fixture.hpp"

namespace vs3 {
namespace {

// humans is how many seats get scripted input. ticks is an upper bound, because recording stops
// early when a non-race match ends.
struct ModeCase {
    const char* name;
    ArenaId arena;
    MatchMode mode;
    int humans;
    int ticks;
    const char* map;
};

// Every local mode, long enough for rounds to end and start again.
const ModeCase modeCases[] = {
    {"HUMAN VS HUMAN on RANDOM FRONTIER", ArenaId::RandomFrontier, MatchMode::HumanVsHuman, 2, 6000,
     nullptr},
    {"HUMAN VS CPU in LIKVIDIUS BASIN", ArenaId::LikvidiusBasin, MatchMode::HumanVsCpu, 1, 4000,
     nullptr},
    {"SPEEDRACE on METAROLA RUN", ArenaId::MetarolaRun, MatchMode::SpeedRace, 1, 3000, nullptr},
    {"FREE FOR ALL VS 7 CPU on RANDOM FRONTIER", ArenaId::RandomFrontier,
     MatchMode::FreeForAllVsSevenCpu, 1, 2400, nullptr},
    {"4V4 TEAMS VS 7 CPU in TROPULUS RING", ArenaId::TropulusRing, MatchMode::TeamsVsSevenCpu, 1,
     1800, nullptr},
    {"2 HUMANS VS 6 CPU in SITIMUS NOVA", ArenaId::SitimusNova, MatchMode::TwoHumansVsSixCpu, 2,
     1800, nullptr},
    {"HUMAN VS HUMAN on a custom arena", ArenaId::SitimusNova, MatchMode::HumanVsHuman, 2, 3000,
     smallCustomMap},
};

RecordedMatch record(const ModeCase& c, unsigned seed) {
    Opened o = openMatch(seed, c.arena, c.mode, 60, c.map);
    // The map text is empty for built-in arenas.
    return recordLocalMatch(std::move(o.game), c.ticks, c.humans, o.buildRng, c.map ? c.map : "",
                            ReplayOpening::NewMatch, o.before);
}

TEST(Replay, EveryModePlaysBackToTheRecordedEnd) {
    // The pre-increment gives the modes seeds 101 to 107.
    unsigned seed = 100;
    for (const ModeCase& c : modeCases) {
        const RecordedMatch match = record(c, ++seed);
        const std::vector<uint8_t> file = encodeReplay(match.replay);
        Replay read;
        ASSERT_EQ(decodeReplay(file.data(), file.size(), read), ReplayFault::None) << c.name;
        // The decoded replay must equal the original, and re-encoding it must give identical
        // bytes.
        EXPECT_TRUE(read == match.replay) << c.name;
        EXPECT_EQ(encodeReplay(read), file) << c.name;

        // Playback uses the decoded copy, so it relies only on what the file kept.
        ReplayRun run(std::make_shared<const Replay>(read));
        ASSERT_TRUE(run.ok()) << c.name;
        while (!run.finished())
            run.step();
        EXPECT_TRUE(run.matchesEnd()) << c.name;
        // Besides the run's own end check, the full state hash must match the live game the
        // recording ended with.
        EXPECT_EQ(gameStateHash(run.game()), gameStateHash(match.game)) << c.name;
    }
}

TEST(Replay, AChangedInputIsNoticedAtTheEnd) {
    RecordedMatch match = record(modeCases[1], 7);
    // No check fires mid-run. A single changed tick only shows up when the end state is compared.
    match.replay.ticks[500].inputs[0] ^= 4;  // thrust for one tick
    ReplayRun run(std::make_shared<const Replay>(match.replay));
    while (!run.finished())
        run.step();
    EXPECT_FALSE(run.matchesEnd());
}

TEST(Replay, SummaryTellsHowTheMatchEnded) {
    const RecordedMatch race = record(modeCases[2], 8);
    const ReplaySummary& s = race.replay.summary;
    EXPECT_EQ(s.mode, MatchMode::SpeedRace);
    EXPECT_EQ(s.arena, ArenaId::MetarolaRun);
    EXPECT_EQ(s.ticks, race.replay.ticks.size());
    // This is the timestamp recordLocalMatch passes to begin.
    EXPECT_EQ(s.date, 1700000000);
    EXPECT_EQ(s.raceTime, race.game.raceTime);
    // ended is true only if the race reached MatchOver within its 3000 ticks.
    EXPECT_EQ(s.ended, race.game.phase == MatchOver);

    const RecordedMatch custom = record(modeCases[6], 9);
    EXPECT_TRUE(custom.replay.summary.customMap);
    EXPECT_NE(custom.replay.summary.mapDigest, 0u);

    std::string tag;
    ReplaySummary summary;
    const std::vector<uint8_t> file = encodeReplay(custom.replay);
    ASSERT_EQ(
        decodeReplaySummary(file.data(), std::min(file.size(), replaySummaryBytes), tag, summary),
        ReplayFault::None);
    EXPECT_TRUE(summary == custom.replay.summary);
    // A replay from this build carries determinismTag, unlike the OtherBuild case.
    EXPECT_EQ(tag, determinismTag);
}

TEST(ReplayRecorder, FollowsNamesAndDropsRepeatedForfeits) {
    Game game(5);
    game.configureBattle(BattleRules::FreeForAll);
    ReplayRecorder recorder;
    const ReplayEngines before = enginesOf(game);
    game.resetMatch();
    // The match id is "42" and the date is 0.
    recorder.begin(replayStartOf(game, before, ReplayOpening::NewMatch, {}, ""), 0, "42");
    const std::array<InputState, 8> none{};
    recorder.tick(game, none, 0);
    game.step(tickLength, none);
    game.pilotNames[3] = "NOVA";
    game.waitingSeats = 0x10;
    game.rankedForfeit(2);
    recorder.forfeit(2);
    // A second forfeit of the same seat is dropped.
    recorder.forfeit(2);
    recorder.tick(game, none, 0);
    game.step(tickLength, none);
    game.pilotNames[3] = "NOVA2";
    const Replay replay = recorder.finish(game);

    using Kind = ReplayEvent::Kind;
    // Events carry the number of ticks recorded so far. The forfeit and the first rename happen
    // after one tick, so both are stamped 1. The waiting seats and the name are noticed on the
    // next tick call. NOVA2 is set after the second tick and is only noticed at finish, so it is
    // stamped 2.
    const std::vector<ReplayEvent> expected = {
        {1, Kind::Forfeit, 2, {}},
        {1, Kind::Name, 3, "NOVA"},
        {1, Kind::WaitingSeats, 0x10, {}},
        {2, Kind::Name, 3, "NOVA2"},
    };
    EXPECT_EQ(replay.events, expected);
    EXPECT_EQ(replay.summary.matchId, "42");
    // finish ends the recording.
    EXPECT_FALSE(recorder.recording());

    ReplayRun run(std::make_shared<const Replay>(replay));
    while (!run.finished())
        run.step();
    EXPECT_TRUE(run.matchesEnd());
    // Playback applies the logged name events.
    EXPECT_EQ(run.game().pilotNames[3], "NOVA2");
}

TEST(ReplayRecorder, PacksInputsIntoSevenBits) {
    // Every one of the 128 seven-bit values must survive unpacking and packing again.
    for (int bits = 0; bits < 128; ++bits)
        EXPECT_EQ(packReplayInput(unpackReplayInput(static_cast<uint8_t>(bits))), bits);
    InputState input;
    input.reverse = true;
    // reverse alone packs to 64, the highest of the seven bits.
    EXPECT_EQ(packReplayInput(input), 64);
}

}  // namespace
}  // namespace vs3
