/*
 * Tests rateMatch and shownRating: it checks the direction of rating moves, ties, upsets and
 * roster checks, starting from default skills of mu 25 and sigma 25/3.
 */
#include "host/ranked/ratings.hpp"

#include <gtest/gtest.h>

namespace vs3::host {
namespace {

TEST(Ratings, WinnersRiseLosersFallAndEveryoneBecomesSurer) {
    std::vector<Skill> fresh(4);
    std::vector<Skill> after = rateMatch(fresh, {1, 2, 3, 4});
    for (size_t i = 0; i + 1 < after.size(); ++i)
        EXPECT_GT(after[i].mu, after[i + 1].mu);
    EXPECT_GT(after[0].mu, 25);
    EXPECT_LT(after[3].mu, 25);
    for (const Skill& s : after)
        EXPECT_LT(s.sigma, 25.0 / 3.0);
    // Between two equal pilots the winner gains what the loser gives.
    std::vector<Skill> duel = rateMatch(std::vector<Skill>(2), {2, 1});
    // With equal pilots, the gain and the loss are the same size and both become equally sure.
    EXPECT_NEAR(duel[1].mu - 25, 25 - duel[0].mu, 1e-9);
    EXPECT_NEAR(duel[0].sigma, duel[1].sigma, 1e-12);
}

TEST(Ratings, TiesShareTheirChange) {
    std::vector<Skill> after = rateMatch(std::vector<Skill>(5), {1, 2, 2, 4, 4});
    EXPECT_NEAR(after[1].mu, after[2].mu, 1e-12);
    EXPECT_NEAR(after[3].mu, after[4].mu, 1e-12);
    EXPECT_GT(after[0].mu, after[1].mu);
}

TEST(Ratings, AnUpsetMovesMoreThanAnExpectedResult) {
    Skill strong{35, 3}, weak{15, 3};
    std::vector<Skill> expected = rateMatch({strong, weak}, {1, 2});
    std::vector<Skill> upset = rateMatch({strong, weak}, {2, 1});
    // The weak pilot's upset gain must exceed the strong pilot's expected gain.
    EXPECT_GT(upset[1].mu - weak.mu, expected[0].mu - strong.mu);
    EXPECT_LT(upset[0].mu, strong.mu);
}

TEST(Ratings, ShownRatingAndRosterChecks) {
    // shownRating(30, 2) is 2400 and shownRating(20, 7) is -100, so a high sigma can push the
    // shown value below zero.
    EXPECT_EQ(shownRating(30, 2), 2400);
    EXPECT_EQ(shownRating(20, 7), -100);
    EXPECT_THROW(rateMatch(std::vector<Skill>(2), {1}), std::invalid_argument);
    // A lone pilot keeps mu 25.
    EXPECT_EQ(rateMatch(std::vector<Skill>(1), {1})[0].mu, 25) << "one pilot learns nothing";
}

}  // namespace
}  // namespace vs3::host
