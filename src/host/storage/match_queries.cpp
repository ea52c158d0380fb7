/*
 * Records matches and reads the boards and histories built from them. startMatch writes the match
 * and one participant row per seat. finishMatch takes that match id and the pilots in the same
 * seat order. It marks the match finished only once and passes the current ratings to the caller's
 * rating function. It then writes the outcomes back to participants and ratings, all in one
 * transaction. The other methods are reads: board pages and rank ordered by ordinal then identity,
 * one pilot's rating, the last finished match, the mean length of recent ranked matches, and a
 * pilot's recent places.
 */
#include "host/storage/storage.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "host/storage/rows.hpp"

namespace vs3::host {

using namespace rows;

int64_t Storage::startMatch(const std::string& room, int64_t season, int64_t now,
                            const std::vector<MatchPlayer>& players) {
    // Checked before any write, so a match with a duplicated pilot throws and stores nothing.
    if (!distinctPilots(players)) throw std::invalid_argument("a match names a pilot twice");
    int64_t id = 0;
    db_->run(true, [&](SqlSession& s) {
        // The id comes back through RETURNING. Each seat is the pilot's index in players, and
        // finishMatch relies on that index to match outcomes to participant rows.
        id = s.query("INSERT INTO matches(room, season, started) VALUES(?1, ?2, ?3) RETURNING id",
                     {room, season, now})
                 .integer(0, 0);
        for (size_t seat = 0; seat < players.size(); ++seat)
            s.query(
                "INSERT INTO participants(match, seat, identity, name, cpu) "
                "VALUES(?1, ?2, ?3, ?4, ?5)",
                {id, static_cast<int64_t>(seat), players[seat].identity, players[seat].name,
                 players[seat].cpu});
    });
    return id;
}

// A pilot without a row in the season gets a default Rating (mu 25, sigma 25/3, zero counts).
// Identity, name and cpu always come from the given player, not from the stored row.
std::vector<Rating> Storage::ratings(int64_t season, const std::vector<MatchPlayer>& players) {
    std::vector<Rating> out;
    const std::string sql = std::string("SELECT ") + ratingColumns +
                            " FROM ratings WHERE season = ?1 AND identity = ?2";
    db_->run(false, [&](SqlSession& s) {
        // Cleared because a retried body starts again.
        out.clear();
        for (const MatchPlayer& player : players) {
            const SqlRows r = s.query(sql, {season, player.identity});
            Rating rating = r.empty() ? Rating{} : readRating(r, 0, 0);
            rating.identity = player.identity;
            rating.name = player.name;
            rating.cpu = player.cpu;
            out.push_back(rating);
        }
    });
    return out;
}

// Returns false when the match is already finished or does not exist, and writes nothing in that
// case.
bool Storage::finishMatch(int64_t match, int64_t season, int64_t now,
                          const std::vector<MatchPlayer>& given, const RateMatch& rate) {
    bool stored = false;
    db_->run(true, [&](SqlSession& s) {
        stored = false;
        // A pilot renamed or deleted during the match goes into the boards under the name the
        // account has now.
        std::vector<MatchPlayer> players = given;
        for (MatchPlayer& player : players)
            if (const int64_t account = humanAccount(player.identity); account != 0) {
                const SqlRows r = s.query("SELECT name FROM accounts WHERE id = ?1", {account});
                if (!r.empty()) player.name = r.text(0, 0);
            }
        // Shared with other finishing matches, exclusive while a season freezes.
        s.lock(seasonsLock, true);
        // The highest frozen season id, or 0 when none is frozen.
        const int64_t frozen =
            s.query("SELECT COALESCE(MAX(id), 0) FROM seasons", {}).integer(0, 0);
        // A match whose season froze while it ran counts toward the next season. For example, with
        // season 3 given and seasons up to 3 frozen, into is 4.
        const int64_t into = std::max(season, frozen + 1);
        // The finished IS NULL guard makes this succeed only once. An empty RETURNING means the
        // match was already finished or is missing, so the body leaves with stored still false.
        if (s.query("UPDATE matches SET finished = ?2, season = ?3 WHERE id = ?1 AND finished "
                    "IS NULL RETURNING id",
                    {match, now, into})
                .empty())
            return;
        // Each pilot's rating row is created when missing and held until the commit; rows are
        // taken in one order everywhere, so two matches never wait on each other in a circle.
        std::vector<size_t> order(players.size());
        // The order sorts seats by identity, and rating rows are taken in that order. before is
        // still indexed by seat.
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return players[a].identity < players[b].identity; });
        std::vector<Rating> before(players.size());
        const Rating fresh;
        for (size_t i : order) {
            // The DO UPDATE changes nothing, but it makes an existing row come back through
            // RETURNING and holds it. A new row starts at the default mu and sigma with ordinal 0
            // and zero counts.
            const SqlRows r = s.query(
                std::string("INSERT INTO ratings(season, identity, name, cpu, mu, sigma, ordinal, "
                            "matches, wins, podiums, kills, deaths) VALUES(?1, ?2, ?3, ?4, ?5, "
                            "?6, ?7, 0, 0, 0, 0, 0) ON CONFLICT(season, identity) DO UPDATE SET "
                            "name = ratings.name RETURNING ") +
                    ratingColumns,
                {into, players[i].identity, players[i].name, players[i].cpu, fresh.mu, fresh.sigma,
                 ordinal(fresh.mu, fresh.sigma)});
            before[i] = readRating(r, 0, 0);
            // Name and cpu come from the current players, including any name just read from the
            // account.
            before[i].name = players[i].name;
            before[i].cpu = players[i].cpu;
        }
        // rate receives the ratings in seat order and must return one outcome per seat; any other
        // count throws and aborts the transaction.
        const std::vector<MatchOutcome> outcomes = rate(before);
        if (outcomes.size() != players.size())
            throw std::invalid_argument("match outcome roster mismatch");
        // The seat index lines up outcomes, before, players and the participant rows written by
        // startMatch.
        for (size_t seat = 0; seat < outcomes.size(); ++seat) {
            const MatchOutcome& o = outcomes[seat];
            const Rating& b = before[seat];
            const Rating& a = o.after;
            s.query(
                "UPDATE participants SET place = ?3, kills = ?4, deaths = ?5, mu_before = ?6, "
                "sigma_before = ?7, mu_after = ?8, sigma_after = ?9, finished = ?10, "
                "season = ?11 WHERE match = ?1 AND seat = ?2",
                {match, static_cast<int64_t>(seat), o.place, static_cast<int64_t>(o.kills),
                 static_cast<int64_t>(o.deaths), b.mu, b.sigma, a.mu, a.sigma, now, into});
            // The counts come from o.after as the rating function set them, and the ordinal is
            // recomputed from the new mu and sigma.
            s.query(
                "UPDATE ratings SET name = ?3, cpu = ?4, mu = ?5, sigma = ?6, ordinal = ?7, "
                "matches = ?8, wins = ?9, podiums = ?10, kills = ?11, deaths = ?12 "
                "WHERE season = ?1 AND identity = ?2",
                {into, players[seat].identity, players[seat].name, players[seat].cpu, a.mu, a.sigma,
                 ordinal(a.mu, a.sigma), a.matches, a.wins, a.podiums, a.kills, a.deaths});
        }
        stored = true;
    });
    return stored;
}

// Ties on ordinal are broken by identity, the same order boardRank counts in. limit binds ?2 and
// offset binds ?3.
std::vector<Rating> Storage::board(int64_t season, int64_t offset, int64_t limit) {
    return readRatings(once(*db_,
                            std::string("SELECT ") + ratingColumns +
                                " FROM ratings WHERE season = ?1 ORDER BY ordinal DESC, "
                                "identity LIMIT ?2 OFFSET ?3",
                            {season, limit, offset}),
                       0);
}

int64_t Storage::boardSize(int64_t season) {
    return once(*db_, "SELECT COUNT(*) FROM ratings WHERE season = ?1", {season}).integer(0, 0);
}

// The rank is 1 plus the pilots ahead: those with a higher ordinal, or an equal ordinal and a
// smaller identity. For example, two pilots above plus one tied pilot with a smaller identity give
// rank 4. A pilot with no row in the season gets 0.
int64_t Storage::boardRank(int64_t season, const std::string& identity) {
    const SqlRows r =
        once(*db_,
             "SELECT 1 + (SELECT COUNT(*) FROM ratings o WHERE o.season = r.season AND "
             "(o.ordinal > r.ordinal OR (o.ordinal = r.ordinal AND o.identity < r.identity))) "
             "FROM ratings r WHERE r.season = ?1 AND r.identity = ?2",
             {season, identity});
    return r.empty() ? 0 : r.integer(0, 0);
}

std::optional<Rating> Storage::rating(int64_t season, const std::string& identity) {
    const SqlRows r = once(*db_,
                           std::string("SELECT ") + ratingColumns +
                               " FROM ratings WHERE season = ?1 AND identity = ?2",
                           {season, identity});
    if (r.empty()) return std::nullopt;
    return readRating(r, 0, 0);
}

// Picks the newest finished match, breaking ties by the higher id. Players come ordered by place
// then seat, so players and places line up index by index.
std::optional<StoredMatch> Storage::lastMatch() {
    std::optional<StoredMatch> match;
    db_->run(false, [&](SqlSession& s) {
        // Reset because a retried body starts again.
        match.reset();
        const SqlRows m = s.query(
            "SELECT id, season, finished FROM matches WHERE finished IS NOT "
            "NULL ORDER BY finished DESC, id DESC LIMIT 1",
            {});
        if (m.empty()) return;
        match = StoredMatch{m.integer(0, 0), m.integer(0, 1), m.integer(0, 2), {}, {}};
        const SqlRows p = s.query(
            "SELECT identity, name, cpu, place FROM participants WHERE "
            "match = ?1 ORDER BY place, seat",
            {match->id});
        for (size_t i = 0; i < p.size(); ++i) {
            match->players.push_back({p.text(i, 0), p.text(i, 1), p.integer(i, 2) != 0});
            match->places.push_back(static_cast<uint32_t>(p.integer(i, 3)));
        }
    });
    return match;
}

// The mean length in seconds of the last sample finished ranked matches that lasted at least 10
// seconds. AVG over no rows is NULL, which gives nullopt.
std::optional<int64_t> Storage::rankedMatchLength(int64_t sample) {
    const SqlRows r =
        once(*db_,
             "SELECT AVG(finished - started) FROM (SELECT finished, started FROM matches "
             "WHERE room = 'ranked' AND finished IS NOT NULL AND finished - started >= 10 "
             "ORDER BY finished DESC, id DESC LIMIT ?1) recent",
             {sample});
    const std::optional<double> mean = r.empty() ? std::nullopt : r.optionalReal(0, 0);
    if (!mean) return std::nullopt;
    // Rounds half up: a mean of 61.5 gives 62.
    return static_cast<int64_t>(*mean + 0.5);
}

// Newest first, with the higher match id first when finish times tie. Only finished matches with a
// place are included.
std::vector<uint32_t> Storage::recentPlaces(const std::string& identity, int limit) {
    const SqlRows r =
        once(*db_,
             "SELECT place FROM participants WHERE identity = ?1 AND finished IS NOT NULL "
             "AND place IS NOT NULL ORDER BY finished DESC, match DESC LIMIT ?2",
             {identity, limit});
    std::vector<uint32_t> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back(static_cast<uint32_t>(r.integer(i, 0)));
    return out;
}

}  // namespace vs3::host
