/*
 * Tests parseSeasons, which reads a SEASONS reply into a SeasonsPage for one of three views: a
 * season list, one season's archive of ranked players, or an honors table. The caller passes the
 * view, parameter and cursor it asked with. The reply must echo view and parameter and carry a
 * next cursor that follows from that request. Rows are lines of TAB-separated items spread over
 * the reply's three texts. A refused reply leaves the page exactly as it was, while an accepted
 * one replaces the rows of every view.
 */
#include <gtest/gtest.h>

#include "accounts/pages.hpp"

namespace vs3::accounts {
namespace {

// List row: season, start, end, final flag and champion; start moves by whole seasons, so each
// span is exactly seasonSeconds, which the parser requires.
std::string listLine(int season, bool final, const std::string& champion) {
    const int64_t start = 1'700'000'000 + int64_t(season) * seasonSeconds;
    return std::to_string(season) + "\t" + std::to_string(start) + "\t" +
           std::to_string(start + seasonSeconds) + "\t" + (final ? "1" : "0") + "\t" + champion +
           "\n";
}

// Archive row: rank, identity, CPU flag, mu, sigma, matches, wins, podiums, kills and display
// name; the flag is set from the identity because a flag that disagrees with it is refused.
std::string archiveLine(int rank, const std::string& player, const std::string& name) {
    const bool cpu = player.starts_with("cpu-profile:");
    return std::to_string(rank) + "\t" + player + "\t" + (cpu ? "1" : "0") +
           "\t27.5\t1.25\t12\t5\t8\t30\t" + name + "\n";
}

// Honors row: identity, CPU flag, titles, podiums, last season and name, with last season 4 in
// every row built here.
std::string honorLine(const std::string& player, int titles, int podiums) {
    const bool cpu = player.starts_with("cpu-profile:");
    return player + "\t" + (cpu ? "1" : "0") + "\t" + std::to_string(titles) + "\t" +
           std::to_string(podiums) + "\t4\tPILOT " + player + "\n";
}

// Seven fields: header, view, parameter, next cursor and three texts, the third left empty by
// every caller here.
Fields reply(const std::string& view, const std::string& parameter, int64_t next,
             const std::string& rows, const std::string& more = "") {
    return {"SEASONS", view, parameter, std::to_string(next), rows, more, ""};
}

// A page the caller had before: a rejected reply must leave it as it was.
SeasonsPage stalePage() {
    SeasonsPage page;
    page.nextCursor = 99;
    page.listRows.push_back({5, 1, 2, true, "OLD"});
    return page;
}

// Also requires the other views' rows to stay empty, so a refusal fills nothing.
void expectStale(const SeasonsPage& page) {
    EXPECT_EQ(page.nextCursor, 99);
    ASSERT_EQ(page.listRows.size(), 1u);
    EXPECT_EQ(page.listRows[0].champion, "OLD");
    EXPECT_TRUE(page.archiveRows.empty());
    EXPECT_TRUE(page.honorRows.empty());
}

TEST(ParseSeasons, ReadsEveryView) {
    SeasonsPage page = stalePage();
    // The champion shows that non-ASCII bytes and quotes pass through unchanged; the open season 9
    // and the closed season 7 both have empty champions.
    ASSERT_TRUE(parseSeasons(
        reply("list", "0", 0,
              listLine(9, false, "") + listLine(8, true, "ÅSA \"ACE\"") + listLine(7, true, "")),
        "list", "0", 0, page));
    EXPECT_EQ(page.nextCursor, 0);
    ASSERT_EQ(page.listRows.size(), 3u);
    EXPECT_FALSE(page.listRows[0].final);
    EXPECT_EQ(page.listRows[1].champion, "ÅSA \"ACE\"");
    EXPECT_EQ(page.listRows[2].end - page.listRows[2].start, seasonSeconds);

    ASSERT_TRUE(parseSeasons(
        reply("archive", "7", 0,
              archiveLine(1, "human:4", "NOVA") + archiveLine(2, "cpu-profile:3", "CPU VEGA")),
        "archive", "7", 0, page));
    // Parsing the archive view empties the listRows left by the list parse above.
    EXPECT_TRUE(page.listRows.empty());
    ASSERT_EQ(page.archiveRows.size(), 2u);
    const SeasonArchiveRow& cpu = page.archiveRows[1];
    EXPECT_TRUE(cpu.cpu);
    EXPECT_EQ(cpu.player, "cpu-profile:3");
    EXPECT_EQ(cpu.mu, 27.5);
    EXPECT_EQ(cpu.sigma, 1.25);
    EXPECT_EQ(cpu.matches, 12);
    EXPECT_EQ(cpu.wins, 5);
    EXPECT_EQ(cpu.podiums, 8);
    EXPECT_EQ(cpu.kills, 30);
    EXPECT_EQ(cpu.displayName, "CPU VEGA");

    ASSERT_TRUE(parseSeasons(reply("honors", "podiums", 0,
                                   honorLine("human:2", 1, 6) + honorLine("cpu-profile:1", 3, 5)),
                             "honors", "podiums", 0, page));
    EXPECT_TRUE(page.archiveRows.empty());
    ASSERT_EQ(page.honorRows.size(), 2u);
    EXPECT_EQ(page.honorRows[0].podiums, 6);
    EXPECT_TRUE(page.honorRows[1].cpu);
    EXPECT_EQ(page.honorRows[1].lastSeason, 4);
}

TEST(ParseSeasons, RowsMaySpanTheThreeTexts) {
    std::string rows;
    for (int rank = 1; rank <= 10; ++rank)
        rows += archiveLine(rank, "human:" + std::to_string(rank), "P" + std::to_string(rank));
    // Cuts just after a line feed past the middle, so whole rows are split between the first and
    // second text.
    const size_t cut = rows.find('\n', rows.size() / 2) + 1;
    Fields fields = reply("archive", "3", 30, rows.substr(0, cut), rows.substr(cut));
    SeasonsPage page;
    // Ten rows over two texts read as one page.
    ASSERT_TRUE(parseSeasons(fields, "archive", "3", 20, page));
    EXPECT_EQ(page.archiveRows.size(), 10u);
    EXPECT_EQ(page.nextCursor, 30);
    // The same rows must continue the request: an archive page at cursor 20 names 30.
    fields[3] = "31";
    SeasonsPage other = stalePage();
    EXPECT_FALSE(parseSeasons(fields, "archive", "3", 20, other));
    expectStale(other);
}

// A full list page of ten continues at its last season, so seasons 20 down to 11 must name 11. A
// next cursor needs a full page, so nine rows with one are refused. A list cursor above 0 is
// exclusive: season 20 is taken with cursor 21 but not with 20. Honors pages continue at the
// cursor plus ten, and cursors run from 0 to 1,000,000, so 999,990 may name 1,000,000 but 999,991
// may not name 1,000,001.
TEST(ParseSeasons, Paging) {
    std::string tenSeasons, nineSeasons;
    for (int season = 20; season > 10; --season)
        tenSeasons += listLine(season, true, "X");
    for (int season = 20; season > 11; --season)
        nineSeasons += listLine(season, true, "X");
    std::string tenHonors;
    for (int i = 11; i <= 20; ++i)
        tenHonors += honorLine("human:" + std::to_string(i), 2, 4);
    struct Case {
        const char* name;
        Fields fields;
        std::string view, parameter;
        int64_t cursor;
        bool ok;
    };
    const Case cases[] = {
        {"last page of four", reply("list", "0", 0, listLine(4, true, "A") + listLine(3, true, "")),
         "list", "0", 0, true},
        {"list continues at its last season", reply("list", "0", 11, tenSeasons), "list", "0", 0,
         true},
        {"list cursor is not the last season", reply("list", "0", 12, tenSeasons), "list", "0", 0,
         false},
        {"next cursor with nine rows", reply("list", "0", 12, nineSeasons), "list", "0", 0, false},
        {"list rows below the cursor", reply("list", "0", 0, tenSeasons), "list", "0", 21, true},
        {"list row at the cursor", reply("list", "0", 0, tenSeasons), "list", "0", 20, false},
        {"honors page of ten", reply("honors", "titles", 10, tenHonors), "honors", "titles", 0,
         true},
        {"honors cursor at the limit", reply("honors", "titles", 1'000'000, tenHonors), "honors",
         "titles", 999'990, true},
        {"honors cursor past the limit", reply("honors", "titles", 1'000'001, tenHonors), "honors",
         "titles", 999'991, false},
        {"last page at the largest cursor", reply("honors", "titles", 0, ""), "honors", "titles",
         1'000'000, true},
        {"cursor over a million", reply("honors", "titles", 0, ""), "honors", "titles", 1'000'001,
         false},
        {"negative cursor", reply("list", "0", 0, ""), "list", "0", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeasonsPage page = stalePage();
        EXPECT_EQ(parseSeasons(c.fields, c.view, c.parameter, c.cursor, page), c.ok);
        if (!c.ok) expectStale(page);
    }
}

// Refused are a wrong field count or header, and a view or parameter that is not echoed. So are a
// cursor with leading zeros and text not ending in a line feed or longer than maxPageText. Also
// more than ten rows, empty lines, seasons that are not exactly seasonSeconds long or numbered 0,
// final flags other than 0 and 1, and an open season with a champion. Also control bytes in the
// champion, seasons not strictly descending, and extra items. Some requests are refused outright:
// the view stats, a list parameter other than 0, the archive of season 0 or of the largest 64-bit
// value, and honors by wins.
TEST(ParseSeasons, RejectsMalformedReplies) {
    const std::string good = listLine(3, true, "CHAMP");
    const auto mutate = [&](auto change) {
        Fields fields = reply("list", "0", 0, good);
        change(fields);
        return fields;
    };
    std::string eleven;
    for (int season = 30; season > 19; --season)
        eleven += listLine(season, false, "");
    std::string tooLong;
    // Adds one 40-letter line at a time until the text passes maxPageText, so it is over the limit
    // by less than one line.
    while (tooLong.size() <= maxPageText)
        tooLong += listLine(5, true, std::string(40, 'A'));
    struct Case {
        const char* name;
        Fields fields;
        std::string view = "list", parameter = "0";
    };
    const Case cases[] = {
        {"six fields", mutate([](Fields& f) { f.pop_back(); })},
        {"wrong header", mutate([](Fields& f) { f[0] = "SEASON"; })},
        {"view not echoed", mutate([](Fields& f) { f[1] = "honors"; })},
        {"parameter not echoed", mutate([](Fields& f) { f[2] = "1"; })},
        {"cursor not canonical", mutate([](Fields& f) { f[3] = "00"; })},
        {"text without final line feed", mutate([&](Fields& f) { f[4].pop_back(); })},
        {"text over 1024 bytes", mutate([&](Fields& f) { f[4] = tooLong; })},
        {"eleven rows", mutate([&](Fields& f) { f[4] = eleven; })},
        {"empty line", mutate([&](Fields& f) { f[4] = "\n"; })},
        {"season not two weeks", mutate([](Fields& f) {
             // One second short of a season; end minus start must equal seasonSeconds exactly.
             f[4] = "3\t1000\t" + std::to_string(1000 + seasonSeconds - 1) + "\t1\tX\n";
         })},
        {"end before start", mutate([](Fields& f) { f[4] = "3\t2000\t1000\t1\tX\n"; })},
        {"season zero", mutate([&](Fields& f) { f[4] = listLine(0, true, "X"); })},
        {"final flag 2", mutate([&](Fields& f) { f[4] = "3\t0\t1209600\t2\tX\n"; })},
        {"open season with champion", mutate([&](Fields& f) { f[4] = listLine(3, false, "X"); })},
        {"champion with control byte",
         mutate([&](Fields& f) { f[4] = listLine(3, true, "A\x7f"); })},
        {"seasons ascending",
         mutate([&](Fields& f) { f[4] = listLine(3, true, "") + listLine(4, true, ""); })},
        {"season repeated",
         mutate([&](Fields& f) { f[4] = listLine(3, true, "") + listLine(3, true, ""); })},
        {"six items", mutate([&](Fields& f) { f[4].insert(f[4].size() - 1, "\tX"); })},
        {"unknown view", reply("stats", "0", 0, ""), "stats"},
        {"list parameter not 0", reply("list", "1", 0, ""), "list", "1"},
        {"archive of season 0", reply("archive", "0", 0, ""), "archive", "0"},
        {"archive of the largest season", reply("archive", "9223372036854775807", 0, ""), "archive",
         "9223372036854775807"},
        {"honors by wins", reply("honors", "wins", 0, ""), "honors", "wins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeasonsPage page = stalePage();
        EXPECT_FALSE(parseSeasons(c.fields, c.view, c.parameter, 0, page));
        expectStale(page);
    }
}

// Archive rows need a CPU flag of 0 or 1 that agrees with the identity, and sigma above 0. Wins
// and podiums may not exceed matches, and the name must not be empty. Ranks start at 1 and
// strictly increase, though gaps are allowed, and no player appears twice. Mu may be negative and
// kills may exceed matches. Honors rows need titles no higher than podiums and a last season of at
// least 1, and a CPU identity must carry flag 1. Rows run by descending titles then podiums in the
// titles view, and by podiums first in the podiums view. Ties go by identity in ascending byte
// order, so "human:10" comes before "human:9".
TEST(ParseSeasons, ArchiveAndHonorRowRules) {
    struct Case {
        const char* name;
        std::string view, parameter, rows;
        bool ok;
    };
    // Start of an honors row for a human with flag 0; titles, podiums, last season and name
    // follow.
    const std::string h = "human:5\t0\t";
    const Case cases[] = {
        {"cpu flag on a human", "archive", "2", "1\thuman:5\t1\t25\t8\t1\t0\t0\t0\tX\n", false},
        {"flag 2", "archive", "2", "1\thuman:5\t2\t25\t8\t1\t0\t0\t0\tX\n", false},
        {"sigma 0", "archive", "2", "1\thuman:5\t0\t25\t0\t1\t0\t0\t0\tX\n", false},
        {"negative mu", "archive", "2", "1\thuman:5\t0\t-3\t8\t1\t0\t0\t0\tX\n", true},
        {"wins above matches", "archive", "2", "1\thuman:5\t0\t25\t8\t1\t2\t0\t0\tX\n", false},
        {"podiums above matches", "archive", "2", "1\thuman:5\t0\t25\t8\t1\t0\t2\t0\tX\n", false},
        {"kills above matches", "archive", "2", "1\thuman:5\t0\t25\t8\t1\t0\t0\t9\tX\n", true},
        {"empty name", "archive", "2", "1\thuman:5\t0\t25\t8\t1\t0\t0\t0\t\n", false},
        {"rank 0", "archive", "2", "0\thuman:5\t0\t25\t8\t1\t0\t0\t0\tX\n", false},
        {"ranks not increasing", "archive", "2",
         archiveLine(2, "human:1", "A") + archiveLine(2, "human:2", "B"), false},
        {"ranks with a gap", "archive", "2",
         archiveLine(1, "human:1", "A") + archiveLine(3, "human:2", "B"), true},
        {"player twice", "archive", "2",
         archiveLine(1, "human:1", "A") + archiveLine(2, "human:1", "B"), false},
        {"titles over podiums", "honors", "titles", h + "3\t2\t1\tX\n", false},
        {"last season 0", "honors", "titles", h + "1\t2\t0\tX\n", false},
        // Any flag but "1" marks a human.
        {"flag 7 on a human", "honors", "titles", "human:5\t7\t1\t2\t1\tX\n", true},
        {"cpu identity without flag", "honors", "titles", "cpu-profile:5\t0\t1\t2\t1\tX\n", false},
        {"(3, 5) before (3, 6)", "honors", "titles",
         honorLine("human:1", 3, 5) + honorLine("human:2", 3, 6), false},
        {"(3, 6) before (3, 5)", "honors", "titles",
         honorLine("human:1", 3, 6) + honorLine("human:2", 3, 5), true},
        {"podiums order by podiums first", "honors", "podiums",
         honorLine("human:1", 3, 5) + honorLine("human:2", 1, 6), false},
        {"equal counts, identities increasing", "honors", "titles",
         honorLine("human:1", 2, 4) + honorLine("human:2", 2, 4), true},
        {"equal counts, identities decreasing", "honors", "titles",
         honorLine("human:2", 2, 4) + honorLine("human:1", 2, 4), false},
        {"equal counts, byte order", "honors", "titles",
         honorLine("human:10", 2, 4) + honorLine("human:9", 2, 4), true},
        {"same player twice", "honors", "titles",
         honorLine("human:1", 3, 4) + honorLine("human:1", 2, 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeasonsPage page = stalePage();
        EXPECT_EQ(parseSeasons(reply(c.view, c.parameter, 0, c.rows), c.view, c.parameter, 0, page),
                  c.ok);
        if (!c.ok) expectStale(page);
    }
}

}  // namespace
}  // namespace vs3::accounts
