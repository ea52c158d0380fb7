/*
 * Tests the ranked ladder. planLadderMatch chooses which waiting entrants go into a match and when
 * CPUs fill the empty seats. The hooks from makeLadderHooks store a finished match's ratings and
 * recording, and those then show on the ranking page. The planner table runs without a database;
 * the hooks test runs once per backend given by VS3_BOTH_BACKENDS.
 */
#include "host/ranked/ladder.hpp"

#include <gtest/gtest.h>

#include "host/log.hpp"
#include "host/pages/ranking_view.hpp"
#include "host/storage/storage.hpp"
#include "test_database.hpp"

namespace vs3::host {
namespace {

// Builds count entrants named human:1, human:2 and so on. The first arrives at firstSince and each
// next one a second later, so human:1 has waited longest.
std::vector<ranked::MatchmakingEntrant> entrants(int count, double firstSince) {
    std::vector<ranked::MatchmakingEntrant> out;
    for (int i = 0; i < count; ++i)
        out.push_back(
            {"human:" + std::to_string(i + 1), "P" + std::to_string(i + 1), false, firstSince + i});
    return out;
}

TEST(Ladder, ThePlannerTakesTheLongestWaitingAndFillsWithCpusOnlyAfterTheWait) {
    // The oldest entrant arrived at 100. Three humans with CPUs allowed get nothing at 110, but at
    // 120 they get a match with five CPUs filling the eight seats; one human at 121 gets three
    // CPUs in a four-seat match. So the fill happens after more than 10 and at most 20 seconds of
    // waiting. Without CPUs, three humans never start, eight start at once, and of eleven only the
    // eight longest waiting are taken.
    struct Case {
        int humans;
        double now;  // the oldest arrived at 100
        bool allowCpus;
        uint32_t playerCount;
        size_t expectedHumans;
        size_t expectedCpus;
    } cases[] = {
        {0, 500, true, 8, 0, 0},  {3, 110, true, 8, 0, 0},  {3, 120, true, 8, 3, 5},
        {3, 500, false, 8, 0, 0}, {8, 110, false, 8, 8, 0}, {11, 110, true, 8, 8, 0},
        {4, 101, false, 4, 4, 0}, {1, 121, true, 4, 1, 3},
    };
    for (const Case& c : cases) {
        LadderOptions options;
        options.playerCount = c.playerCount;
        options.allowCpus = c.allowCpus;
        ranked::matchmaking::Plan plan = planLadderMatch(entrants(c.humans, 100), c.now, options);
        size_t humans = 0, cpus = 0;
        for (size_t i = 0; i < plan.selections.size(); ++i) {
            const ranked::Player& p = plan.selections[i];
            if (p.cpu) {
                ++cpus;
                // CPUs are named cpu-profile:1, cpu-profile:2 and so on, in the order they appear
                // in the plan.
                EXPECT_EQ(p.identity, "cpu-profile:" + std::to_string(cpus));
            } else {
                // Humans must appear in arrival order, human:1 first.
                EXPECT_EQ(p.identity, "human:" + std::to_string(++humans)) << "oldest first";
            }
        }
        EXPECT_EQ(humans, c.expectedHumans) << c.humans << " at " << c.now;
        EXPECT_EQ(cpus, c.expectedCpus) << c.humans << " at " << c.now;
        if (!plan.selections.empty()) {
            // materializePlan gets a fresh list of the same entrants, as the server would hold it,
            // and must accept the plan without throwing.
            std::vector<ranked::MatchmakingEntrant> list = entrants(c.humans, 100);
            EXPECT_NO_THROW(ranked::materializePlan(plan, list)) << "the server accepts it";
        }
    }
}

class LadderTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { VS3_NEED_BACKEND(); }
};
VS3_BOTH_BACKENDS(LadderTest);

TEST_P(LadderTest, FinishedMatchesMoveRatingsAndShowOnTheRankedPage) {
    Log log;
    log.setQuiet(true);
    TestStorage backing(GetParam());
    Storage& storage = *backing.storage;
    LadderOptions options;
    options.playerCount = 4;
    options.seasonStart = 1'000'000;
    // The clock is 500 seconds past the season start, so the match counts in season 1, which every
    // lookup below reads.
    options.wallClock = [] { return int64_t{1'000'500}; };
    std::shared_ptr<ranked::Hooks> hooks = makeLadderHooks(storage, log, options);
    ranked::Match match;
    std::vector<ranked::Player> players = {{"human:7", "Ace", false},
                                           {"human:8", "Bob", false},
                                           {"cpu-profile:1", "CPU ONE", true},
                                           {"cpu-profile:2", "CPU TWO", true}};
    match.start(*hooks, players);
    ASSERT_TRUE(match.active());
    // As the checks below show, Ace comes out the winner and CPU ONE finishes fourth.
    match.placements = {0, 2, 4, 3};
    const std::string id = match.id;
    // There is one Combat per player, in the players' order. Ace's Combat{3, 0} is what gives Ace
    // the 3 kills checked below.
    match.finish(*hooks, {ranked::Combat{3, 0}, ranked::Combat{1, 1}, ranked::Combat{0, 2},
                          ranked::Combat{0, 1}});
    EXPECT_FALSE(match.active());
    // The room hands over the recording after the result; it is kept with the match.
    hooks->recorded(id, {'V', 'S', '3', 0, 1});
    std::string digest;
    // The replay is looked up by the numeric form of the match id.
    EXPECT_EQ(storage.replay(std::stoll(id), digest), (std::vector<uint8_t>{'V', 'S', '3', 0, 1}));

    std::optional<Rating> ace = storage.rating(1, "human:7");
    ASSERT_TRUE(ace);
    // Ratings move from 25: the winner rises above it and the fourth-placed CPU falls below it.
    EXPECT_GT(ace->mu, 25);
    EXPECT_EQ(ace->matches, 1);
    EXPECT_EQ(ace->wins, 1);
    EXPECT_EQ(ace->kills, 3);
    EXPECT_LT(storage.rating(1, "cpu-profile:1")->mu, 25);
    EXPECT_EQ(storage.boardRank(1, "human:7"), 1);

    // The ranking page is split into text blocks, each of which must fit in 1024 bytes, as the
    // loop at the end checks.
    RankingTexts texts = rankingTexts(storage, 1, "human:7", 0);
    EXPECT_NE(texts.blocks[0].find("RANK 1 OF 4"), std::string::npos) << texts.blocks[0];
    EXPECT_NE(texts.blocks[0].find("LAST PLACES 1"), std::string::npos);
    EXPECT_EQ(texts.blocks[1].rfind("#1 Ace ", 0), 0u) << texts.blocks[1];
    EXPECT_NE(texts.blocks[3].find("WINNER Ace"), std::string::npos) << texts.blocks[3];
    EXPECT_NE(texts.blocks[3].find("4 CPU ONE\tcpu-profile:1\n"), std::string::npos);
    for (const std::string& block : texts.blocks)
        EXPECT_LE(block.size(), 1024u);
}

}  // namespace
}  // namespace vs3::host
