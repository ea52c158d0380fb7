/*
 * Checks seekReplay against a ReplayIndex of snapshots taken every N ticks. Seeking to any tick,
 * forward or back, must give the same state hash and terrain as stepping one ReplayRun straight
 * from the start. This must hold even across the terrain rebuilds of RANDOM FRONTIER rounds.
 * Seeking must also work with an empty index, and indexReplay must stop when its flag is set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "game/replay_run.hpp"
#include "replay_fixture.hpp"

namespace vs3 {
namespace {

// A duel on RANDOM FRONTIER: its terrain is built anew every round, so seeks cross rebuilds.
std::shared_ptr<const Replay> roundsOnNewTerrain() {
    Opened o = openMatch(31, ArenaId::RandomFrontier, MatchMode::HumanVsHuman);
    // The run lasts at most 5000 ticks with two scripted humans, and recording stops early if the
    // match ends.
    RecordedMatch match = recordLocalMatch(std::move(o.game), 5000, 2, o.buildRng, "",
                                           ReplayOpening::NewMatch, o.before);
    int rounds = 0;
    // The bool adds 1 for each NextRound event.
    for (const ReplayEvent& e : match.replay.events)
        rounds += e.kind == ReplayEvent::Kind::NextRound;
    EXPECT_GE(rounds, 2) << "the sample should cross terrain rebuilds";
    return std::make_shared<const Replay>(std::move(match.replay));
}

TEST(ReplaySeek, LandsOnTheStateOfPlayingStraightThrough) {
    const auto replay = roundsOnNewTerrain();
    ReplayIndex index;
    const std::atomic<bool> stop{false};
    // A snapshot is taken every 300 ticks. For 5000 recorded ticks that is 5000 / 300 + 1 = 17
    // entries, which the size check below expects.
    indexReplay(replay, index, stop, 300);
    ASSERT_TRUE(index.completed());
    // The index ran to the end, and its final state agrees with the one the recording kept.
    EXPECT_TRUE(index.endMatches());
    EXPECT_EQ(index.size(), replay->ticks.size() / 300 + 1);

    // Straight through, noting the state at every target.
    const uint32_t length = static_cast<uint32_t>(replay->ticks.size());
    // The targets are unsorted, so seeks go both backward and forward. 2999, 3000 and 3001 sit
    // just before, on and after the snapshot at 10 × 300.
    const std::vector<uint32_t> targets = {4000, 10, 2999, 3000, 3001, length, 0, 1500, 4999};
    std::map<uint32_t, std::pair<uint64_t, std::vector<uint8_t>>> expected;
    ReplayRun straight(replay);
    // The state is noted before stepping, so expected[t] is the game after t steps, and the bound
    // includes the state after the final tick.
    for (uint32_t tick = 0; tick <= length; ++tick) {
        if (std::find(targets.begin(), targets.end(), tick) != targets.end())
            expected[tick] = {gameStateHash(straight.game()), straight.game().terrain};
        straight.step();
    }

    ReplayRun run(replay);
    for (const uint32_t target : targets) {
        // All seeks reuse one run, so each starts from wherever the previous seek left it.
        seekReplay(run, index, target);
        ASSERT_EQ(run.tick(), target);
        EXPECT_EQ(gameStateHash(run.game()), expected[target].first) << "at " << target;
        EXPECT_TRUE(run.game().terrain == expected[target].second) << "terrain at " << target;
    }
    seekReplay(run, index, length);
    EXPECT_TRUE(run.matchesEnd());
}

TEST(ReplaySeek, WorksBeforeTheIndexHasAnything) {
    const auto replay = roundsOnNewTerrain();
    ReplayIndex empty;
    ReplayRun run(replay);
    // With nothing indexed, going back to 200 and forward again to 700 must rebuild exactly the
    // state first reached at 700.
    seekReplay(run, empty, 700);
    const uint64_t ahead = gameStateHash(run.game());
    seekReplay(run, empty, 200);
    seekReplay(run, empty, 700);
    EXPECT_EQ(gameStateHash(run.game()), ahead);
}

TEST(ReplaySeek, TheIndexStopsWhenAsked) {
    const auto replay = roundsOnNewTerrain();
    ReplayIndex index;
    // The flag is already set, so indexing quits before it completes.
    const std::atomic<bool> stop{true};
    indexReplay(replay, index, stop);
    EXPECT_FALSE(index.completed());
}

}  // namespace
}  // namespace vs3
