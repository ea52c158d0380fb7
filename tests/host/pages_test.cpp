/*
 * Runs the account service's page verbs (seasons, history, history-match, names, profile) against
 * a seeded demo league on both storage backends, and parses every reply with the game's own
 * readers. The League fixture makes an account, plays a demo league up to wallNow, logs in and
 * claims the ticket. After that, page() sends each request in its ticket form. walkSeasons and
 * walkHistory follow cursors until they come back zero and gather every row. Other tests call
 * Storage directly, with duel() or their own matches, to check frozen boards, streaks, honors,
 * repeated seats and history snapshot tokens.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "accounts/pages.hpp"
#include "accounts/pilot_names.hpp"
#include "host/ops/demo_season.hpp"
#include "host/pages/page_replies.hpp"
#include "host/ranked/ratings.hpp"
#include "host/ranked/seasons.hpp"
#include "service_fixture.hpp"

namespace vs3::host {
namespace {

using accounts::Fields;

// The pinned wall clock: season boundaries, the 30-day window and history snapshot tokens are all
// measured from it.
constexpr int64_t wallNow = 1'800'000'000;

ServiceOptions leagueOptions() {
    ServiceOptions options = ServiceFixture::cheap();
    // Seasons 1 and 2 are over, season 3 is half played.
    options.seasonStart = wallNow - 2 * seasonLength - seasonLength / 2;
    return options;
}

// A league of demo pilots and one player of our own over two finished seasons and a running one,
// asked through the account service with the player's ticket.
struct League : ServiceFixture {
    // ticket and key are the second and third fields of the login reply; self is the player's
    // identity, "human:" followed by the account id.
    std::string ticket, key, self;
    DemoResult played;

    // name flies in the league, included `includes` times.
    explicit League(Backend backend, const std::string& name = "Tester", int includes = 1)
        : ServiceFixture(leagueOptions(), backend) {
        // The clock is pinned before the account is made and the league is played, so both see the
        // same now.
        wall = wallNow;
        makeAccount(name, "password123");
        const int64_t id = storage.accountByName(name)->id;
        self = "human:" + std::to_string(id);
        DemoLeague league;
        league.seed = 11;
        league.pilots = 10;
        // The demo league starts where the service's seasons start, so its 90 matches fall into
        // seasons 1 to 3 as the service counts them.
        league.seasonStart = leagueOptions().seasonStart;
        league.end = wallNow;
        league.matches = 90;
        // The player's account id is listed `includes` times; the Astra test passes 2 to offer the
        // same pilot twice.
        league.alsoFlying.assign(static_cast<size_t>(includes), id);
        played = playDemoLeague(storage, log, league);
        // A good login answers AUTHENTICATED, then the ticket, then the key.
        const Fields reply = ask({"login", name, "password123"});
        EXPECT_EQ(reply.at(0), "AUTHENTICATED");
        ticket = reply.at(1);
        key = reply.at(2);
        // The ticket is claimed before any page is asked, as the message says, seating the player
        // in a room.
        EXPECT_TRUE(tickets.claim(std::stoull(ticket), 1, 2)) << "seated in a room";
    }

    // Builds "<verb>-ticket", ticket, key and then the arguments; for example, page("profile",
    // {"self"}) sends {"profile-ticket", ticket, key, "self"}.
    Fields page(const std::string& verb, std::vector<std::string> args) {
        Fields fields = {verb + "-ticket", ticket, key};
        fields.insert(fields.end(), args.begin(), args.end());
        return ask(fields);
    }
};

// The season list rows in the order they were served, plus the full archive board of each final
// season, keyed by season number.
struct Walked {
    std::vector<accounts::SeasonListRow> seasons;
    std::map<int64_t, std::vector<accounts::SeasonArchiveRow>> boards;
};

// Pages the season list from cursor 0 until nextCursor is 0. It then pages each final season's
// archive at offsets 0, 10, 20 and on until nextCursor is 0. parseSeasons checks each reply
// against the mode, argument and cursor that were asked.
Walked walkSeasons(League& league) {
    Walked walked;
    int64_t cursor = 0;
    do {
        accounts::SeasonsPage page;
        const Fields reply = league.page("seasons", {"list", "0", std::to_string(cursor)});
        EXPECT_TRUE(accounts::parseSeasons(reply, "list", "0", cursor, page)) << reply.at(0);
        walked.seasons.insert(walked.seasons.end(), page.listRows.begin(), page.listRows.end());
        cursor = page.nextCursor;
    } while (cursor != 0);
    for (const accounts::SeasonListRow& season : walked.seasons) {
        // Only final seasons are walked, because asking for the archive of a running season
        // answers SEASON_NOT_FINAL.
        if (!season.final) continue;
        const std::string id = std::to_string(season.season);
        for (int64_t at = 0;; at += 10) {
            accounts::SeasonsPage page;
            const Fields reply = league.page("seasons", {"archive", id, std::to_string(at)});
            EXPECT_TRUE(accounts::parseSeasons(reply, "archive", id, at, page)) << reply.at(0);
            auto& board = walked.boards[season.season];
            board.insert(board.end(), page.archiveRows.begin(), page.archiveRows.end());
            if (page.nextCursor == 0) break;
        }
    }
    return walked;
}

// Every test runs on both storage engines.
class OnlinePagesTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { VS3_NEED_BACKEND(); }
};
VS3_BOTH_BACKENDS(OnlinePagesTest);

// The full read path of a seeded league: the season list, the archive boards, every board pilot's
// stats, both honor orders and a profile for every pilot seen.
TEST_P(OnlinePagesTest, EveryReplyOfASeededLeaguePassesTheGamesReaders) {
    League league(GetParam());
    ASSERT_EQ(league.played.matches, 90);
    const Walked walked = walkSeasons(league);
    // Two finished seasons and the running one.
    ASSERT_EQ(walked.seasons.size(), 3u);
    // The list runs newest first, so row 0 is season 3: still running, not final and with no
    // champion.
    EXPECT_FALSE(walked.seasons[0].final);
    EXPECT_TRUE(walked.seasons[0].champion.empty());
    std::set<std::string> pilots = {league.self};
    for (const auto& [season, board] : walked.boards) {
        ASSERT_GT(board.size(), 10u) << "a board of two pages";
        // Index 3 - season maps season 2 to row 1 and season 1 to row 2; the champion named in the
        // list must head its board.
        EXPECT_EQ(walked.seasons[static_cast<size_t>(3 - season)].champion, board[0].displayName);
        for (const accounts::SeasonArchiveRow& row : board) {
            // Every pilot seen on any board is gathered here for the profile checks at the end.
            pilots.insert(row.player);
            accounts::SeasonStatsPage stats;
            const std::string id = std::to_string(season);
            const Fields reply = league.page("seasons", {"stats", id, row.player});
            ASSERT_TRUE(accounts::parseSeasonStats(reply, id, row.player, stats)) << reply.at(0);
            // Both periods must be present; the all-time count includes this season's, so it can
            // never be lower.
            ASSERT_TRUE(stats.seasonPeriod && stats.allTime);
            EXPECT_EQ(stats.seasonPeriod->matches, row.matches);
            EXPECT_EQ(stats.seasonPeriod->wins, row.wins);
            EXPECT_GE(stats.allTime->matches, row.matches);
        }
    }
    // Each order lists every honored pilot, so summing both counts every finished season twice: 2
    // seasons × 2 orders gives 4 titles, and × 3 podium places gives 12 podiums.
    int64_t titles = 0, podiums = 0;
    for (const char* order : {"titles", "podiums"}) {
        accounts::SeasonsPage page;
        const Fields reply = league.page("seasons", {"honors", order, "0"});
        ASSERT_TRUE(accounts::parseSeasons(reply, "honors", order, 0, page)) << reply.at(0);
        // Both orders fit on one page.
        ASSERT_EQ(page.nextCursor, 0);
        for (const accounts::SeasonHonorRow& row : page.honorRows) {
            titles += row.titles;
            podiums += row.podiums;
        }
    }
    EXPECT_EQ(titles, 2 * 2) << "one title a finished season, counted in both orders";
    EXPECT_EQ(podiums, 2 * 2 * 3);

    // CPU profiles 1 to 7 and the alias self are asked as well; the refusals test shows that
    // cpu-profile:8 is out of range.
    for (int cpu = 1; cpu <= 7; ++cpu)
        pilots.insert("cpu-profile:" + std::to_string(cpu));
    pilots.insert("self");
    for (const std::string& pilot : pilots) {
        const Fields reply = league.page("profile", {pilot});
        EXPECT_TRUE(accounts::profileResponseMatches(reply, pilot)) << pilot << " " << reply.at(0);
    }
}

// Every page of a pilot's history in one period, checked as the game takes them.
std::vector<accounts::HistoryRow> walkHistory(League& league, const std::string& name,
                                              const std::string& period, std::string& player) {
    std::vector<accounts::HistoryRow> rows;
    // Token 0 asks for a new snapshot. The token in the first reply is then sent with each later
    // page and must come back unchanged.
    int64_t token = 0;
    // Cursor {0, 0} asks for the first page, and a nextCursor of {0, 0} ends the walk.
    accounts::HistoryCursor cursor{0, 0};
    do {
        accounts::HistoryPage page;
        const Fields reply =
            league.page("history", {name, period, std::to_string(token),
                                    std::to_string(cursor.first), std::to_string(cursor.second)});
        EXPECT_TRUE(accounts::parseHistory(reply, name, page)) << reply.at(0);
        EXPECT_TRUE(token == 0 || page.token == token);
        // Each page after the first must start strictly below the cursor that led to it, ordered
        // by (time, sequence), so pages descend and never overlap.
        if (!rows.empty() && !page.rows.empty()) {
            EXPECT_LT((accounts::HistoryCursor{page.rows[0].time, page.rows[0].sequence}), cursor);
        }
        token = page.token;
        // The identity that name resolves to, such as human:<id> for self; the caller uses it for
        // storage and detail lookups.
        player = page.player;
        rows.insert(rows.end(), page.rows.begin(), page.rows.end());
        cursor = page.nextCursor;
    } while (cursor != accounts::HistoryCursor{0, 0});
    return rows;
}

// For the player and one CPU pilot, checks the whole history against career totals, the season and
// 30-day filters, and each match's detail.
TEST_P(OnlinePagesTest, HistoriesPageThroughEveryMatchWithTheirDetails) {
    League league(GetParam());
    for (const char* name : {"self", "cpu-profile:2"}) {
        SCOPED_TRACE(name);
        std::string player;
        const auto all = walkHistory(league, name, "all", player);
        int64_t seasons = 0;
        // Career totals read straight from storage are the reference for how many rows "all" must
        // list.
        const auto totals = league.storage.careerTotals(player, seasons);
        ASSERT_TRUE(totals);
        EXPECT_EQ(static_cast<int64_t>(all.size()), totals->matches);
        // The alias self resolves to the player's identity; a CPU identity comes back as itself.
        EXPECT_EQ(player, std::string(name) == "self" ? league.self : name);
        size_t bySeason = 0;
        // "current" holds only season 3 and "previous" only season 2, so together they leave out
        // season 1.
        for (const char* period : {"current", "previous"}) {
            const auto rows = walkHistory(league, name, period, player);
            for (const auto& row : rows)
                EXPECT_EQ(row.season, std::string(period) == "current" ? 3 : 2);
            bySeason += rows.size();
        }
        // "30days" keeps only rows no older than wallNow - 30 × 86400, that is, 2,592,000 seconds
        // back.
        const auto month = walkHistory(league, name, "30days", player);
        for (const auto& row : month)
            EXPECT_GE(row.time, wallNow - 30 * 86400);
        // Both counts are strict, because the league has matches older than 30 days and matches in
        // season 1.
        EXPECT_LT(month.size(), all.size());
        EXPECT_LT(bySeason, all.size());
        for (const auto& row : all) {
            // Ratings must be present on each row before they can be compared with the detail.
            ASSERT_TRUE(row.ratingBefore && row.ratingAfter && row.ratingChange);
            std::vector<accounts::HistoryRow> detail;
            const Fields reply = league.page("history-match", {player, row.id});
            ASSERT_TRUE(accounts::parseHistoryMatch(reply, player, row.id, detail)) << reply[0];
            // Each demo match seats eight pilots.
            EXPECT_EQ(detail.size(), 8u);
            bool found = false;
            for (const auto& participant : detail)
                if (participant.id == player) {
                    found = true;
                    EXPECT_EQ(participant.place, row.place);
                    EXPECT_EQ(participant.ratingBefore, row.ratingBefore);
                    EXPECT_EQ(participant.ratingAfter, row.ratingAfter);
                }
            EXPECT_TRUE(found);
        }
    }
}

// Each case expects the single status word and nothing else; arguments that are out of range,
// unknown or badly formed are all refused this way.
TEST_P(OnlinePagesTest, RefusalsAndStatusWords) {
    League league(GetParam());
    const struct {
        const char* verb;
        std::vector<std::string> args;
        const char* status;
    } cases[] = {
        {"seasons", {"archive", "3", "0"}, "SEASON_NOT_FINAL"},
        {"seasons", {"stats", "3", "human:1"}, "SEASON_NOT_FINAL"},
        {"seasons", {"archive", "0", "0"}, "INVALID_REQUEST"},
        {"seasons", {"archive", "1", "1000001"}, "INVALID_REQUEST"},
        {"seasons", {"honors", "wins", "0"}, "INVALID_REQUEST"},
        {"seasons", {"list", "1", "0"}, "INVALID_REQUEST"},
        {"seasons", {"stats", "1", "self"}, "INVALID_REQUEST"},
        {"seasons", {"list", "0"}, "INVALID_REQUEST"},
        {"history", {"self", "week", "0", "0", "0"}, "INVALID_REQUEST"},
        {"history", {"self", "all", "0", "5", "0"}, "INVALID_REQUEST"},
        {"history", {"self", "all", "100", "200", "1"}, "INVALID_REQUEST"},
        {"history", {"cpu-profile:8", "all", "0", "0", "0"}, "INVALID_REQUEST"},
        {"history", {"human:01", "all", "0", "0", "0"}, "INVALID_REQUEST"},
        {"history-match", {"self", "999999"}, "UNKNOWN_MATCH"},
        {"history-match", {"self", "x"}, "INVALID_REQUEST"},
        {"profile", {"human:999999"}, "UNKNOWN_PLAYER"},
        {"profile", {"Tester"}, "INVALID_REQUEST"},
    };
    for (const auto& c : cases) {
        // The trace names the verb and its first argument, so a failing case can be found in the
        // table.
        SCOPED_TRACE(std::string(c.verb) + " " + c.args[0]);
        EXPECT_EQ(league.page(c.verb, c.args), Fields{c.status});
    }
    // Ticket 1 with a key of 64 'a' characters does not match, so the request is refused before
    // the verb runs.
    EXPECT_EQ(league.ask({"profile-ticket", "1", std::string(64, 'a'), "self"}),
              Fields{"INVALID_TICKET"});
    // Login forms carry a name and password in place of the ticket and key.
    EXPECT_EQ(league.ask({"profile-login", "Tester", "wrong-password", "self"}),
              Fields{"LOGIN_FAILED"});
    const Fields own = league.ask({"profile-login", "Tester", "password123", "self"});
    EXPECT_TRUE(accounts::profileResponseMatches(own, "self"));
    // slowVerb marks the login form of history as slow and its ticket form as not.
    EXPECT_TRUE(AccountService::slowVerb("history-login"));
    EXPECT_FALSE(AccountService::slowVerb("history-ticket"));
}

// A match between two pilots at a time; the first wins when `firstWins`.
void duel(Storage& storage, int64_t season, int64_t time, bool firstWins) {
    // The seat order is fixed: seat 0 is human:1 and seat 1 is human:2.
    const std::vector<MatchPlayer> players = {{"human:1", "A", false}, {"human:2", "B", false}};
    const int64_t id = storage.startMatch("ranked", season, time, players);
    storage.finishMatch(id, season, time, players, [&](const std::vector<Rating>& before) {
        std::vector<MatchOutcome> outcomes(2);
        for (size_t i = 0; i < 2; ++i) {
            MatchOutcome& o = outcomes[i];
            // If firstWins, seat 0 takes place 1 and seat 1 place 2; otherwise the places swap.
            o.place = (i == 0) == firstWins ? 1 : 2;
            // Kills follow the seat, not the place: human:1 gets 3 kills and 1 death in every
            // duel, which the streak test checks as 3 × matches.
            o.kills = i == 0 ? 3 : 1;
            o.deaths = i == 0 ? 1 : 3;
            o.before = before[i];
            o.after = before[i];
            // The winner's mu goes up by 1 and the loser's down by 1; both count a podium, since
            // two seats are both in the top three.
            o.after.mu += o.place == 1 ? 1 : -1;
            o.after.matches += 1;
            o.after.wins += o.place == 1 ? 1 : 0;
            o.after.podiums += 1;
            o.after.kills += static_cast<int64_t>(o.kills);
            o.after.deaths += static_cast<int64_t>(o.deaths);
        }
        return outcomes;
    });
}

TEST_P(OnlinePagesTest, SeasonsFreezeBoardsAndStreaksAtTheirEnd) {
    TestStorage backing(GetParam());
    Storage& storage = *backing.storage;
    // With start 0, season 1 covers times before seasonLength and season 2 starts at seasonLength.
    const int64_t start = 0;
    // Season 1: W W L W W W (leading 2, best 3, current 3); season 2: W W L.
    const bool first[] = {true, true, false, true, true, true};
    for (int i = 0; i < 6; ++i)
        duel(storage, 1, 100 + i, first[i]);
    // Freezing with 2 gives season 1 a board of both pilots, with human:1 on top.
    storage.freezeSeasons(2, start, seasonLength);
    const auto boardBefore = storage.frozenBoard(1, 0, 10);
    ASSERT_EQ(boardBefore.size(), 2u);
    EXPECT_EQ(boardBefore[0].rating.identity, "human:1");
    const bool second[] = {true, true, false};
    for (int i = 0; i < 3; ++i)
        duel(storage, 2, seasonLength + 100 + i, second[i]);
    storage.freezeSeasons(3, start, seasonLength);

    // Season 2 has been played and frozen since then, yet season 1's board must still hold the
    // same values.
    const auto boardAfter = storage.frozenBoard(1, 0, 10);
    ASSERT_EQ(boardAfter.size(), 2u);
    EXPECT_EQ(boardAfter[0].rating.mu, boardBefore[0].rating.mu) << "frozen boards never move";
    EXPECT_EQ(boardAfter[0].rating.matches, 6);

    // Season 1 is W W L W W W: 6 matches, 5 wins, a best and current streak of 3, places 5×1 + 2 =
    // 7. Season 2 is W W L: 3 matches, 2 wins, current 0, best 2, places 4. All time, the 3 wins
    // at the end of season 1 plus W W give a best of 5, and places 11.
    struct Expected {
        int64_t season;
        bool allTime;
        int64_t matches, wins, current, best, placeSum;
    } expected[] = {
        {1, false, 6, 5, 3, 3, 7},
        {1, true, 6, 5, 3, 3, 7},
        {2, false, 3, 2, 0, 2, 4},
        // The streak of the end of season 1 runs on into season 2.
        {2, true, 9, 7, 0, 5, 11},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::to_string(e.season) + (e.allTime ? " all time" : " season"));
        const auto stats = storage.frozenStats(e.season, "human:1", e.allTime);
        ASSERT_TRUE(stats);
        EXPECT_EQ(stats->matches, e.matches);
        EXPECT_EQ(stats->wins, e.wins);
        EXPECT_EQ(stats->currentStreak, e.current);
        EXPECT_EQ(stats->bestStreak, e.best);
        EXPECT_EQ(stats->placeSum, e.placeSum);
        // human:1 always has seat 0, which scores 3 kills per duel.
        EXPECT_EQ(stats->kills, 3 * e.matches);
    }
    // human:1 won both boards: 2 titles. Podiums count one per season placed, not one per match,
    // so also 2.
    const auto honors = storage.honors(true, 0, 10);
    ASSERT_EQ(honors.size(), 2u);
    EXPECT_EQ(honors[0].identity, "human:1");
    EXPECT_EQ(honors[0].titles, 2);
    EXPECT_EQ(honors[0].podiums, 2);
    EXPECT_EQ(honors[0].lastSeason, 2);
    // human:2 placed in both seasons but won neither.
    EXPECT_EQ(honors[1].titles, 0);
}

// A match detail carries identities; the names verb turns them into the names players read.
TEST_P(OnlinePagesTest, NamesOfAMatchsPilotsInTheOrderAsked) {
    League league(GetParam());
    std::string player;
    const auto all = walkHistory(league, "self", "all", player);
    ASSERT_FALSE(all.empty());
    std::vector<accounts::HistoryRow> detail;
    ASSERT_TRUE(accounts::parseHistoryMatch(league.page("history-match", {player, all[0].id}),
                                            player, all[0].id, detail));
    // Every pilot of the match but one, and a pilot that does not exist: eight at most.
    std::vector<std::string> asked;
    // The player's own identity is always kept; other pilots are added until six names are
    // gathered. With the unknown pilot added, at most eight are asked.
    for (const auto& participant : detail)
        if (participant.id == league.self || asked.size() < 6) asked.push_back(participant.id);
    asked.push_back("human:999999");
    std::vector<std::string> names;
    const Fields reply = league.page("names", {accounts::identityList(asked)});
    // parseNames checks the reply against the asked list and returns the names in the same order.
    ASSERT_TRUE(accounts::parseNames(reply, asked, names)) << reply.at(0);
    ASSERT_EQ(names.size(), asked.size());
    // Each name is checked against pilotName read from storage, except the last, which is the
    // unknown pilot.
    for (size_t i = 0; i + 1 < asked.size(); ++i) {
        const std::optional<std::string> name = pilotName(league.storage, asked[i]);
        ASSERT_TRUE(name) << asked[i];
        EXPECT_EQ(names[i], *name);
        EXPECT_FALSE(names[i].empty());
    }
    // An unknown pilot gets an empty name in its slot instead of refusing the whole request.
    EXPECT_EQ(names.back(), "") << "no such pilot";
    EXPECT_EQ(names[std::find(asked.begin(), asked.end(), league.self) - asked.begin()], "Tester");
    // The login form must give exactly the same reply as the ticket form.
    EXPECT_EQ(league.ask({"names-login", "Tester", "password123", accounts::identityList(asked)}),
              reply);

    // Each list is refused: empty, without a final newline, repeated, the self alias, a leading
    // zero, cpu-profile:8, an empty line, and 72 characters of junk.
    for (const std::string& list :
         {std::string(), std::string("human:1"), std::string("human:1\nhuman:1\n"),
          std::string("self\n"), std::string("human:01\n"), std::string("cpu-profile:8\n"),
          std::string("human:1\n\nhuman:2\n"), std::string(9 * 8, 'x')}) {
        EXPECT_EQ(league.page("names", {list}), Fields{"INVALID_REQUEST"}) << list;
    }
    std::vector<std::string> nine;
    for (int i = 1; i <= 9; ++i)
        nine.push_back("human:" + std::to_string(i));
    // Nine identities are refused and the first eight of them are accepted, so eight is the most a
    // list may hold.
    EXPECT_EQ(league.page("names", {accounts::identityList(nine)}), Fields{"INVALID_REQUEST"});
    nine.pop_back();
    EXPECT_EQ(league.page("names", {accounts::identityList(nine)}).at(0), "NAMES");
}

// The fault: a player whose name is also a demo pilot's was seated twice in some matches, so
// their history listed a match twice (and never loaded) and their statistics disagreed with
// the board.
TEST_P(OnlinePagesTest, APlayerNamedLikeADemoPilotFliesOnceAndTheirHistoryLoads) {
    League league(GetParam(), "Astra", 2);  // a demo pilot's name, included twice
    EXPECT_EQ(league.storage.accountByName("Astra")->email, "Astra@example.org");
    std::string player;
    const auto all = walkHistory(league, "self", "all", player);
    int64_t seasons = 0;
    const auto totals = league.storage.careerTotals(player, seasons);
    ASSERT_TRUE(totals);
    ASSERT_GT(totals->matches, 0);
    EXPECT_EQ(static_cast<int64_t>(all.size()), totals->matches);
    std::set<std::string> matches;
    for (const auto& row : all) {
        // Each match id appears only once in the player's history.
        EXPECT_TRUE(matches.insert(row.id).second) << "match " << row.id << " listed twice";
        std::vector<accounts::HistoryRow> detail;
        const Fields reply = league.page("history-match", {player, row.id});
        ASSERT_TRUE(accounts::parseHistoryMatch(reply, player, row.id, detail)) << reply[0];
        std::set<std::string> pilots;
        for (const auto& participant : detail)
            EXPECT_TRUE(pilots.insert(participant.id).second) << participant.id << " seated twice";
    }
    const Walked walked = walkSeasons(league);
    int boards = 0;
    for (const auto& [season, board] : walked.boards)
        for (const accounts::SeasonArchiveRow& row : board) {
            if (row.player != league.self) continue;
            ++boards;
            accounts::SeasonStatsPage stats;
            const std::string id = std::to_string(season);
            ASSERT_TRUE(accounts::parseSeasonStats(
                league.page("seasons", {"stats", id, row.player}), id, row.player, stats));
            EXPECT_EQ(stats.seasonPeriod->matches, row.matches) << "season " << season;
        }
    // The player is on both finished boards, once each, and the stats match the board row each
    // time.
    EXPECT_EQ(boards, 2);
}

TEST_P(OnlinePagesTest, AMatchNamingAPilotTwiceIsRefusedAndOldOnesListOnce) {
    TestStorage backing(GetParam());
    Storage& storage = *backing.storage;
    const std::vector<MatchPlayer> twice = {{"human:1", "A", false}, {"human:1", "A", false}};
    // startMatch throws on a roster that names one identity twice, before any match is stored.
    EXPECT_THROW(storage.startMatch("ranked", 1, 100, twice), std::invalid_argument);
    duel(storage, 1, 100, true);
    duel(storage, 1, 200, false);
    // A database written before the refusal: seat 1 holds seat 0's pilot as well.
    backing.execute("UPDATE participants SET identity = 'human:1'");
    // The page functions are asked directly with a PageContext, without the service or a ticket.
    const PageContext context{storage, 0, 300, "human:1"};
    accounts::HistoryPage page;
    const Fields history = historyReply(context, {"self", "all", "0", "0", "0"});
    ASSERT_TRUE(accounts::parseHistory(history, "self", page)) << history.at(0);
    // Two matches, each listed once, even though every row of both names human:1.
    ASSERT_EQ(page.rows.size(), 2u);
    std::vector<accounts::HistoryRow> detail;
    const Fields match = historyMatchReply(context, {"self", page.rows[0].id});
    ASSERT_TRUE(accounts::parseHistoryMatch(match, "human:1", page.rows[0].id, detail));
    // The repeated seats collapse into a single participant in the detail.
    EXPECT_EQ(detail.size(), 1u);
}

TEST_P(OnlinePagesTest, AHistorySnapshotKeepsItsPagesWhileNewMatchesArrive) {
    ServiceFixture service(leagueOptions(), GetParam());
    service.wall = wallNow;
    service.makeAccount("Tester", "password123");
    const int64_t id = service.storage.accountByName("Tester")->id;
    const std::vector<MatchPlayer> players = {{"human:" + std::to_string(id), "Tester", false},
                                              {"cpu-profile:1", "CPU", true}};
    auto play = [&](int64_t time) {
        const int64_t match = service.storage.startMatch("ranked", 3, time, players);
        service.storage.finishMatch(match, 3, time, players, [](const std::vector<Rating>& before) {
            std::vector<MatchOutcome> outcomes(2);
            for (size_t i = 0; i < 2; ++i) {
                outcomes[i].place = static_cast<uint32_t>(i + 1);
                outcomes[i].before = before[i];
                outcomes[i].after = before[i];
                outcomes[i].after.matches += 1;
            }
            return outcomes;
        });
    };
    // 15 matches at wallNow - 1000, -990, … up to -860, all before the snapshot.
    for (int i = 0; i < 15; ++i)
        play(wallNow - 1000 + 10 * i);
    auto ask = [&](const std::string& token, accounts::HistoryCursor cursor) {
        accounts::HistoryPage page;
        const Fields reply =
            service.ask({"history-login", "Tester", "password123", "self", "all", token,
                         std::to_string(cursor.first), std::to_string(cursor.second)});
        EXPECT_TRUE(accounts::parseHistory(reply, "self", page)) << reply.at(0);
        return page;
    };
    // A new walk gives the first 10 rows, and the token is the wall time when the snapshot was
    // taken.
    const accounts::HistoryPage first = ask("0", {0, 0});
    ASSERT_EQ(first.rows.size(), 10u);
    EXPECT_EQ(first.token, wallNow);
    play(wallNow);  // finishes in the snapshot's second, after it was taken
    service.wall = wallNow + 50;
    // The clock moves to wallNow + 50 and a match is played at wallNow + 40, after the snapshot.
    play(wallNow + 40);
    const accounts::HistoryPage second = ask(std::to_string(first.token), first.nextCursor);
    EXPECT_EQ(second.token, first.token);
    // Only the 5 older rows are left; the two matches at wallNow and wallNow + 40 stay out of the
    // snapshot.
    ASSERT_EQ(second.rows.size(), 5u);
    EXPECT_EQ(second.nextCursor, (accounts::HistoryCursor{0, 0}));
    // The walk ends on the oldest match, at wallNow - 1000.
    EXPECT_EQ(second.rows.back().time, wallNow - 1000);
    const accounts::HistoryPage fresh = ask("0", {0, 0});
    // A new walk takes a new snapshot at the current wall time and sees the newest match first.
    EXPECT_EQ(fresh.token, wallNow + 50);
    EXPECT_EQ(fresh.rows[0].time, wallNow + 40);
}

}  // namespace
}  // namespace vs3::host
