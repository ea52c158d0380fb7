/*
 * Tests two helpers for player profiles. profileResponseMatches decides whether a PROFILE reply
 * answers the name that was asked for. profileLinks turns four text blocks of a page into
 * clickable links with fixed screen rectangles, where each line pairs a label and an identity
 * split by a TAB.
 */
#include <gtest/gtest.h>

#include "accounts/pages.hpp"

namespace vs3::accounts {
namespace {

// A reply needs five fields and the exact PROFILE header. "self" matches a human identity but not
// a CPU one. An identity with a leading zero is refused even when it was asked for with the same
// spelling.
TEST(ProfileResponse, MatchesTheRequestedName) {
    struct Case {
        Fields fields;
        std::string name;
        bool ok;
    };
    const Case cases[] = {
        {{"PROFILE", "human:4", "A", "B", "C"}, "self", true},
        {{"PROFILE", "human:4", "", "", ""}, "human:4", true},
        {{"PROFILE", "cpu-profile:3", "A", "B", "C"}, "self", false},
        {{"PROFILE", "cpu-profile:3", "A", "B", "C"}, "cpu-profile:3", true},
        {{"PROFILE", "cpu-profile:8", "A", "B", "C"}, "cpu-profile:8", false},
        {{"PROFILE", "human:4", "A", "B", "C"}, "human:5", false},
        {{"PROFILE", "human:04", "A", "B", "C"}, "human:04", false},
        {{"PROFILE", "human:4", "A", "B"}, "human:4", false},
        {{"PROFILES", "human:4", "A", "B", "C"}, "human:4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields[1] + " for " + c.name);
        EXPECT_EQ(profileResponseMatches(c.fields, c.name), c.ok);
    }
}

// The "self" link comes first, at (330, 605). Block 1 rows sit at y = 124 + 26 row with height 25,
// and every line there takes a row, even one without a TAB or one naming "self", though neither
// makes a link. Block 3 rows sit at y = 474 + 18 row, and there the heading and cpu-profile:9 take
// no row. Blocks 0 and 2 give no links here.
TEST(ProfileLinks, PlayersKeepTheirRowsParticipantsDoNot) {
    const std::array<std::string, 4> blocks = {
        "#3 NOVA\thuman:1\n",
        "1 ACE 1500\thuman:7\nPLACEMENT PENDING\n2 VEGA 1400\tcpu-profile:2\n3 X\tself\n"
        "4 Y\thuman:9",
        "S1 ACE\thuman:7\n",
        "MATCH 12 AT 1700000000\n1 ACE\thuman:7\n2 BOT\tcpu-profile:9\n3 VEGA\tcpu-profile:2\n",
    };
    const std::vector<ProfileLink> links = profileLinks(blocks);
    struct Expected {
        const char* name;
        const char* label;
        int x, y, width, height;
    };
    const Expected expected[] = {
        {"self", "MY PROFILE [P]", 330, 605, 290, 32},
        {"human:7", "1 ACE 1500", 660, 124, 560, 25},
        // The pending line without a TAB keeps row 1.
        {"cpu-profile:2", "2 VEGA 1400", 660, 124 + 2 * 26, 560, 25},
        {"human:9", "4 Y", 660, 124 + 4 * 26, 560, 25},
        // Heading and the invalid CPU number take no row among the participants.
        {"human:7", "1 ACE", 660, 474, 560, 18},
        {"cpu-profile:2", "3 VEGA", 660, 474 + 18, 560, 18},
    };
    ASSERT_EQ(links.size(), std::size(expected));
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(links[i].name, expected[i].name);
        EXPECT_EQ(links[i].label, expected[i].label);
        EXPECT_EQ(links[i].x, expected[i].x);
        EXPECT_EQ(links[i].y, expected[i].y);
        EXPECT_EQ(links[i].width, expected[i].width);
        EXPECT_EQ(links[i].height, expected[i].height);
    }
}

// Block 1 stops after ten rows and block 3 after eight, so 12 and 9 lines give 1 + 10 + 8 links.
// The tenth row of block 1 sits at 124 + 9 × 26 = 358 and the eighth of block 3 at 474 + 7 × 18 =
// 600. With every block empty only the "self" link remains.
TEST(ProfileLinks, BlocksStopAtTheirRowLimits) {
    std::array<std::string, 4> blocks;
    for (int i = 1; i <= 12; ++i)
        blocks[1] += "P" + std::to_string(i) + "\thuman:" + std::to_string(i) + "\n";
    for (int i = 1; i <= 9; ++i)
        blocks[3] += "Q\thuman:" + std::to_string(i) + "\n";
    const std::vector<ProfileLink> links = profileLinks(blocks);
    ASSERT_EQ(links.size(), 1u + 10u + 8u);
    EXPECT_EQ(links[10].name, "human:10");
    EXPECT_EQ(links[10].y, 124 + 9 * 26);
    EXPECT_EQ(links[18].y, 474 + 7 * 18);
    EXPECT_EQ(profileLinks({}).size(), 1u);
}

}  // namespace
}  // namespace vs3::accounts
