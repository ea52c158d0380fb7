/*
 * Checks the readers of season statistics pages. A period is nine TAB-separated figures that must
 * agree with one another. A page is five fields whose season and player must echo the ones asked
 * for. Every refused case also checks that the output it was handed keeps its earlier value, so a
 * failed parse never leaves a half-written period or page behind.
 */
#include <gtest/gtest.h>

#include "accounts/pages.hpp"

namespace vs3::accounts {
namespace {

TEST(ParseSeasonStatsPeriod, FiguresMustAgree) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"no kills known", "10\t4\t1\t3\t40\t2.5\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE", true},
        {"win share off", "10\t4\t1\t3\t41\t2.5\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE", false},
        {"best streak above wins", "10\t4\t1\t5\t40\t2.5\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE",
         false},
        {"current above best", "10\t4\t3\t2\t40\t2.5\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE",
         false},
        {"wins above matches", "3\t4\t0\t0\t100\t1\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE", false},
        {"thirds within tolerance", "3\t1\t0\t1\t33.333333333333336\t2\t7\t3\t2.3333333333333335",
         true},
        {"ratio off", "3\t1\t0\t1\t33.333333333333336\t2\t7\t3\t2.3334", false},
        {"no deaths, no ratio", "3\t1\t0\t1\t33.333333333333336\t2\t7\t0\tUNAVAILABLE", true},
        {"no deaths with ratio", "3\t1\t0\t1\t33.333333333333336\t2\t7\t0\t7", false},
        {"kills without deaths", "3\t1\t0\t1\t33.333333333333336\t2\t7\tUNAVAILABLE\tUNAVAILABLE",
         false},
        {"ratio missing", "3\t1\t0\t1\t33.333333333333336\t2\t7\t3\tUNAVAILABLE", false},
        {"average place below 1", "2\t0\t0\t0\t0\t0.5\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE",
         false},
        {"average place above 8", "2\t0\t0\t0\t0\t8.5\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE",
         false},
        {"negative win share",
         "2\t0\t0\t0\t-0.0000000001\t3\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE", false},
        {"win share missing", "2\t0\t0\t0\tUNAVAILABLE\t3\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE",
         false},
        {"no matches",
         "0\t0\t0\t0\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE", true},
        {"no matches with kills", "0\t0\t0\t0\tUNAVAILABLE\tUNAVAILABLE\t0\t0\tUNAVAILABLE", false},
        {"no matches with share",
         "0\t0\t0\t0\t0\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE", false},
        {"eight items", "0\t0\t0\t0\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE", false},
        {"lower-case word",
         "0\t0\t0\t0\tunavailable\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE\t"
         "UNAVAILABLE",
         false},
        {"matches not canonical", "010\t4\t1\t3\t40\t2.5\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An engaged period holding 99 matches acts as a marker: a refusal must leave it engaged
        // and unchanged.
        std::optional<SeasonStatsPeriod> period{std::in_place};
        period->matches = 99;
        EXPECT_EQ(parseSeasonStatsPeriod(c.text, period), c.ok);
        if (!c.ok) {
            ASSERT_TRUE(period.has_value());
            EXPECT_EQ(period->matches, 99);
        }
    }
    // Starting disengaged shows that a successful parse engages the optional itself.
    std::optional<SeasonStatsPeriod> period;
    ASSERT_TRUE(parseSeasonStatsPeriod(
        "3\t1\t0\t1\t33.333333333333336\t2\t7\t3\t2.3333333333333335", period));
    ASSERT_TRUE(period);
    EXPECT_EQ(period->kills, 7);
    EXPECT_EQ(period->deaths, 3);
    EXPECT_DOUBLE_EQ(*period->killDeathRatio, 7.0 / 3.0);
    EXPECT_DOUBLE_EQ(*period->averagePlace, 2);
    // The single word UNAVAILABLE stands for a whole period with no data; it is accepted and
    // clears the optional.
    ASSERT_TRUE(parseSeasonStatsPeriod("UNAVAILABLE", period));
    EXPECT_FALSE(period);
    // Six figures followed by 1100 zeros, well over a thousand bytes; refusing it must leave the
    // freshly set period engaged.
    const std::string tooLong = "10\t4\t1\t3\t40\t2.5" + std::string(1100, '0');
    period = SeasonStatsPeriod{};
    EXPECT_FALSE(parseSeasonStatsPeriod(tooLong, period));
    EXPECT_TRUE(period);
}

TEST(ParseSeasonStats, HeaderEchoesTheRequest) {
    const std::string period = "10\t4\t1\t3\t40\t2.5\tUNAVAILABLE\tUNAVAILABLE\tUNAVAILABLE";
    // The fields are the header, the season, the player identity, the season period and the
    // all-time period.
    const Fields good = {"SEASON_STATS", "7", "cpu-profile:2", period, "UNAVAILABLE"};
    SeasonStatsPage page;
    ASSERT_TRUE(parseSeasonStats(good, "7", "cpu-profile:2", page));
    EXPECT_EQ(page.season, 7);
    EXPECT_EQ(page.player, "cpu-profile:2");
    ASSERT_TRUE(page.seasonPeriod);
    EXPECT_EQ(page.seasonPeriod->wins, 4);
    // An all-time period of UNAVAILABLE yields no value rather than a refusal.
    EXPECT_FALSE(page.allTime);

    struct Case {
        const char* name;
        Fields fields;
        std::string season, player;
    };
    // Each page here is refused even when season and player echo the request: season 0, the
    // largest 64-bit season, an identity such as self, a wrong header or field count, or an
    // all-time period that is not nine figures.
    const Case cases[] = {
        {"other season", good, "8", "cpu-profile:2"},
        {"other player", good, "7", "cpu-profile:3"},
        {"wrong header", {"SEASON", "7", "cpu-profile:2", period, period}, "7", "cpu-profile:2"},
        {"four fields", {"SEASON_STATS", "7", "cpu-profile:2", period}, "7", "cpu-profile:2"},
        {"season 0", {"SEASON_STATS", "0", "human:1", period, period}, "0", "human:1"},
        {"largest season",
         {"SEASON_STATS", "9223372036854775807", "human:1", period, period},
         "9223372036854775807",
         "human:1"},
        {"not an identity", {"SEASON_STATS", "7", "self", period, period}, "7", "self"},
        {"bad all-time period", {"SEASON_STATS", "7", "human:1", period, "1"}, "7", "human:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A stale page with season 3 and no player must come through every refusal untouched.
        SeasonStatsPage stale;
        stale.season = 3;
        EXPECT_FALSE(parseSeasonStats(c.fields, c.season, c.player, stale));
        EXPECT_EQ(stale.season, 3);
        EXPECT_TRUE(stale.player.empty());
    }
}

}  // namespace
}  // namespace vs3::accounts
