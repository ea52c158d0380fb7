/*
 * Freezes seasons whose end has passed and answers the read-only queries behind season pages.
 * freezeSeasons cheaply reads the highest frozen season, then takes the seasons lock inside a
 * transaction and reads it again. For each season still due, it records the champion and calls
 * freezeBoard. freezeBoard copies the live ratings into a ranked board, folds each pilot's
 * finished matches through addMatch, and chains all-time figures through combine. The remaining
 * methods read these frozen tables, the participants table and the live ratings.
 */
#include "host/storage/storage.hpp"

#include <algorithm>

#include "host/storage/rows.hpp"

namespace vs3::host {

using namespace rows;

namespace {

// Adds one finished match to a period's figures, matches taken oldest first.
void addMatch(FrozenStats& stats, int64_t place, int64_t kills, int64_t deaths) {
    const bool won = place == 1;
    // leadingStreak equals matches only while every match so far was won, so it counts the opening
    // run of wins. For W W L W: leading goes 1, 2, stays 2, and current ends at 1 with best 2.
    if (won && stats.leadingStreak == stats.matches) ++stats.leadingStreak;
    stats.currentStreak = won ? stats.currentStreak + 1 : 0;
    stats.bestStreak = std::max(stats.bestStreak, stats.currentStreak);
    ++stats.matches;
    stats.wins += won ? 1 : 0;
    stats.placeSum += place;
    stats.kills += kills;
    stats.deaths += deaths;
}

// The figures of `earlier` followed by those of `later`.
FrozenStats combine(const FrozenStats& earlier, const FrozenStats& later) {
    FrozenStats all;
    all.matches = earlier.matches + later.matches;
    all.wins = earlier.wins + later.wins;
    all.placeSum = earlier.placeSum + later.placeSum;
    all.kills = earlier.kills + later.kills;
    all.deaths = earlier.deaths + later.deaths;
    // A period with no matches counts as all wins, so combining with an empty period leaves the
    // other period's streaks unchanged.
    const bool laterAllWins = later.leadingStreak == later.matches;
    const bool earlierAllWins = earlier.leadingStreak == earlier.matches;
    // When the later period was won throughout, the earlier period's closing run carries on
    // through it; otherwise the later period's own closing run stands.
    all.currentStreak = laterAllWins ? earlier.currentStreak + later.matches : later.currentStreak;
    all.leadingStreak =
        earlierAllWins ? earlier.matches + later.leadingStreak : earlier.leadingStreak;
    // The best run may span the join. Earlier W L W W (current 2, best 2) followed by later W W L
    // (leading 2, best 2) gives max(2, 2, 2+2) = 4.
    all.bestStreak = std::max(
        {earlier.bestStreak, later.bestStreak, earlier.currentStreak + later.leadingStreak});
    return all;
}

// readStats reads these columns by position, and storeStats binds them as ?4 to ?11, so all three
// orders must stay aligned.
constexpr const char* statsColumns =
    "matches, wins, current_streak, best_streak, leading_streak, place_sum, kills, deaths";

// Aggregate-initialises FrozenStats from columns 0 to 7 of the first row, in the declaration order
// of its members.
FrozenStats readStats(const SqlRows& r) {
    return {r.integer(0, 0), r.integer(0, 1), r.integer(0, 2), r.integer(0, 3),
            r.integer(0, 4), r.integer(0, 5), r.integer(0, 6), r.integer(0, 7)};
}

void storeStats(SqlSession& s, int64_t season, const std::string& identity, bool allTime,
                const FrozenStats& f) {
    // ON CONFLICT DO NOTHING keeps any row already stored for the same identity, all_time and
    // season, so freezing again never overwrites frozen figures.
    s.query(std::string("INSERT INTO season_stats(season, identity, all_time, ") + statsColumns +
                ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT DO NOTHING",
            {season, identity, allTime, f.matches, f.wins, f.currentStreak, f.bestStreak,
             f.leadingStreak, f.placeSum, f.kills, f.deaths});
}

// Freezes a season's board as it stands and each of its pilots' season and all-time figures,
// inside the caller's transaction.
void freezeBoard(SqlSession& s, int64_t season) {
    // Ranks by ordinal, highest first, with identity breaking ties, the same order freezeSeasons
    // uses to pick the champion. Rows already on the board are kept.
    s.query(
        "INSERT INTO season_boards(season, rank, identity, name, cpu, mu, sigma, matches, "
        "wins, podiums, kills, deaths) SELECT season, ROW_NUMBER() OVER (ORDER BY ordinal "
        "DESC, identity), identity, name, cpu, mu, sigma, matches, wins, podiums, kills, "
        "deaths FROM ratings WHERE season = ?1 ON CONFLICT DO NOTHING",
        {season});
    // The pilots are read back from the board, so pilots already frozen there are covered as well
    // as new ones.
    const SqlRows pilots =
        s.query("SELECT identity FROM season_boards WHERE season = ?1", {season});
    for (size_t i = 0; i < pilots.size(); ++i) {
        const std::string identity = pilots.text(i, 0);
        // Matches are taken oldest first, as addMatch requires, with the match id breaking ties in
        // finish time. Unfinished or unplaced rows are skipped, and missing kills or deaths count
        // as 0.
        const SqlRows played = s.query(
            "SELECT place, COALESCE(kills, 0), COALESCE(deaths, 0) FROM participants "
            "WHERE identity = ?1 AND season = ?2 AND finished IS NOT NULL AND "
            "place IS NOT NULL ORDER BY finished, match",
            {identity, season});
        FrozenStats period;
        for (size_t m = 0; m < played.size(); ++m)
            addMatch(period, played.integer(m, 0), played.integer(m, 1), played.integer(m, 2));
        // Takes the newest earlier all-time row. A pilot absent from some seasons has no rows for
        // them, so the latest row they have carries the whole total.
        const SqlRows before = s.query(std::string("SELECT ") + statsColumns +
                                           " FROM season_stats WHERE identity = ?1 AND all_time "
                                           "= 1 AND season < ?2 ORDER BY season DESC LIMIT 1",
                                       {identity, season});
        // With no earlier row, the all-time figures equal this season's.
        const FrozenStats earlier = before.empty() ? FrozenStats{} : readStats(before);
        storeStats(s, season, identity, false, period);
        // Earlier figures go first, because the streak arithmetic in combine depends on order.
        storeStats(s, season, identity, true, combine(earlier, period));
    }
}

// Podium finishes on frozen boards per pilot, with the name and kind of the latest podium.
std::string honorsSelect(const std::string& where, const std::string& order) {
    // The inner query counts, per identity, the rank-1 rows as titles, the rows ranked 3 or better
    // as podiums, and the latest such season. The join fetches the name and cpu from that season's
    // board row. `where` is appended after "rank <= 3", so it must begin with AND. Pilots without
    // a podium do not appear.
    return "SELECT h.identity, b.name, b.cpu, h.titles, h.podiums, h.last FROM "
           "(SELECT identity, SUM(CASE WHEN rank = 1 THEN 1 ELSE 0 END) AS titles, "
           "COUNT(*) AS podiums, MAX(season) AS last FROM season_boards WHERE rank <= 3 " +
           where +
           " GROUP BY identity) h JOIN season_boards b ON b.identity = h.identity AND "
           "b.season = h.last " +
           order;
}

std::vector<HonorRecord> readHonors(const SqlRows& r) {
    std::vector<HonorRecord> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back({r.text(i, 0), r.text(i, 1), r.integer(i, 2) != 0, r.integer(i, 3),
                       r.integer(i, 4), r.integer(i, 5)});
    return out;
}

}  // namespace

void Storage::freezeSeasons(int64_t current, int64_t firstStart, int64_t length) {
    constexpr const char* lastFrozen = "SELECT COALESCE(MAX(id), 0) FROM seasons";
    // Most calls find nothing due, and need no lock for that.
    if (once(*db_, lastFrozen).integer(0, 0) + 1 >= current) return;
    db_->run(true, [&](SqlSession& s) {
        // One host freezes; the others wait here and then find the work done.
        s.lock(seasonsLock, false);
        // The count is read again under the lock, since another host may have frozen these seasons
        // while this one waited.
        const int64_t frozen = s.query(lastFrozen, {}).integer(0, 0);
        for (int64_t season = frozen + 1; season < current; ++season) {
            // With no ratings for the season, top is empty, and the champion fields are stored as
            // empty strings, which champions() filters out.
            const SqlRows top = s.query(
                "SELECT identity, name FROM ratings WHERE season = ?1 "
                "ORDER BY ordinal DESC, identity LIMIT 1",
                {season});
            // Season 1 starts at firstStart. With firstStart 1000 and length 100, season 3 spans
            // 1200 to 1300.
            const int64_t start = firstStart + (season - 1) * length;
            s.query(
                "INSERT INTO seasons(id, start, \"end\", champion_identity, champion_name) "
                "VALUES(?1, ?2, ?3, ?4, ?5)",
                {season, start, start + length, top.empty() ? "" : top.text(0, 0),
                 top.empty() ? "" : top.text(0, 1)});
            freezeBoard(s, season);
        }
    });
}

// Seasons without a champion are skipped; the newest come first, at most `limit` of them.
std::vector<std::pair<int64_t, std::string>> Storage::champions(int limit) {
    return readSeasons(once(*db_,
                            "SELECT id, champion_name FROM seasons WHERE champion_identity != '' "
                            "ORDER BY id DESC LIMIT ?1",
                            {limit}));
}

std::vector<std::pair<int64_t, std::string>> Storage::frozenSeasons(int64_t from, int64_t to) {
    // Both bounds are inclusive, and seasons without a champion are included with an empty name.
    return readSeasons(
        once(*db_, "SELECT id, champion_name FROM seasons WHERE id >= ?1 AND id <= ?2 ORDER BY id",
             {from, to}));
}

bool Storage::seasonFrozen(int64_t season) {
    return !once(*db_, "SELECT 1 FROM seasons WHERE id = ?1", {season}).empty();
}

std::vector<BoardRow> Storage::frozenBoard(int64_t season, int64_t afterRank, int64_t limit) {
    // Pages by rank rather than offset: pass 0 for the first page, then the last rank already
    // shown. Column 0 holds the rank, and the rating columns follow from column 1.
    const SqlRows r = once(*db_,
                           std::string("SELECT rank, ") + ratingColumns +
                               " FROM season_boards WHERE season = ?1 AND rank > ?2 ORDER BY "
                               "rank LIMIT ?3",
                           {season, afterRank, limit});
    std::vector<BoardRow> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back({r.integer(i, 0), readRating(r, i, 1)});
    return out;
}

std::optional<FrozenStats> Storage::frozenStats(int64_t season, const std::string& identity,
                                                bool allTime) {
    const SqlRows r = once(*db_,
                           std::string("SELECT ") + statsColumns +
                               " FROM season_stats WHERE identity = ?1 AND all_time = ?2 AND "
                               "season = ?3",
                           {identity, allTime, season});
    // Nothing when the season is not frozen or the pilot was not on its board; allTime selects
    // which of the two stored rows is returned.
    if (r.empty()) return std::nullopt;
    return readStats(r);
}

std::vector<HonorRecord> Storage::honors(bool byTitles, int64_t offset, int64_t limit) {
    // The final identity order keeps pages stable between equal counts; note that the bind order
    // is limit (?1), then offset (?2).
    const std::string order =
        std::string("ORDER BY ") +
        (byTitles ? "h.titles DESC, h.podiums DESC" : "h.podiums DESC, h.titles DESC") +
        ", h.identity LIMIT ?1 OFFSET ?2";
    return readHonors(once(*db_, honorsSelect("", order), {limit, offset}));
}

std::optional<HonorRecord> Storage::honorsOf(const std::string& identity) {
    const std::vector<HonorRecord> r =
        readHonors(once(*db_, honorsSelect("AND identity = ?1", ""), {identity}));
    if (r.empty()) return std::nullopt;
    return r[0];
}

std::vector<HistoryEntry> Storage::history(const std::string& identity, const HistoryQuery& q,
                                           int64_t limit) {
    // One range of an index, newest first: below the cursor, or up to the snapshot when fresh.
    const bool fresh = q.cursorTime == 0 && q.cursorMatch == 0;
    // Fresh: (snapshot+1, 0) admits every match finished at or before the snapshot. A cursor past
    // the snapshot is clamped to the same bound; for example, snapshot 500 and cursor (600, 9)
    // become (501, 0). Cursor (450, 77) returns the rows before it.
    const int64_t endTime = fresh ? q.snapshot + 1 : std::min(q.cursorTime, q.snapshot + 1);
    const int64_t endMatch = fresh || q.cursorTime > q.snapshot ? 0 : q.cursorMatch;
    std::string sql = std::string("SELECT ") + entryColumns +
                      " FROM participants p WHERE p.identity = ?1 AND (p.finished, p.match) < "
                      "(?2, ?3) AND p.finished >= ?4 AND p.place IS NOT NULL ";
    // Season 0 means every season; "?5 = 0" is then true, and the numbering and bound values stay
    // the same in both forms.
    sql += q.season != 0 ? "AND p.season = ?5 " : "AND ?5 = 0 ";
    sql += "ORDER BY p.finished DESC, p.match DESC LIMIT ?6";
    return readEntries(once(*db_, sql, {identity, endTime, endMatch, q.since, q.season, limit}));
}

std::vector<HistoryEntry> Storage::matchParticipants(int64_t match) {
    // Unknown or unfinished matches yield no rows; seat orders pilots with equal places.
    return readEntries(once(*db_,
                            std::string("SELECT ") + entryColumns +
                                " FROM participants p WHERE p.match = ?1 AND p.finished IS NOT "
                                "NULL AND p.place IS NOT NULL ORDER BY p.place, p.seat",
                            {match}));
}

std::optional<Rating> Storage::careerTotals(const std::string& identity, int64_t& seasons) {
    // An aggregate without GROUP BY always returns one row, so a pilot with no ratings is detected
    // by COUNT(*) = 0, where every SUM is NULL.
    const SqlRows r = once(*db_,
                           "SELECT COUNT(*), SUM(matches), SUM(wins), SUM(podiums), SUM(kills), "
                           "SUM(deaths) FROM ratings WHERE identity = ?1",
                           {identity});
    if (r.empty() || r.integer(0, 0) == 0) return std::nullopt;
    // `seasons` is written only when totals are found, and Rating's other fields keep their
    // defaults.
    seasons = r.integer(0, 0);
    Rating rating;
    rating.identity = identity;
    rating.matches = r.integer(0, 1);
    rating.wins = r.integer(0, 2);
    rating.podiums = r.integer(0, 3);
    rating.kills = r.integer(0, 4);
    rating.deaths = r.integer(0, 5);
    return rating;
}

}  // namespace vs3::host
