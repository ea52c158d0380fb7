#include <gtest/gtest.h>

#include "replay_fixture.hpp"

namespace vs3 {
namespace {

// The end states of three short recorded matches under the current determinism tag. A change
// to the simulation that fails this (and the golden replay hashes) must also change
// determinismTag, so that replays recorded before it are refused instead of shown wrong; then
// put the new tag and the printed hashes here.
TEST(DeterminismTag, NamesTheRecordedEndStates) {
    const struct {
        ArenaId arena;
        MatchMode mode;
        int humans;
        uint64_t hash;
    } matches[] = {
        {ArenaId::EkolosCavern, MatchMode::HumanVsCpu, 1, 0x17f503b314be906cull},
        {ArenaId::MetarolaRun, MatchMode::SpeedRace, 1, 0x1da0c0ecd606d5dull},
        {ArenaId::RandomFrontier, MatchMode::FreeForAllVsSevenCpu, 1, 0xc9bb62ff9ec2bfa6ull},
    };
    EXPECT_EQ(determinismTag, "VS3-SIM-1");
    for (const auto& m : matches) {
        Opened o = openMatch(0xC0FFEE, m.arena, m.mode);
        const RecordedMatch match = recordLocalMatch(std::move(o.game), 1200, m.humans, o.buildRng,
                                                     "", ReplayOpening::NewMatch, o.before);
        EXPECT_EQ(match.replay.endHash, m.hash)
            << modeName(m.mode) << ": 0x" << std::hex << match.replay.endHash
            << " - the simulation changed: bump determinismTag with these hashes";
    }
}

}  // namespace
}  // namespace vs3
