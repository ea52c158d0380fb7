#include "host/storage/storage.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <stdexcept>
#include <string_view>

#include "accounts/replay_chunks.hpp"
#include "host/accounts/validation.hpp"
#include "host/hex.hpp"

namespace vs3::host {

namespace {

using Values = std::vector<SqlValue>;

// One statement on its own, outside any transaction.
SqlRows once(SqlDatabase& db, const std::string& sql, const Values& values = {}) {
    SqlRows rows;
    db.run(false, [&](SqlSession& s) { rows = s.query(sql, values); });
    return rows;
}

double ordinal(double mu, double sigma) {
    return mu - 3.0 * sigma;
}

constexpr const char* accountSelect =
    "SELECT id, name, email, password, verified, epoch, created, deleted FROM accounts WHERE ";

Account readAccountRow(const SqlRows& r, size_t row) {
    return Account{r.integer(row, 0), r.text(row, 1),         r.text(row, 2),
                   r.text(row, 3),    r.integer(row, 4) != 0, r.integer(row, 5),
                   r.integer(row, 6), r.integer(row, 7) != 0};
}

std::optional<Account> readAccount(const SqlRows& r) {
    if (r.empty()) return std::nullopt;
    return readAccountRow(r, 0);
}

std::string humanIdentity(int64_t account) {
    return "human:" + std::to_string(account);
}

// The account of a "human:N" identity, or 0.
int64_t humanAccount(const std::string& identity) {
    constexpr std::string_view prefix = "human:";
    if (!identity.starts_with(prefix) || identity.size() > prefix.size() + 18) return 0;
    int64_t id = 0;
    for (size_t i = prefix.size(); i < identity.size(); ++i) {
        if (identity[i] < '0' || identity[i] > '9') return 0;
        id = id * 10 + (identity[i] - '0');
    }
    return id;
}

// The pilot's name wherever match history, boards and seasons show it.
void renameEverywhere(SqlSession& s, const std::string& identity, const std::string& name) {
    s.query("UPDATE participants SET name = ?2 WHERE identity = ?1", {identity, name});
    s.query("UPDATE ratings SET name = ?2 WHERE identity = ?1", {identity, name});
    s.query("UPDATE season_boards SET name = ?2 WHERE identity = ?1", {identity, name});
    s.query("UPDATE seasons SET champion_name = ?2 WHERE champion_identity = ?1", {identity, name});
}

// Records a change of an account inside the caller's transaction, with the account's new
// session epoch and name.
AccountChange recordChange(SqlSession& s, int64_t account, const std::string& kind, int64_t now) {
    const SqlRows a = s.query(
        "UPDATE accounts SET epoch = epoch + 1 WHERE id = ?1 RETURNING epoch, name", {account});
    const int64_t id = s.query(
                            "INSERT INTO account_changes(account, kind, happened) VALUES(?1, ?2, "
                            "?3) RETURNING id",
                            {account, kind, now})
                           .integer(0, 0);
    return {id,
            account,
            kind,
            now,
            a.empty() ? 0 : a.integer(0, 0),
            a.empty() ? std::string() : a.text(0, 1)};
}

std::optional<Ban> readBan(const SqlRows& r, size_t row, size_t first) {
    if (r.null(row, first)) return std::nullopt;
    return Ban{r.integer(row, first),
               r.null(row, first + 1) ? std::nullopt : std::optional(r.integer(row, first + 1)),
               r.text(row, first + 2)};
}

constexpr const char* ratingColumns =
    "identity, name, cpu, mu, sigma, matches, wins, podiums, kills, deaths";

Rating readRating(const SqlRows& r, size_t row, size_t first) {
    Rating rating;
    rating.identity = r.text(row, first);
    rating.name = r.text(row, first + 1);
    rating.cpu = r.integer(row, first + 2) != 0;
    rating.mu = r.real(row, first + 3);
    rating.sigma = r.real(row, first + 4);
    rating.matches = r.integer(row, first + 5);
    rating.wins = r.integer(row, first + 6);
    rating.podiums = r.integer(row, first + 7);
    rating.kills = r.integer(row, first + 8);
    rating.deaths = r.integer(row, first + 9);
    return rating;
}

std::vector<Rating> readRatings(const SqlRows& r, size_t first) {
    std::vector<Rating> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back(readRating(r, i, first));
    return out;
}

constexpr const char* entryColumns =
    "p.match, p.finished, p.season, p.identity, p.place, p.mu_before, p.sigma_before, "
    "p.mu_after, p.sigma_after";

std::vector<HistoryEntry> readEntries(const SqlRows& r) {
    std::vector<HistoryEntry> out;
    for (size_t i = 0; i < r.size(); ++i) {
        HistoryEntry e;
        e.match = r.integer(i, 0);
        e.finished = r.integer(i, 1);
        e.season = r.integer(i, 2);
        e.identity = r.text(i, 3);
        e.place = static_cast<uint32_t>(r.integer(i, 4));
        e.muBefore = r.optionalReal(i, 5);
        e.sigmaBefore = r.optionalReal(i, 6);
        e.muAfter = r.optionalReal(i, 7);
        e.sigmaAfter = r.optionalReal(i, 8);
        out.push_back(e);
    }
    return out;
}

std::vector<std::pair<int64_t, std::string>> readSeasons(const SqlRows& r) {
    std::vector<std::pair<int64_t, std::string>> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.emplace_back(r.integer(i, 0), r.text(i, 1));
    return out;
}

// Adds one finished match to a period's figures, matches taken oldest first.
void addMatch(FrozenStats& stats, int64_t place, int64_t kills, int64_t deaths) {
    const bool won = place == 1;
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
    const bool laterAllWins = later.leadingStreak == later.matches;
    const bool earlierAllWins = earlier.leadingStreak == earlier.matches;
    all.currentStreak = laterAllWins ? earlier.currentStreak + later.matches : later.currentStreak;
    all.leadingStreak =
        earlierAllWins ? earlier.matches + later.leadingStreak : earlier.leadingStreak;
    all.bestStreak = std::max(
        {earlier.bestStreak, later.bestStreak, earlier.currentStreak + later.leadingStreak});
    return all;
}

constexpr const char* statsColumns =
    "matches, wins, current_streak, best_streak, leading_streak, place_sum, kills, deaths";

FrozenStats readStats(const SqlRows& r) {
    return {r.integer(0, 0), r.integer(0, 1), r.integer(0, 2), r.integer(0, 3),
            r.integer(0, 4), r.integer(0, 5), r.integer(0, 6), r.integer(0, 7)};
}

void storeStats(SqlSession& s, int64_t season, const std::string& identity, bool allTime,
                const FrozenStats& f) {
    s.query(std::string("INSERT INTO season_stats(season, identity, all_time, ") + statsColumns +
                ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT DO NOTHING",
            {season, identity, allTime, f.matches, f.wins, f.currentStreak, f.bestStreak,
             f.leadingStreak, f.placeSum, f.kills, f.deaths});
}

// Freezes a season's board as it stands and each of its pilots' season and all-time figures,
// inside the caller's transaction.
void freezeBoard(SqlSession& s, int64_t season) {
    s.query(
        "INSERT INTO season_boards(season, rank, identity, name, cpu, mu, sigma, matches, "
        "wins, podiums, kills, deaths) SELECT season, ROW_NUMBER() OVER (ORDER BY ordinal "
        "DESC, identity), identity, name, cpu, mu, sigma, matches, wins, podiums, kills, "
        "deaths FROM ratings WHERE season = ?1 ON CONFLICT DO NOTHING",
        {season});
    const SqlRows pilots =
        s.query("SELECT identity FROM season_boards WHERE season = ?1", {season});
    for (size_t i = 0; i < pilots.size(); ++i) {
        const std::string identity = pilots.text(i, 0);
        const SqlRows played = s.query(
            "SELECT place, COALESCE(kills, 0), COALESCE(deaths, 0) FROM participants "
            "WHERE identity = ?1 AND season = ?2 AND finished IS NOT NULL AND "
            "place IS NOT NULL ORDER BY finished, match",
            {identity, season});
        FrozenStats period;
        for (size_t m = 0; m < played.size(); ++m)
            addMatch(period, played.integer(m, 0), played.integer(m, 1), played.integer(m, 2));
        const SqlRows before = s.query(std::string("SELECT ") + statsColumns +
                                           " FROM season_stats WHERE identity = ?1 AND all_time "
                                           "= 1 AND season < ?2 ORDER BY season DESC LIMIT 1",
                                       {identity, season});
        const FrozenStats earlier = before.empty() ? FrozenStats{} : readStats(before);
        storeStats(s, season, identity, false, period);
        storeStats(s, season, identity, true, combine(earlier, period));
    }
}

// Podium finishes on frozen boards per pilot, with the name and kind of the latest podium.
std::string honorsSelect(const std::string& where, const std::string& order) {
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

// Every table in the order a copy fills them, with its columns and its key (the order rows are
// read in, page by page).
struct Table {
    const char* name;
    std::vector<const char*> columns;
    size_t keyColumns;  // the first columns form the key
};

const std::vector<Table>& tables() {
    static const std::vector<Table> list = {
        {"accounts",
         {"id", "name", "name_key", "email", "email_key", "password", "verified", "epoch",
          "created", "deleted"},
         1},
        {"codes", {"selector", "account", "purpose", "digest", "expires", "attempts"}, 1},
        {"attempts", {"id", "kind", "subject", "happened"}, 1},
        {"matches", {"id", "room", "season", "started", "finished"}, 1},
        {"participants",
         {"match", "seat", "identity", "name", "cpu", "place", "kills", "deaths", "mu_before",
          "sigma_before", "mu_after", "sigma_after", "finished", "season"},
         2},
        {"ratings",
         {"season", "identity", "name", "cpu", "mu", "sigma", "ordinal", "matches", "wins",
          "podiums", "kills", "deaths"},
         2},
        {"seasons", {"id", "start", "\"end\"", "champion_identity", "champion_name"}, 1},
        {"season_boards",
         {"season", "rank", "identity", "name", "cpu", "mu", "sigma", "matches", "wins", "podiums",
          "kills", "deaths"},
         2},
        {"season_stats",
         {"season", "identity", "all_time", "matches", "wins", "current_streak", "best_streak",
          "leading_streak", "place_sum", "kills", "deaths"},
         3},
        {"bans", {"account", "began", "ends", "reason"}, 1},
        {"account_changes", {"id", "account", "kind", "happened"}, 1},
        {"replays", {"match", "recorded", "digest", "data"}, 1},
    };
    return list;
}

std::string joined(const std::vector<const char*>& names, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += (i ? ", " : "") + std::string(names[i]);
    return out;
}

std::string placeholders(size_t first, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += (i ? ", ?" : "?") + std::to_string(first + i);
    return out;
}

SqlValue cellValue(const SqlRows& rows, size_t row, size_t column) {
    return SqlValue(rows.cell(row, column));
}

constexpr size_t copyBatch = 400;

// Copies one table page by page (in key order) into the target's open transaction.
void copyTable(SqlDatabase& source, SqlSession& target, const Table& t) {
    const size_t width = t.columns.size();
    const std::string columns = joined(t.columns, width);
    const std::string keys = joined(t.columns, t.keyColumns);
    Values after;
    while (true) {
        std::string sql = "SELECT " + columns + " FROM " + t.name;
        if (!after.empty())
            sql += " WHERE (" + keys + ") > (" + placeholders(1, t.keyColumns) + ")";
        sql += " ORDER BY " + keys + " LIMIT " + std::to_string(copyBatch);
        const SqlRows rows = once(source, sql, after);
        if (rows.empty()) return;
        std::string insert = "INSERT INTO " + std::string(t.name) + "(" + columns + ") VALUES ";
        Values values;
        for (size_t r = 0; r < rows.size(); ++r) {
            insert += (r ? ", (" : "(") + placeholders(values.size() + 1, width) + ")";
            for (size_t c = 0; c < width; ++c)
                values.push_back(cellValue(rows, r, c));
        }
        target.query(insert, values);
        after.clear();
        for (size_t c = 0; c < t.keyColumns; ++c)
            after.push_back(cellValue(rows, rows.size() - 1, c));
        if (rows.size() < copyBatch) return;
    }
}

// Times every call of the engine it wraps.
class MeasuredDatabase final : public SqlDatabase {
  public:
    MeasuredDatabase(std::unique_ptr<SqlDatabase> inner,
                     std::function<void(double, const char*)> observer)
        : inner_(std::move(inner)), observer_(std::move(observer)) {}

    void run(bool transaction, const std::function<void(SqlSession&)>& body) override {
        const auto start = std::chrono::steady_clock::now();
        const char* outcome = "ok";
        try {
            inner_->run(transaction, body);
        } catch (const StorageUnavailable&) {
            outcome = "unavailable";
            tell(start, outcome);
            throw;
        } catch (...) {
            outcome = "failed";
            tell(start, outcome);
            throw;
        }
        tell(start, outcome);
    }

    void resumeIdentities(SqlSession& session) override { inner_->resumeIdentities(session); }

  private:
    void tell(std::chrono::steady_clock::time_point start, const char* outcome) {
        observer_(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  outcome);
    }

    std::unique_ptr<SqlDatabase> inner_;
    std::function<void(double, const char*)> observer_;
};

}  // namespace

void Storage::observe(std::function<void(double seconds, const char* outcome)> observer) {
    db_ = std::make_unique<MeasuredDatabase>(std::move(db_), std::move(observer));
}

Storage::Storage(const std::string& path) : db_(openSqlite(path)) {}

Storage::Storage(const PostgresOptions& options) : db_(openPostgres(options)) {}

Storage::~Storage() = default;

int Storage::schemaVersion() {
    return schemaVersionNow;
}

NewAccount Storage::createAccount(const std::string& name, const std::string& email,
                                  const std::string& passwordHash, int64_t now, int64_t& id) {
    // One statement: a name or address taken at the same moment on another host makes this
    // insert do nothing, so exactly one of them gets the account.
    const SqlRows made =
        once(*db_,
             "INSERT INTO accounts(name, name_key, email, email_key, password, created) "
             "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING RETURNING id",
             {name, nameKey(name), email, emailKey(email), passwordHash, now});
    if (!made.empty()) {
        id = made.integer(0, 0);
        return NewAccount::Created;
    }
    return once(*db_, "SELECT 1 FROM accounts WHERE name_key = ?1", {nameKey(name)}).empty()
               ? NewAccount::EmailTaken
               : NewAccount::NameTaken;
}

std::optional<Account> Storage::accountByName(const std::string& name) {
    return readAccount(once(*db_, std::string(accountSelect) + "name_key = ?1", {nameKey(name)}));
}

std::optional<Account> Storage::accountByEmail(const std::string& email) {
    return readAccount(
        once(*db_, std::string(accountSelect) + "email_key = ?1", {emailKey(email)}));
}

std::optional<Account> Storage::accountById(int64_t id) {
    return readAccount(once(*db_, std::string(accountSelect) + "id = ?1", {id}));
}

void Storage::deleteAccount(int64_t id) {
    once(*db_, "DELETE FROM accounts WHERE id = ?1", {id});
}

void Storage::dropStaleRegistrations(const std::string& name, const std::string& email,
                                     int64_t cutoff) {
    once(*db_,
         "DELETE FROM accounts WHERE verified = 0 AND created < ?1 AND "
         "(name_key = ?2 OR email_key = ?3)",
         {cutoff, nameKey(name), emailKey(email)});
}

void Storage::completeVerification(int64_t id, const std::string& passwordHash) {
    once(*db_, "UPDATE accounts SET verified = 1, password = ?2 WHERE id = ?1", {id, passwordHash});
}

int64_t Storage::changePassword(int64_t id, const std::string& passwordHash, int64_t now) {
    int64_t epoch = 0;
    db_->run(true, [&](SqlSession& s) {
        epoch = 0;
        if (s.query("UPDATE accounts SET password = ?2 WHERE id = ?1 RETURNING id",
                    {id, passwordHash})
                .empty())
            return;
        epoch = recordChange(s, id, "password", now).epoch;
    });
    return epoch;
}

bool Storage::storeCode(int64_t account, CodePurpose purpose, const std::string& selector,
                        const std::string& digest, int64_t expires) {
    bool stored = false;
    db_->run(true, [&](SqlSession& s) {
        s.query("DELETE FROM codes WHERE account = ?1 AND purpose = ?2",
                {account, static_cast<int>(purpose)});
        stored = !s.query(
                       "INSERT INTO codes(selector, account, purpose, digest, expires) "
                       "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING RETURNING account",
                       {selector, account, static_cast<int>(purpose), digest, expires})
                      .empty();
    });
    return stored;
}

std::optional<int64_t> Storage::useCode(CodePurpose purpose, const std::string& selector,
                                        const std::string& digest, int64_t now, int maxAttempts) {
    std::optional<int64_t> result;
    db_->run(true, [&](SqlSession& s) {
        result.reset();
        // Counting the attempt first holds the code's row, so tries on several hosts at once
        // each count.
        const SqlRows r = s.query(
            "UPDATE codes SET attempts = attempts + 1 WHERE selector = ?1 "
            "RETURNING account, purpose, digest, expires, attempts",
            {selector});
        if (r.empty()) return;
        const int64_t expires = r.integer(0, 3);
        const int64_t attempts = r.integer(0, 4);  // this one included
        const bool live = r.integer(0, 1) == static_cast<int64_t>(purpose) && expires > now &&
                          attempts <= maxAttempts;
        if (live && r.text(0, 2) == digest)
            result = r.integer(0, 0);
        else if (expires > now && attempts < maxAttempts)
            return;
        s.query("DELETE FROM codes WHERE selector = ?1", {selector});
    });
    return result;
}

std::optional<std::vector<int64_t>> Storage::takeAttempts(const std::vector<AttemptLimit>& limits,
                                                          int64_t now, int64_t window) {
    std::optional<std::vector<int64_t>> taken;
    db_->run(true, [&](SqlSession& s) {
        taken.reset();
        s.lazyCommit();
        std::vector<int64_t> ids;
        for (const AttemptLimit& limit : limits) {
            // Attempts are ordered by id across hosts: the first `limit` in the window pass.
            const int64_t id = s.query(
                                    "INSERT INTO attempts(kind, subject, happened) "
                                    "VALUES(?1, ?2, ?3) RETURNING id",
                                    {limit.kind, limit.key, now})
                                   .integer(0, 0);
            ids.push_back(id);
            const int64_t before = s.query(
                                        "SELECT COUNT(*) FROM attempts WHERE kind = ?1 AND "
                                        "subject = ?2 AND happened > ?3 AND id <= ?4",
                                        {limit.kind, limit.key, now - window, id})
                                       .integer(0, 0);
            if (before > limit.limit) {
                for (int64_t mine : ids)
                    s.query("DELETE FROM attempts WHERE id = ?1", {mine});
                taken.reset();
                return;
            }
        }
        taken = ids;
    });
    return taken;
}

void Storage::forgetAttempts(const std::vector<int64_t>& ids) {
    if (ids.empty()) return;
    db_->run(true, [&](SqlSession& s) {
        s.lazyCommit();
        for (int64_t id : ids)
            s.query("DELETE FROM attempts WHERE id = ?1", {id});
    });
}

void Storage::clearAttempts(const std::string& kind, const std::string& key) {
    once(*db_, "DELETE FROM attempts WHERE kind = ?1 AND subject = ?2", {kind, key});
}

void Storage::pruneAttempts(int64_t before) {
    once(*db_, "DELETE FROM attempts WHERE happened < ?1", {before});
}

int64_t Storage::attemptsPausedFor(const std::vector<AttemptLimit>& limits, int64_t now,
                                   int64_t window) {
    int64_t pause = 0;
    db_->run(false, [&](SqlSession& s) {
        pause = 0;
        for (const AttemptLimit& limit : limits) {
            if (limit.limit <= 0) {
                pause = std::max(pause, window);
                continue;
            }
            // The limit-th newest attempt in the window is the one whose leaving lets one more
            // pass.
            const SqlRows r = s.query(
                "SELECT happened FROM attempts WHERE kind = ?1 AND subject = ?2 AND happened > ?3 "
                "ORDER BY happened DESC, id DESC LIMIT 1 OFFSET ?4",
                {limit.kind, limit.key, now - window, limit.limit - 1});
            if (!r.empty()) pause = std::max(pause, r.integer(0, 0) + window - now);
        }
    });
    return pause;
}

int64_t Storage::startMatch(const std::string& room, int64_t season, int64_t now,
                            const std::vector<MatchPlayer>& players) {
    if (!distinctPilots(players)) throw std::invalid_argument("a match names a pilot twice");
    int64_t id = 0;
    db_->run(true, [&](SqlSession& s) {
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

std::vector<Rating> Storage::ratings(int64_t season, const std::vector<MatchPlayer>& players) {
    std::vector<Rating> out;
    const std::string sql = std::string("SELECT ") + ratingColumns +
                            " FROM ratings WHERE season = ?1 AND identity = ?2";
    db_->run(false, [&](SqlSession& s) {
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
        const int64_t frozen =
            s.query("SELECT COALESCE(MAX(id), 0) FROM seasons", {}).integer(0, 0);
        const int64_t into = std::max(season, frozen + 1);
        if (s.query("UPDATE matches SET finished = ?2, season = ?3 WHERE id = ?1 AND finished "
                    "IS NULL RETURNING id",
                    {match, now, into})
                .empty())
            return;
        // Each pilot's rating row is created when missing and held until the commit; rows are
        // taken in one order everywhere, so two matches never wait on each other in a circle.
        std::vector<size_t> order(players.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return players[a].identity < players[b].identity; });
        std::vector<Rating> before(players.size());
        const Rating fresh;
        for (size_t i : order) {
            const SqlRows r = s.query(
                std::string("INSERT INTO ratings(season, identity, name, cpu, mu, sigma, ordinal, "
                            "matches, wins, podiums, kills, deaths) VALUES(?1, ?2, ?3, ?4, ?5, "
                            "?6, ?7, 0, 0, 0, 0, 0) ON CONFLICT(season, identity) DO UPDATE SET "
                            "name = ratings.name RETURNING ") +
                    ratingColumns,
                {into, players[i].identity, players[i].name, players[i].cpu, fresh.mu, fresh.sigma,
                 ordinal(fresh.mu, fresh.sigma)});
            before[i] = readRating(r, 0, 0);
            before[i].name = players[i].name;
            before[i].cpu = players[i].cpu;
        }
        const std::vector<MatchOutcome> outcomes = rate(before);
        if (outcomes.size() != players.size())
            throw std::invalid_argument("match outcome roster mismatch");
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

std::optional<StoredMatch> Storage::lastMatch() {
    std::optional<StoredMatch> match;
    db_->run(false, [&](SqlSession& s) {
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

std::optional<int64_t> Storage::rankedMatchLength(int64_t sample) {
    const SqlRows r =
        once(*db_,
             "SELECT AVG(finished - started) FROM (SELECT finished, started FROM matches "
             "WHERE room = 'ranked' AND finished IS NOT NULL AND finished - started >= 10 "
             "ORDER BY finished DESC, id DESC LIMIT ?1) recent",
             {sample});
    const std::optional<double> mean = r.empty() ? std::nullopt : r.optionalReal(0, 0);
    if (!mean) return std::nullopt;
    return static_cast<int64_t>(*mean + 0.5);
}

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

void Storage::freezeSeasons(int64_t current, int64_t firstStart, int64_t length) {
    constexpr const char* lastFrozen = "SELECT COALESCE(MAX(id), 0) FROM seasons";
    // Most calls find nothing due, and need no lock for that.
    if (once(*db_, lastFrozen).integer(0, 0) + 1 >= current) return;
    db_->run(true, [&](SqlSession& s) {
        // One host freezes; the others wait here and then find the work done.
        s.lock(seasonsLock, false);
        const int64_t frozen = s.query(lastFrozen, {}).integer(0, 0);
        for (int64_t season = frozen + 1; season < current; ++season) {
            const SqlRows top = s.query(
                "SELECT identity, name FROM ratings WHERE season = ?1 "
                "ORDER BY ordinal DESC, identity LIMIT 1",
                {season});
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

std::vector<std::pair<int64_t, std::string>> Storage::champions(int limit) {
    return readSeasons(once(*db_,
                            "SELECT id, champion_name FROM seasons WHERE champion_identity != '' "
                            "ORDER BY id DESC LIMIT ?1",
                            {limit}));
}

std::vector<std::pair<int64_t, std::string>> Storage::frozenSeasons(int64_t from, int64_t to) {
    return readSeasons(
        once(*db_, "SELECT id, champion_name FROM seasons WHERE id >= ?1 AND id <= ?2 ORDER BY id",
             {from, to}));
}

bool Storage::seasonFrozen(int64_t season) {
    return !once(*db_, "SELECT 1 FROM seasons WHERE id = ?1", {season}).empty();
}

std::vector<BoardRow> Storage::frozenBoard(int64_t season, int64_t afterRank, int64_t limit) {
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
    if (r.empty()) return std::nullopt;
    return readStats(r);
}

std::vector<HonorRecord> Storage::honors(bool byTitles, int64_t offset, int64_t limit) {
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
    const int64_t endTime = fresh ? q.snapshot + 1 : std::min(q.cursorTime, q.snapshot + 1);
    const int64_t endMatch = fresh || q.cursorTime > q.snapshot ? 0 : q.cursorMatch;
    std::string sql = std::string("SELECT ") + entryColumns +
                      " FROM participants p WHERE p.identity = ?1 AND (p.finished, p.match) < "
                      "(?2, ?3) AND p.finished >= ?4 AND p.place IS NOT NULL ";
    sql += q.season != 0 ? "AND p.season = ?5 " : "AND ?5 = 0 ";
    sql += "ORDER BY p.finished DESC, p.match DESC LIMIT ?6";
    return readEntries(once(*db_, sql, {identity, endTime, endMatch, q.since, q.season, limit}));
}

std::vector<HistoryEntry> Storage::matchParticipants(int64_t match) {
    return readEntries(once(*db_,
                            std::string("SELECT ") + entryColumns +
                                " FROM participants p WHERE p.match = ?1 AND p.finished IS NOT "
                                "NULL AND p.place IS NOT NULL ORDER BY p.place, p.seat",
                            {match}));
}

std::optional<Rating> Storage::careerTotals(const std::string& identity, int64_t& seasons) {
    const SqlRows r = once(*db_,
                           "SELECT COUNT(*), SUM(matches), SUM(wins), SUM(podiums), SUM(kills), "
                           "SUM(deaths) FROM ratings WHERE identity = ?1",
                           {identity});
    if (r.empty() || r.integer(0, 0) == 0) return std::nullopt;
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

std::optional<Ban> Storage::banOf(int64_t account, int64_t now) {
    const SqlRows r = once(*db_,
                           "SELECT began, ends, reason FROM bans WHERE account = ?1 AND "
                           "(ends IS NULL OR ends > ?2)",
                           {account, now});
    if (r.empty()) return std::nullopt;
    return readBan(r, 0, 0);
}

AccountChange Storage::banAccount(int64_t account, int64_t now, std::optional<int64_t> ends,
                                  const std::string& reason) {
    AccountChange change;
    db_->run(true, [&](SqlSession& s) {
        s.query(
            "INSERT INTO bans(account, began, ends, reason) VALUES(?1, ?2, ?3, ?4) "
            "ON CONFLICT(account) DO UPDATE SET began = excluded.began, ends = excluded.ends, "
            "reason = excluded.reason",
            {account, now, ends ? SqlValue(*ends) : SqlValue(nullptr), reason});
        change = recordChange(s, account, "ban", now);
    });
    return change;
}

std::optional<AccountChange> Storage::unbanAccount(int64_t account, int64_t now) {
    std::optional<AccountChange> change;
    db_->run(true, [&](SqlSession& s) {
        change.reset();
        const SqlRows gone = s.query(
            "DELETE FROM bans WHERE account = ?1 RETURNING CASE WHEN ends IS NULL OR ends > ?2 "
            "THEN 1 ELSE 0 END",
            {account, now});
        if (!gone.empty() && gone.integer(0, 0) == 1)
            change = recordChange(s, account, "unban", now);
    });
    return change;
}

RenameResult Storage::renameAccount(int64_t account, const std::string& name, int64_t now,
                                    AccountChange& change) {
    RenameResult result = RenameResult::Unknown;
    db_->run(true, [&](SqlSession& s) {
        result = RenameResult::Unknown;
        if (s.query("SELECT 1 FROM accounts WHERE id = ?1 AND deleted = 0", {account}).empty())
            return;
        if (!s.query("SELECT 1 FROM accounts WHERE name_key = ?1 AND id != ?2",
                     {nameKey(name), account})
                 .empty()) {
            result = RenameResult::NameTaken;
            return;
        }
        s.query("UPDATE accounts SET name = ?2, name_key = ?3 WHERE id = ?1",
                {account, name, nameKey(name)});
        renameEverywhere(s, humanIdentity(account), name);
        change = recordChange(s, account, "rename", now);
        result = RenameResult::Renamed;
    });
    return result;
}

std::optional<AccountChange> Storage::deleteKeepingHistory(int64_t account,
                                                           const std::string& anonymousName,
                                                           int64_t now) {
    std::optional<AccountChange> change;
    db_->run(true, [&](SqlSession& s) {
        change.reset();
        const SqlRows old =
            s.query("SELECT name_key FROM accounts WHERE id = ?1 AND deleted = 0", {account});
        if (old.empty()) return;
        // Keys no name or address can have (a tab), unique per id: both are free for anyone.
        const std::string freed = "\tdeleted:" + std::to_string(account);
        s.query(
            "UPDATE accounts SET name = ?2, name_key = ?3, email = '', email_key = ?3, "
            "password = '', verified = 0, created = 0, deleted = 1 WHERE id = ?1",
            {account, anonymousName, freed});
        s.query("DELETE FROM codes WHERE account = ?1", {account});
        s.query("DELETE FROM bans WHERE account = ?1", {account});
        s.query("DELETE FROM attempts WHERE kind = 'login-account' AND subject = ?1",
                {old.text(0, 0)});
        renameEverywhere(s, humanIdentity(account), anonymousName);
        change = recordChange(s, account, "delete", now);
    });
    return change;
}

std::vector<AccountListing> Storage::listAccounts(bool bannedOnly, bool unverifiedOnly,
                                                  int64_t now) {
    std::string sql =
        "SELECT a.id, a.name, a.email, a.password, a.verified, a.epoch, a.created, a.deleted, "
        "b.began, b.ends, b.reason FROM accounts a LEFT JOIN bans b ON b.account = a.id AND "
        "(b.ends IS NULL OR b.ends > ?1) WHERE a.deleted = 0";
    if (bannedOnly) sql += " AND b.account IS NOT NULL";
    if (unverifiedOnly) sql += " AND a.verified = 0";
    sql += " ORDER BY a.name_key";
    const SqlRows r = once(*db_, sql, {now});
    std::vector<AccountListing> out;
    for (size_t i = 0; i < r.size(); ++i) {
        AccountListing listing{readAccountRow(r, i), readBan(r, i, 8)};
        listing.account.passwordHash.clear();
        out.push_back(std::move(listing));
    }
    return out;
}

std::vector<AccountChange> Storage::changesSince(int64_t since) {
    const SqlRows r = once(*db_,
                           "SELECT c.id, c.account, c.kind, c.happened, COALESCE(a.epoch, 0), "
                           "COALESCE(a.name, '') FROM account_changes c LEFT JOIN accounts a ON "
                           "a.id = c.account WHERE c.happened >= ?1 ORDER BY c.id",
                           {since});
    std::vector<AccountChange> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back({r.integer(i, 0), r.integer(i, 1), r.text(i, 2), r.integer(i, 3),
                       r.integer(i, 4), r.text(i, 5)});
    return out;
}

void Storage::pruneChanges(int64_t before) {
    once(*db_, "DELETE FROM account_changes WHERE happened < ?1", {before});
}

std::vector<SeasonRating> Storage::seasonRatings(const std::string& identity) {
    const SqlRows r = once(*db_,
                           std::string("SELECT season, ") + ratingColumns +
                               " FROM ratings WHERE identity = ?1 ORDER BY season",
                           {identity});
    std::vector<SeasonRating> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back({r.integer(i, 0), readRating(r, i, 1)});
    return out;
}

void Storage::storeReplay(int64_t match, int64_t recorded, const std::vector<uint8_t>& file) {
    const std::string digest = accounts::replayDigest(file.data(), file.size());
    once(*db_,
         "INSERT INTO replays(match, recorded, digest, data) VALUES(?1, ?2, ?3, ?4) "
         "ON CONFLICT(match) DO NOTHING",
         {match, recorded, digest, lowerHex(file.data(), file.size())});
}

std::optional<std::vector<uint8_t>> Storage::replay(int64_t match, std::string& digest) {
    const SqlRows r = once(*db_, "SELECT digest, data FROM replays WHERE match = ?1", {match});
    if (r.empty()) return std::nullopt;
    const std::string text = r.text(0, 1);
    std::vector<uint8_t> file;
    if (!fromLowerHex(text, file))
        throw std::runtime_error("replay of match " + std::to_string(match) + " is damaged");
    digest = r.text(0, 0);
    return file;
}

int64_t Storage::pruneReplays(int64_t before) {
    const SqlRows r =
        once(*db_, "DELETE FROM replays WHERE recorded < ?1 RETURNING match", {before});
    return static_cast<int64_t>(r.size());
}

StorageCounts Storage::counts() {
    StorageCounts counts;
    db_->run(false, [&](SqlSession& s) {
        counts.tables.clear();
        for (const Table& t : tables())
            counts.tables.emplace_back(
                t.name, s.query(std::string("SELECT COUNT(*) FROM ") + t.name, {}).integer(0, 0));
    });
    return counts;
}

void Storage::copyInto(Storage& target) {
    for (const auto& [table, rows] : target.counts().tables)
        if (rows != 0)
            throw std::runtime_error("the target database is not empty: its table " + table +
                                     " holds " + std::to_string(rows) + " rows");
    target.db_->run(true, [&](SqlSession& s) {
        for (const Table& t : tables())
            copyTable(*db_, s, t);
        target.db_->resumeIdentities(s);
    });
}

}  // namespace vs3::host
