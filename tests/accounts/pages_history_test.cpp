/*
 * Tests the readers for match-history replies. historyRatings turns five rating items into before,
 * after and change values, parseHistory fills a HistoryPage from a HISTORY reply, and
 * parseHistoryMatch fills participant rows from a HISTORY_MATCH reply. The helpers below build
 * replies as Fields; a history row is an id, time, season, sequence, place and five rating items.
 * A reader either accepts the whole reply or leaves its output exactly as it was, and the stale
 * page and stale row vector check this after each refusal.
 */
#include <gtest/gtest.h>

#include "accounts/pages.hpp"

namespace vs3::accounts {
namespace {

// Mean 20 and spread 2 give the shown rating floor(100 (20 - 6)) = 1400.
const std::string rated = "20 2 21 2 100";
// Five UNAVAILABLE items leave all three rating values empty instead of failing the row.
const std::string unrated = "UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE";

// Season is fixed at 3 so tests can check rows[i].season; time and sequence together form the
// row's cursor pair.
std::string historyLine(const std::string& id, int64_t time, int64_t sequence,
                        const std::string& ratings = rated, int place = 2) {
    return id + " " + std::to_string(time) + " 3 " + std::to_string(sequence) + " " +
           std::to_string(place) + " " + ratings + "\n";
}

// Eight fields: header, player, token, next time, next sequence and three row texts, of which only
// the first is filled here; the token defaults to 5000 so the row times used in these tests stay
// at or below it.
Fields historyReply(const std::string& rows, int64_t nextTime = 0, int64_t nextSequence = 0,
                    const std::string& player = "human:12") {
    return {"HISTORY", player, "5000", std::to_string(nextTime), std::to_string(nextSequence),
            rows,      "",     ""};
}

HistoryRow rowWithId(const std::string& id) {
    HistoryRow row;
    row.id = id;
    return row;
}

// Token 77 and a single row "old" mark a page that a successful parse would replace, so a failed
// parse shows up as finding them unchanged.
HistoryPage stalePage() {
    HistoryPage page;
    page.token = 77;
    page.rows.push_back(rowWithId("old"));
    return page;
}

void expectStale(const HistoryPage& page) {
    EXPECT_EQ(page.token, 77);
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].id, "old");
}

// Before and after each come from a mean and spread as floor(100 (mean - 3 spread)), and the
// change item must equal after minus before: "1 2 1 1.5 150" gives 100 (1 - 6) = -500 and 100 (1 -
// 4.5) = -350, so the change is 150. In "25 8 25.4 8.1 9.0" the after value 100 (25.4 - 24.3)
// lands just under 110 in floating point and floors to 109, so the change 9 matches. When before
// is unknown the change is neither checked nor kept.
TEST(HistoryRatings, PairsAndChange) {
    struct Case {
        const char* name;
        std::string items;
        bool ok;
        std::optional<double> before, after, change;
    };
    const Case cases[] = {
        {"both rated", rated, true, 1400, 1500, 100},
        {"after rounds down", "25 8 25.4 8.1 9.0", true, 100, 109, 9},
        {"negative ratings", "1 2 1 1.5 150", true, -500, -350, 150},
        {"change off by one", "20 2 21 2 101", false, {}, {}, {}},
        {"change unavailable", "20 2 21 2 UNAVAILABLE", false, {}, {}, {}},
        {"before unknown, change ignored", "UNAVAILABLE UNAVAILABLE 21 2 junk", true, {}, 1500, {}},
        {"nothing known", unrated, true, {}, {}, {}},
        {"half a pair", "20 UNAVAILABLE 21 2 100", false, {}, {}, {}},
        {"zero spread", "20 0 21 2 100", false, {}, {}, {}},
        {"negative spread", "20 -2 21 2 100", false, {}, {}, {}},
        {"four items", "20 2 21 2", false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A leading dummy item puts the rating items at index 1, the offset passed to
        // historyRatings.
        const std::string line = "x " + c.items;
        std::vector<std::string_view> items;
        for (size_t start = 0; start <= line.size();) {
            size_t end = line.find(' ', start);
            if (end == std::string::npos) end = line.size();
            items.push_back(std::string_view(line).substr(start, end - start));
            start = end + 1;
        }
        HistoryRow row;
        // Sentinel values show that a refused row keeps its old fields.
        row.ratingBefore = -1;
        row.ratingAfter = -2;
        row.ratingChange = -3;
        EXPECT_EQ(historyRatings(items, 1, row), c.ok);
        if (c.ok) {
            EXPECT_EQ(row.ratingBefore, c.before);
            EXPECT_EQ(row.ratingAfter, c.after);
            EXPECT_EQ(row.ratingChange, c.change);
        } else {
            EXPECT_EQ(row.ratingBefore, -1);
            EXPECT_EQ(row.ratingChange, -3);
        }
    }
}

TEST(ParseHistory, ReadsAPage) {
    HistoryPage page = stalePage();
    const Fields fields =
        historyReply(historyLine("m-9", 4000, 2) + historyLine("m-8", 4000, 1, unrated, 8) +
                         historyLine("m-7", 3000, 7, rated, 1),
                     3000, 7);
    // "self" is accepted when the reply's player is a human identity; the page then takes the
    // reply's player, token and next cursor in place of the stale ones.
    ASSERT_TRUE(parseHistory(fields, "self", page));
    EXPECT_EQ(page.player, "human:12");
    EXPECT_EQ(page.token, 5000);
    // The next cursor equals the last row's (time, sequence), here (3000, 7), because rows run in
    // strictly descending cursor order.
    EXPECT_EQ(page.nextCursor, HistoryCursor(3000, 7));
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_EQ(page.rows[0].id, "m-9");
    EXPECT_EQ(page.rows[0].season, 3);
    EXPECT_EQ(page.rows[0].ratingChange, 100);
    EXPECT_EQ(page.rows[1].place, 8);
    EXPECT_FALSE(page.rows[1].ratingBefore);
    EXPECT_EQ(page.rows[2].place, 1);
    // A row may be split across the three texts; any white space separates items.
    const std::string row = "m-1\t10 1  1 3 " + rated + "\n";
    // The three texts are joined before splitting, so "10" cut between "m-1\t1" and "0 1 ..."
    // still reads as time 10, and the tab and the double space each act as one separator. This
    // parse replaces all three earlier rows, and its (0, 0) next cursor marks the final page.
    ASSERT_TRUE(
        parseHistory({"HISTORY", "human:12", "5000", "0", "0", row.substr(0, 5), row.substr(5), ""},
                     "human:12", page));
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].time, 10);
    EXPECT_EQ(page.nextCursor, HistoryCursor(0, 0));
}

// Each case breaks one rule. A page has at most ten rows, with cursor pairs strictly descending.
// The next cursor is either (0, 0) or the last row's pair, and never comes without rows. The token
// is not 0 and is at least every row time and the cursor time. Sequence is not 0, place is 1 to 8,
// and each row has exactly ten items with no empty lines. Ids are at most 128 characters. The
// player must match the request: "self" matches only a human identity, and cpu-profile:8 is
// refused.
TEST(ParseHistory, RejectsMalformedPages) {
    std::string eleven, ascending;
    for (int i = 0; i < 11; ++i)
        eleven += historyLine("m" + std::to_string(i), 4000 - i, 1);
    ascending = historyLine("a", 1000, 1) + historyLine("b", 2000, 1);
    const std::string two = historyLine("a", 2000, 1) + historyLine("b", 1000, 4);
    struct Case {
        const char* name;
        Fields fields;
        std::string name_ = "human:12";
    };
    // Starts from the valid two-row page with next cursor (1000, 4) and replaces one field, so the
    // result fails only because of that field.
    const auto with = [&](size_t index, const std::string& value) {
        Fields fields = historyReply(two, 1000, 4);
        fields[index] = value;
        return fields;
    };
    const Case cases[] = {
        {"eleven rows", historyReply(eleven)},
        {"ascending rows", historyReply(ascending)},
        {"equal cursor pairs", historyReply(historyLine("a", 1000, 1) + historyLine("b", 1000, 1))},
        {"next cursor is not the last row", historyReply(two, 2000, 1)},
        {"next cursor without rows", historyReply("", 1000, 4)},
        {"half a next cursor", historyReply(two, 1000, 0)},
        {"token older than the cursor", with(2, "999")},
        {"token older than a row", historyReply(historyLine("a", 5001, 1))},
        {"token 0", with(2, "0")},
        {"sequence 0", historyReply(historyLine("a", 10, 0))},
        {"place 9", historyReply(historyLine("a", 10, 1, rated, 9))},
        {"place 0", historyReply(historyLine("a", 10, 1, rated, 0))},
        {"nine items", historyReply("a 10 3 1 2 20 2 21 2\n")},
        {"empty line", historyReply(historyLine("a", 10, 1) + "\n" + historyLine("b", 9, 1))},
        {"id over 128 characters", historyReply(historyLine(std::string(129, 'm'), 10, 1))},
        {"other player", historyReply(two, 1000, 4, "human:13")},
        {"CPU number 8", historyReply(two, 1000, 4, "cpu-profile:8"), "cpu-profile:8"},
        {"wrong header", with(0, "HISTORY_MATCH")},
        {"seven fields",
         [&] {
             Fields fields = historyReply(two, 1000, 4);
             fields.pop_back();
             return fields;
         }()},
        {"self answered with a CPU", historyReply(two, 1000, 4, "cpu-profile:3"), "self"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryPage page = stalePage();
        EXPECT_FALSE(parseHistory(c.fields, c.name_, page));
        expectStale(page);
    }
    // The accepting side of two limits: a 128-character id, and a CPU page asked for by its own
    // identity.
    HistoryPage page;
    EXPECT_TRUE(
        parseHistory(historyReply(historyLine(std::string(128, 'm'), 10, 1)), "human:12", page));
    EXPECT_TRUE(parseHistory(historyReply(two, 0, 0, "cpu-profile:3"), "cpu-profile:3", page));
}

// Participant rows are an identity, a place and five rating items, with no time, so time stays 0;
// "30 1 29 1.5 -250" gives 100 (30 - 3) = 2700 before and 100 (29 - 4.5) = 2450 after. The three
// rows come from the first two texts, and the sixth field yields no row.
TEST(ParseHistoryMatch, ReadsParticipants) {
    const std::string first = "human:12 1 " + rated + "\ncpu-profile:4 2 " + unrated + "\n";
    const std::string second = "human:9 3 30 1 29 1.5 -250\n";
    std::vector<HistoryRow> rows;
    ASSERT_TRUE(parseHistoryMatch({"HISTORY_MATCH", "human:12", "m-9", first, second, "ARENA 2"},
                                  "human:12", "m-9", rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].id, "cpu-profile:4");
    EXPECT_FALSE(rows[1].ratingAfter);
    EXPECT_EQ(rows[2].place, 3);
    EXPECT_EQ(rows[2].ratingBefore, 2700);
    EXPECT_EQ(rows[2].ratingAfter, 2450);
    EXPECT_EQ(rows[2].time, 0);

    std::string nine;
    for (int i = 1; i <= 9; ++i)
        nine += "human:" + std::to_string(i) + " 1 " + rated + "\n";
    struct Case {
        const char* name;
        Fields fields;
        std::string pageName = "human:12", matchId = "m-9";
    };
    // Refused are more than eight participants, a match id or page player other than the one asked
    // for, "self" as the page name or as a participant, rows of six items, place 9, and a seventh
    // field.
    const Case cases[] = {
        {"nine participants", {"HISTORY_MATCH", "human:12", "m-9", nine, "", ""}},
        {"other match", {"HISTORY_MATCH", "human:12", "m-8", first, "", ""}},
        {"other page player", {"HISTORY_MATCH", "human:11", "m-9", first, "", ""}},
        {"page name not an identity", {"HISTORY_MATCH", "self", "m-9", first, "", ""}, "self"},
        {"participant not an identity",
         {"HISTORY_MATCH", "human:12", "m-9", "self 1 " + rated, "", ""}},
        {"six items", {"HISTORY_MATCH", "human:12", "m-9", "human:1 1 20 2 21 2\n", "", ""}},
        {"place 9", {"HISTORY_MATCH", "human:12", "m-9", "human:1 9 " + rated, "", ""}},
        {"seven fields", {"HISTORY_MATCH", "human:12", "m-9", first, "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HistoryRow> stale{rowWithId("old")};
        EXPECT_FALSE(parseHistoryMatch(c.fields, c.pageName, c.matchId, stale));
        ASSERT_EQ(stale.size(), 1u);
        EXPECT_EQ(stale[0].id, "old");
    }
}

}  // namespace
}  // namespace vs3::accounts
