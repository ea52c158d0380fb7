/*
 * Tests the number texts used on the online pages, and how those pages draw. The pages are season
 * statistics, the seasons list, archive and honors views, the match history chart, match detail,
 * the player profile and the ranked page. The PageScreen fixture holds one software canvas per
 * test, and anyColour reports whether a colour appears anywhere in a box. It is mostly used to
 * prove that something is not drawn. archiveOfFive and rated build sample rows, and rankedBlocks
 * holds four text blocks for renderRanked. Several tests render more than once on one canvas, and
 * each check reads the newest frame.
 */
#include <gtest/gtest.h>

#include "render/pages/page_format.hpp"
#include "render/pages/page_screens.hpp"
#include "screen_text.hpp"

namespace vs3 {
namespace {

using namespace accounts;

// Colour of page buttons and tabs that cannot be used.
constexpr Color grey{90, 100, 110, 255};

TEST(PageFormat, ClassicNumberTexts) {
    EXPECT_EQ(fixed2(40), "40.00");
    // fixed2 rounds to two decimals: 2/3 gives 0.67.
    EXPECT_EQ(fixed2(2.0 / 3.0), "0.67");
    EXPECT_EQ(fixed0(1500), "1500");
    EXPECT_EQ(fixed0(-250), "-250");
    // general8 keeps up to eight significant digits and drops trailing zeros. Very large or small
    // values switch to exponent form: 123456789 gives 1.2345679e+08.
    EXPECT_EQ(general8(27.5), "27.5");
    EXPECT_EQ(general8(25.0 / 3.0), "8.3333333");
    EXPECT_EQ(general8(123456789.0), "1.2345679e+08");
    EXPECT_EQ(general8(0.00001), "1e-05");
    EXPECT_EQ(fixed2Or(std::nullopt), "UNAVAILABLE");
    EXPECT_EQ(integerOr(int64_t{-3}), "-3");
    // signedText always writes a sign, zero included.
    EXPECT_EQ(signedText(22), "+22");
    EXPECT_EQ(signedText(-5), "-5");
    EXPECT_EQ(signedText(0), "+0");
    HistoryRow row;
    EXPECT_EQ(ratingText(row), "NO RATING RECORDED");
    row.ratingBefore = 1400;
    row.ratingAfter = 1350;
    // Setting before and after alone still prints no rating; the line appears only once
    // ratingChange is set too.
    EXPECT_EQ(ratingText(row), "NO RATING RECORDED");
    // Ratings as players read them: 1500 + shown / 5.
    row.ratingChange = -50;
    // 1500 + 1400 / 5 = 1780 and 1500 + 1350 / 5 = 1770, with −50 / 5 = −10 shown as the change.
    EXPECT_EQ(ratingText(row), "1780 > 1770  -10");
    row.ratingBefore = -1;  // a new pilot
    // Before −1 reads as 1500; after 212 reads 1500 + 42.4, shown as 1542.
    row.ratingAfter = 212;
    row.ratingChange = 213;
    EXPECT_EQ(ratingText(row), "1500 > 1542  +42");
}

class PageScreen : public ::testing::Test {
  protected:
    // Whether any pixel of a colour lies in the box.
    bool anyColour(int x0, int y0, int x1, int y1, Color color) const {
        return colourCount(canvas, x0, y0, x1, y1, color) > 0;
    }

    SoftwareCanvas canvas;
};

TEST_F(PageScreen, SeasonStatsColumns) {
    SeasonStatsPage page;
    SeasonStatsPeriod period;
    period.matches = 10;
    period.wins = 4;
    period.currentStreak = 1;
    period.bestStreak = 3;
    period.winPercent = 40;
    period.averagePlace = 2.5;
    page.seasonPeriod = period;
    // The 70-byte label checks the cut on the subtitle line.
    renderSeasonStats(canvas.renderer(), page, "7", std::string(70, 'N'), "FROZEN SNAPSHOT");
    EXPECT_TRUE(showsText(canvas, 40, 28, "FROZEN SEASON STATISTICS", 4, palette::cyan));
    // The label is cut to 65 bytes.
    EXPECT_TRUE(showsText(canvas, 40, 90, "SEASON 7 - " + std::string(65, 'N'), 2, palette::amber));
    // "SEASON 7 - " is 11 bytes plus 65, so 76 bytes; nothing amber may appear from x 40 + 12 × 76
    // = 952 onward.
    EXPECT_FALSE(anyColour(40 + 12 * 76, 90, 1280, 104, palette::amber));
    const struct {
        float x, y;
        const char* text;
    } lines[] = {
        {40, 190, "MATCHES 10"},        {40, 226, "WINS 4"},
        {40, 262, "WIN % 40.00"},       {40, 298, "AVERAGE PLACE 2.50"},
        {40, 334, "CURRENT STREAK 1"},  {40, 370, "BEST STREAK 3"},
        {40, 406, "KILLS UNAVAILABLE"}, {40, 442, "DEATHS UNAVAILABLE"},
        {40, 478, "K/D UNAVAILABLE"},   {660, 190, "UNAVAILABLE"},
    };
    // Values missing from the period print UNAVAILABLE.
    for (const auto& line : lines)
        EXPECT_TRUE(showsText(canvas, line.x, line.y, line.text, 2, palette::pale)) << line.text;
    EXPECT_TRUE(showsText(canvas, 40, 145, "CLOSING SEASON", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 40, 550,
                          "IMMUTABLE SNAPSHOTS ONLY - MISSING HISTORY IS NEVER RECONSTRUCTED", 2,
                          palette::pale));
    EXPECT_TRUE(showsText(canvas, 660, 145, "ALL TIME AT SEASON END", 2, palette::cyan));
    // Without an all-time period, the right column shows a single UNAVAILABLE line and nothing
    // below it.
    EXPECT_FALSE(anyColour(660, 226, 1280, 500, palette::pale));
    EXPECT_TRUE(showsText(canvas, 668, 613, "REFRESH [R]", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 48, 613, "BACK [ESC]", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 40, 650, "FROZEN SNAPSHOT", 2, palette::pink));
}

// Ranks 1 to 5 with mu = 30 − rank and wins = 6 − rank; only rank 2 is a CPU, e.g. mu 28 and 4
// wins.
SeasonsPage archiveOfFive() {
    SeasonsPage page;
    for (int rank = 1; rank <= 5; ++rank) {
        SeasonArchiveRow row;
        row.rank = rank;
        row.player = "human:" + std::to_string(rank);
        row.displayName = "P" + std::to_string(rank);
        row.cpu = rank == 2;
        row.mu = 30 - rank;
        row.sigma = 25.0 / 3.0;
        row.matches = 12;
        row.wins = 6 - rank;
        page.archiveRows.push_back(row);
    }
    return page;
}

TEST_F(PageScreen, SeasonsTopThreeDrawsThreeSlotsAndUnderlinesTheSelectedSlot) {
    SeasonsPage page = archiveOfFive();
    page.nextCursor = 10;
    // The view is "archive" with top three on, slot 1 selected and page 1.
    renderSeasons(canvas.renderer(), page, "archive", "7", true, 1, 1, "SERVER-VERIFIED");
    EXPECT_TRUE(
        showsText(canvas, 40, 123, "SEASON 7 - ORIGINAL TOP THREE - PAGE 1", 2, palette::amber));
    // Slots are 40 px apart from y 149.
    EXPECT_TRUE(showsText(canvas, 48, 149, "#1 P1", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 48, 189, "#2 P2 [CPU]", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 48, 229, "#3 P3", 2, palette::pale));
    // mu 28, sigma 25/3: 1500 + 20 (28 - 25) = 1560.
    EXPECT_TRUE(
        showsText(canvas, 48, 207, "FINAL RATING 1560 - MATCHES 12 - WINS 4", 2, palette::cyan));
    // Ranks 4 and 5 are not drawn in the top-three view.
    EXPECT_FALSE(anyColour(40, 260, 1280, 540, palette::pale));
    // The underline lies under slot 1 (the rank-2 row) only.
    EXPECT_EQ(colourCount(canvas, 40, 222, 1220, 223, palette::amber), 1180);
    EXPECT_EQ(colourCount(canvas, 40, 182, 1220, 183, palette::amber), 0);
    // No next page while only the top three show; no previous page on page 1: both look it.
    EXPECT_TRUE(showsText(canvas, 338, 578, "NEXT >", 2, grey));
    EXPECT_TRUE(showsText(canvas, 48, 578, "< PREVIOUS", 2, grey));
}

TEST_F(PageScreen, SeasonsFullBoardSubtitleAndPageButtons) {
    SeasonsPage page = archiveOfFive();
    page.nextCursor = 10;
    renderSeasons(canvas.renderer(), page, "archive", "7", false, 0, 1, "");
    // The full board draws all five rows: #5 at 149 + 4 × 40 = 309.
    EXPECT_TRUE(showsText(canvas, 40, 123, "SEASON 7 - FINAL BOARD - PAGE 1", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 48, 309, "#5 P5", 2, palette::pale));
    // With a next cursor and the full board, NEXT is active.
    EXPECT_TRUE(showsText(canvas, 338, 578, "NEXT >", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 40, 550,
                          "ARCHIVED POSITIONS ARE NEVER REALLOCATED; ENTER / CLICK: FROZEN STATS",
                          2, palette::pale));
    // The tab of the view shown is amber: a season's board is 4's.
    const char* tabs[4] = {"1 SEASONS", "2 MOST TITLES", "3 MOST PODIUMS", "4 TOP 3 / BOARD"};
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(showsText(canvas, 48 + 300 * k, 93, tabs[k], 2,
                              k == 3 ? palette::amber : palette::cyan))
            << tabs[k];
    // Page 2 makes PREVIOUS active.
    renderSeasons(canvas.renderer(), page, "archive", "7", false, 0, 2, "");
    EXPECT_TRUE(showsText(canvas, 48, 578, "< PREVIOUS", 2, palette::cyan));
}

TEST_F(PageScreen, SeasonsListRowsAndEmptyPages) {
    SeasonsPage page;
    // Season 9 is not closed, season 8 is closed without a champion name, and season 7 is closed
    // with one; each spans seasonSeconds.
    page.listRows.push_back({9, 100, 100 + seasonSeconds, false, ""});
    page.listRows.push_back({8, 50, 50 + seasonSeconds, true, ""});
    page.listRows.push_back({7, 10, 10 + seasonSeconds, true, "NOVA"});
    renderSeasons(canvas.renderer(), page, "list", "0", false, 1, 1, "");
    EXPECT_TRUE(showsText(canvas, 40, 123, "SELECT A CLOSED SEASON FOR ITS FINAL BOARD - PAGE 1", 2,
                          palette::amber));
    EXPECT_TRUE(showsText(canvas, 48, 93, "1 SEASONS", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 948, 93, "4 TOP 3 / BOARD", 2, grey)) << "4 acts on a board only";
    EXPECT_TRUE(showsText(canvas, 40, 550, "ENTER / CLICK: A CLOSED SEASON'S FINAL BOARD", 2,
                          palette::pale));
    EXPECT_TRUE(showsText(canvas, 48, 149, "SEASON 9 CURRENT - NOT FINAL", 2, palette::pale));
    EXPECT_TRUE(
        showsText(canvas, 48, 189, "SEASON 8 CLOSED - NO ELIGIBLE CHAMPION", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 48, 229, "SEASON 7 CLOSED - NOVA", 2, palette::pale));
    // The selected row, slot 1 (season 8), prints its time range 18 px below its name.
    EXPECT_TRUE(
        showsText(canvas, 48, 207, "1970-01-01 00:00 TO 1970-01-15 00:00 UTC", 2, palette::cyan));
    // The selected row's amber panel frames slot 1.
    EXPECT_TRUE(sameColour(canvas.pixel(41, 185), palette::amber));
    EXPECT_FALSE(sameColour(canvas.pixel(41, 145), palette::amber));

    // An empty page prints the same notice in each of the three views. The loop's last pass uses
    // "honors" with "titles", which the title check below reads.
    for (const char* view : {"list", "archive", "honors"}) {
        renderSeasons(canvas.renderer(), SeasonsPage{}, view, "titles", false, 0, 1, "");
        EXPECT_TRUE(showsText(canvas, 40, 180, "NO VISIBLE RECORDS", 2, palette::pale)) << view;
    }
    EXPECT_TRUE(showsText(canvas, 40, 123, "MOST SEASON TITLES - PAGE 1", 2, palette::amber));
}

TEST_F(PageScreen, HonorRowsAreNeverHighlighted) {
    SeasonsPage page;
    page.honorRows.push_back({"cpu-profile:3", "VEGA", true, 2, 5, 6});
    page.honorRows.push_back({"cpu-profile:1", "ShadowFang cpu", true, 1, 4, 5});
    // Selection 0 is passed, yet honors rows draw no amber at all.
    renderSeasons(canvas.renderer(), page, "honors", "podiums", false, 0, 1, "");
    EXPECT_TRUE(showsText(canvas, 48, 149, "VEGA [CPU] - TITLES 2 - PODIUMS 5", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 48, 167, "LAST PODIUM IN SEASON 6", 2, palette::cyan));
    // A CPU pilot's name that says CPU gets no second tag.
    EXPECT_TRUE(
        showsText(canvas, 48, 189, "SHADOWFANG CPU - TITLES 1 - PODIUMS 4", 2, palette::pale));
    EXPECT_FALSE(anyColour(40, 140, 1240, 230, palette::amber));
    EXPECT_TRUE(showsText(canvas, 648, 93, "3 MOST PODIUMS", 2, palette::amber));
}

// Builds a match at a given time with season 3 and place 2; the id is "m" plus the time, and the
// change is after − before.
HistoryRow rated(int64_t time, double before, double after) {
    HistoryRow row;
    row.id = "m" + std::to_string(time);
    row.time = time;
    row.season = 3;
    row.sequence = 1;
    row.place = 2;
    row.ratingBefore = before;
    row.ratingAfter = after;
    row.ratingChange = after - before;
    return row;
}

TEST_F(PageScreen, HistoryScaleOfASingleFlatRating) {
    HistoryPage page;
    page.rows.push_back(rated(100, 1500, 1500));
    // The fifth argument 1 picks the previous-season tab; selection 0 marks the only match.
    renderHistory(canvas.renderer(), page, {}, false, 1, 0, 1, "SELECT A MATCH - ENTER: DETAIL");
    // Shown 1500 reads 1800; the scale is in read ratings.
    EXPECT_TRUE(showsText(canvas, 40, 180, "1801", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 40, 490, "1800", 2, palette::pale));
    // Both ends at lo: y = 475; the selected row is amber.
    EXPECT_TRUE(sameColour(canvas.pixel(130, 475), palette::amber));
    EXPECT_TRUE(sameColour(canvas.pixel(140, 472), palette::amber));
    EXPECT_TRUE(showsText(canvas, 48 + 300, 93, "2 PREVIOUS SEASON", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 48, 93, "1 CURRENT SEASON", 2, palette::cyan));
    EXPECT_TRUE(
        showsText(canvas, 668, 149, "1970-01-01 00:01 - SEASON 3 - PLACE 2", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 668, 166, "1800 > 1800  +0", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 40, 130, "POINTS - PAGE 1", 2, palette::amber));
    // Older pages to the left, like older matches on the chart; neither exists here.
    EXPECT_TRUE(showsText(canvas, 48, 578, "< OLDER", 2, grey));
    EXPECT_TRUE(showsText(canvas, 338, 578, "NEWER >", 2, grey));
}

TEST_F(PageScreen, HistoryGapBreaksTheChain) {
    HistoryPage page;
    // Rows come newest first; the chart plots them oldest on the left.
    page.rows.push_back(rated(300, 1600, 1700));  // newest: slot 2
    HistoryRow gap;
    gap.id = "m200";
    gap.time = 200;
    gap.place = 5;
    page.rows.push_back(gap);                     // slot 1, not plotted
    page.rows.push_back(rated(100, 1500, 1600));  // oldest: slot 0
    page.nextCursor = {100, 1};
    // Selection −1 leaves every point cyan; page 2 makes NEWER active.
    renderHistory(canvas.renderer(), page, {}, false, 0, -1, 2, "");
    // lo 1500, top 1700: y(1500) = 475, y(1600) = 340, y(1700) = 205.
    EXPECT_TRUE(sameColour(canvas.pixel(120, 475), palette::cyan));
    EXPECT_TRUE(sameColour(canvas.pixel(140, 340), palette::cyan));
    EXPECT_TRUE(sameColour(canvas.pixel(220, 340), palette::cyan));
    EXPECT_TRUE(sameColour(canvas.pixel(240, 205), palette::cyan));
    // Nothing in slot 1 and no connector across it.
    EXPECT_FALSE(anyColour(145, 190, 219, 484, palette::cyan));
    // The top label is 1500 + 1700 / 5 = 1840.
    EXPECT_TRUE(showsText(canvas, 40, 180, "1840", 2, palette::pale));
    // The gap row is second in the list, and its rating line lands 57 px below the first row's at
    // y 206.
    EXPECT_TRUE(showsText(canvas, 668, 206, "NO RATING RECORDED", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 48, 578, "< OLDER", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 338, 578, "NEWER >", 2, palette::cyan));
}

TEST_F(PageScreen, HistoryConnectsNeighbouringMatches) {
    HistoryPage page;
    page.rows.push_back(rated(200, 1500, 1700));
    page.rows.push_back(rated(100, 1700, 1500));
    renderHistory(canvas.renderer(), page, {}, false, 0, -1, 1, "");
    // The older match ends at (140, 475) and the newer starts at (170, 475).
    EXPECT_TRUE(sameColour(canvas.pixel(155, 475), palette::cyan));
}

TEST_F(PageScreen, HistoryWithoutRatings) {
    HistoryPage page;
    HistoryRow row;
    row.id = "m1";
    row.time = 5;
    row.place = 1;
    page.rows.push_back(row);
    renderHistory(canvas.renderer(), page, {}, false, 0, 0, 1, "");
    // With rows but no ratings, the chart area shows this notice instead of a scale.
    EXPECT_TRUE(showsText(canvas, 130, 320, "SNAPSHOTS UNAVAILABLE", 2, palette::amber));
    EXPECT_FALSE(anyColour(40, 180, 100, 500, palette::pale));  // no scale labels
    // An empty page shows neither the notice nor a chart.
    renderHistory(canvas.renderer(), HistoryPage{}, {}, false, 0, 0, 1, "NO MATCHES");
    EXPECT_FALSE(anyColour(130, 320, 400, 335, palette::amber));
}

TEST_F(PageScreen, MatchDetail) {
    HistoryPage page;
    page.rows.push_back(rated(100, 1500, 1600));
    // The 60-byte id is cut to 48 bytes in the header.
    page.rows[0].id = std::string(60, 'x');
    // The second participant has no ratings, so its line reads NO RATING RECORDED.
    std::vector<HistoryRow> participants{rated(0, 1500, 1600), HistoryRow{}};
    participants[0].id = "human:12";
    participants[0].place = 1;
    participants[1].id = "cpu-profile:3";
    participants[1].place = 2;
    renderHistory(canvas.renderer(), page, participants, true, 0, 0, 1, "SERVER-VERIFIED MATCH");
    EXPECT_TRUE(showsText(canvas, 40, 28, "MATCH DETAIL", 4, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 40, 120,
                          "MATCH " + std::string(48, 'x') + " - 1970-01-01 00:01 UTC - SEASON 3", 2,
                          palette::pale));
    // Until the names came, the pilots' identities.
    EXPECT_TRUE(showsText(canvas, 40, 145, "#1", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 112, 145, "human:12", 2, palette::pale));
    // 1500 and 1600 read as 1800 and 1820.
    EXPECT_TRUE(showsText(canvas, 460, 145, "1800 > 1820  +20", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 112, 190, "cpu-profile:3", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 460, 190, "NO RATING RECORDED", 2, palette::pale));
    // Back and, once the participants have come, watch: no refresh, no page buttons, no tabs.
    EXPECT_TRUE(showsText(canvas, 48, 613, "BACK [ESC]", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 668, 613, "W - WATCH", 2, palette::cyan));
    EXPECT_FALSE(showsText(canvas, 668, 613, "REFRESH [R]", 2, palette::cyan));
    // No page buttons or tabs are drawn along y 570 to 602.
    EXPECT_FALSE(anyColour(40, 570, 600, 602, palette::cyan));
    // Selection 5 is past the only row, so the match header line at y 120 is not drawn.
    renderHistory(canvas.renderer(), page, participants, true, 0, 5, 1, "");
    EXPECT_FALSE(anyColour(40, 120, 1280, 128, palette::pale));

    // With names, and the row of the pilot whose history this is marked.
    page.player = "human:12";
    // Names pair with participants by index, and an empty name prints UNKNOWN PILOT. The
    // participant whose id equals page.player draws its whole line in amber.
    renderHistory(canvas.renderer(), page, participants, true, 0, 0, 1, "", {"ACE", ""});
    EXPECT_TRUE(showsText(canvas, 40, 145, "#1", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 112, 145, "ACE", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 460, 145, "1800 > 1820  +20", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 112, 190, "UNKNOWN PILOT", 2, palette::pale));
    renderHistory(canvas.renderer(), page, {}, true, 0, 0, 1, "LOADING MATCH...");
    // Without participants, the watch button is not drawn.
    EXPECT_FALSE(anyColour(660, 605, 920, 637, palette::cyan)) << "nothing to watch yet";
}

TEST_F(PageScreen, ProfileShowsFourLinesPerSection) {
    // The three strings feed the three sections in order. The first has six lines, of which only A
    // to D are drawn; the empty second draws nothing; the third is one 120-byte line, cut to 98.
    renderProfile(canvas.renderer(), {"A\nB\nC\nD\nE\nF", "", std::string(120, 'Z') + "\n"},
                  "SERVER-VERIFIED");
    EXPECT_TRUE(showsText(canvas, 40, 28, "PLAYER PROFILE", 4, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 40, 90, "IDENTITY / RANKING", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 40, 250, "CURRENT SEASON", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 40, 410, "ALL TIME", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 40, 198, "D", 2, palette::pale));
    EXPECT_FALSE(anyColour(40, 224, 1280, 250, palette::pale));  // E and F are not drawn
    EXPECT_FALSE(anyColour(40, 280, 1280, 410, palette::pale));
    EXPECT_TRUE(showsText(canvas, 40, 440, std::string(98, 'Z'), 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 50, 613, "BACK [ESC]", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 670, 613, "REFRESH [R]", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 960, 613, "HISTORY [H]", 2, palette::cyan));
}

// The four blocks are own standing, top players, titles and the last match. Identities follow a
// TAB and are not drawn.
const std::array<std::string, 4> rankedBlocks = {
    "#3 NOVA 1520\nPLACEMENTS 5/5\n",
    "1 ACE 1700\thuman:7\n2 " + std::string(60, 'L') + "\thuman:8\n",
    "S6 ACE\thuman:7\n",
    "MATCH 12 UTC 1700000000\n1 ACE\thuman:7\n2 VEGA\tcpu-profile:2\n",
};

TEST_F(PageScreen, RankedPlayHidesPagingAndDrawsParticipants) {
    // Third argument −1 gives the RANKED FFA layout: no paging and no back button at the bottom
    // left.
    renderRanked(canvas.renderer(), rankedBlocks, "SERVER-VERIFIED RANKING", -1, true, false, 0);
    EXPECT_TRUE(showsText(canvas, 40, 28, "RANKED FFA", 4, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 660, 90, "TOP PLAYERS", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 660, 124, "1 ACE 1700", 2, palette::pale));
    // Cut to 47 bytes, and the identity after the TAB never shows.
    EXPECT_TRUE(showsText(canvas, 660, 150, "2 " + std::string(45, 'L'), 2, palette::pale));
    EXPECT_FALSE(anyColour(660 + 47 * 12, 150, 1280, 165, palette::pale));
    EXPECT_TRUE(showsText(canvas, 40, 378, "MATCH 12 UTC 1700000000", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 40, 404, "1 ACE", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 40, 490, "S6 ACE", 2, palette::pale));
    // The last match's participants, as large as their rows allow.
    EXPECT_TRUE(showsText(canvas, 665, 476, "1 ACE", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 665, 494, "2 VEGA", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 335, 608, "MY PROFILE [P]", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 668, 43, "SEASONS / HALL OF FAME [S]", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 40, 684, "UP/DOWN ENTER: PROFILE - P: SELF - ESC: BACK", 2,
                          palette::cyan));
    EXPECT_FALSE(anyColour(660, 410, 1220, 446, grey));
    EXPECT_FALSE(anyColour(660, 410, 1220, 446, palette::cyan));
    EXPECT_FALSE(anyColour(40, 605, 300, 637, palette::cyan));
}

TEST_F(PageScreen, RankingOnlyPagingAndSelection) {
    // Third argument 0 is the first page, printed as PAGE 1, so PREVIOUS is grey.
    renderRanked(canvas.renderer(), rankedBlocks, "", 0, true, false, 1);
    EXPECT_TRUE(showsText(canvas, 40, 28, "RANKING", 4, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 660, 90, "PLAYERS - PAGE 1", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 670, 420, "< PREVIOUS", 2, grey));
    EXPECT_TRUE(showsText(canvas, 930, 420, "NEXT >", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 50, 615, "BACK [ESC]", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 335, 608, "MY PROFILE [P]", 2, palette::cyan));
    // The selected player's line is drawn once, amber in its panel, not pale under it.
    EXPECT_TRUE(showsText(canvas, 665, 129, "1 ACE 1700", 2, palette::amber));
    EXPECT_FALSE(anyColour(640, 120, 1280, 149, palette::pale));
    EXPECT_TRUE(showsText(canvas, 660, 150, "2 " + std::string(45, 'L'), 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 40, 684, "UP/DOWN ENTER: PROFILE - P: SELF - LEFT/RIGHT: PAGE", 2,
                          palette::cyan));

    // Empty blocks print NO ELIGIBLE PLAYERS on PAGE 3. With these two flags both page buttons
    // stay grey, even past page 1.
    renderRanked(canvas.renderer(), {"", "", "", ""}, "", 2, true, true, 0);
    EXPECT_TRUE(showsText(canvas, 660, 90, "PLAYERS - PAGE 3", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 660, 150, "NO ELIGIBLE PLAYERS", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 670, 420, "< PREVIOUS", 2, grey));
    EXPECT_TRUE(showsText(canvas, 930, 420, "NEXT >", 2, grey));
    // With blocks and both flags false on page 3, PREVIOUS is active and NEXT is grey.
    renderRanked(canvas.renderer(), rankedBlocks, "", 2, false, false, 0);
    EXPECT_TRUE(showsText(canvas, 670, 420, "< PREVIOUS", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 930, 420, "NEXT >", 2, grey));
}

}  // namespace
}  // namespace vs3
