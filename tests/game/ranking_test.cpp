/*
 * Pins the ranking file format written by Ranking::save and read by Ranking::load: the magic
 * VS3R1, then two duel scores and five best race times as text. save must give the same bytes
 * whatever formatting the caller's stream carries. load accepts any white space and ignores
 * trailing content, but rejects every bad value and leaves the object untouched.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "game/game.hpp"

namespace vs3 {
namespace {

Ranking sample() {
    Ranking ranking;
    ranking.duelScores = {250, 300};
    // Times are written with six significant digits, so 123.4567 becomes 123.457 and reads back
    // only near the original.
    ranking.bestRaceTimes = {0, 41.25f, 123.4567f, 180, 9.5f};
    return ranking;
}

std::string text(const Ranking& ranking) {
    std::ostringstream out;
    ranking.save(out);
    return out.str();
}

TEST(Ranking, WritesTheFileByteForByte) {
    EXPECT_EQ(text(sample()), "VS3R1\n250 300\n0\n41.25\n123.457\n180\n9.5\n");
    // An empty Ranking writes zeros for both scores and all five times.
    EXPECT_EQ(text(Ranking{}), "VS3R1\n0 0\n0\n0\n0\n0\n0\n");
}

TEST(Ranking, IgnoresTheCallersStreamFormatting) {
    std::ostringstream out;
    // Under these flags 123.4567 would print as 123.46 and 0 as 0.00, so save must set its own
    // formatting.
    out.precision(2);
    out << std::fixed;
    sample().save(out);
    EXPECT_EQ(out.str(), text(sample()));
}

TEST(Ranking, ReadsWhatItWrites) {
    Ranking read;
    std::istringstream in(text(sample()));
    ASSERT_TRUE(read.load(in));
    EXPECT_EQ(read.duelScores, sample().duelScores);
    EXPECT_EQ(read.bestRaceTimes[1], 41.25f);
    EXPECT_NEAR(read.bestRaceTimes[2], 123.457f, 1e-4);
    EXPECT_EQ(read.bestRaceTimes[3], 180.0f);
}

TEST(Ranking, ToleratesAnyWhiteSpaceAndIgnoresTrailingContent) {
    const char* accepted[] = {
        "VS3R1 1 2 0 0 0 0 0",
        "VS3R1\r\n1 2\r\n0\r\n0\r\n0\r\n0\r\n0\r\n",
        "  VS3R1\n\n 1\t2 0 0 0 0 0 and then anything",
        "VS3R1 0 100000000 180 0 0 0 0.001",
    };
    for (const char* file : accepted) {
        Ranking read;
        std::istringstream in(file);
        EXPECT_TRUE(read.load(in)) << file;
    }
}

TEST(Ranking, RejectsAnyFaultAndChangesNothing) {
    const char* rejected[] = {
        "",
        "VS3R2 1 2 0 0 0 0 0",          // other magic
        "vs3r1 1 2 0 0 0 0 0",          // magic is case-sensitive
        "VS3R1 -1 2 0 0 0 0 0",         // negative duel score
        "VS3R1 1 100000001 0 0 0 0 0",  // duel score above the limit
        "VS3R1 1 99999999999 0 0 0 0 0",
        "VS3R1 1 2 0 180.5 0 0 0",  // race time above three minutes
        "VS3R1 1 2 0 -0.5 0 0 0",   // negative race time
        "VS3R1 1 2 0 nan 0 0 0",
        "VS3R1 1 2 0 inf 0 0 0",
        "VS3R1 1 2 0 1e40 0 0 0",
        "VS3R1 1 2 0 0 0 0",  // truncated: four times
        "VS3R1 1",
        "VS3R1 1 x 0 0 0 0 0",  // garbage
        "\x01\x02\x03 garbage",
    };
    for (const char* file : rejected) {
        // Starting from sample shows that a failed load changes no field, even after a valid
        // prefix.
        Ranking read = sample();
        std::istringstream in(file);
        EXPECT_FALSE(read.load(in)) << file;
        EXPECT_EQ(read, sample()) << file;
    }
}

}  // namespace
}  // namespace vs3
