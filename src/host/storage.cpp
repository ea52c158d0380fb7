/*
 * Keeps the host's accounts, one-time codes, matches, ratings and frozen seasons in one SQLite
 * file, with every public Storage method taking the mutex and running its SQL through the
 * Statement wrapper. Opening the file applies any migrations not yet recorded in user_version, so
 * every later query can rely on the latest schema. A ranked match is written in two steps:
 * startMatch inserts the match and one participant row per seat, and finishMatch fills in places
 * and rating changes and replaces each pilot's season rating. freezeSeasons later copies each
 * ended season's board and per-pilot figures into season_boards and season_stats, which the
 * frozen-board, honors and statistics readers query.
 */
#include "host/storage.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

#include "host/validation.hpp"

namespace vs3::host {

namespace {

// Each entry moves the schema one version forward; existing entries never change.
const char* const migrations[] = {
    R"(CREATE TABLE accounts(
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL,
        name_key TEXT NOT NULL UNIQUE,
        email TEXT NOT NULL,
        email_key TEXT NOT NULL UNIQUE,
        password TEXT NOT NULL,
        verified INTEGER NOT NULL DEFAULT 0,
        epoch INTEGER NOT NULL DEFAULT 0,
        created INTEGER NOT NULL);
    CREATE TABLE codes(
        selector TEXT PRIMARY KEY,
        account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        purpose INTEGER NOT NULL,
        digest TEXT NOT NULL,
        expires INTEGER NOT NULL,
        attempts INTEGER NOT NULL DEFAULT 0,
        UNIQUE(account, purpose));
    CREATE TABLE matches(
        id INTEGER PRIMARY KEY,
        room TEXT NOT NULL,
        season INTEGER NOT NULL,
        started INTEGER NOT NULL,
        finished INTEGER);
    CREATE TABLE participants(
        match INTEGER NOT NULL REFERENCES matches(id) ON DELETE CASCADE,
        seat INTEGER NOT NULL,
        identity TEXT NOT NULL,
        name TEXT NOT NULL,
        cpu INTEGER NOT NULL,
        place INTEGER,
        kills INTEGER,
        deaths INTEGER,
        mu_before REAL, sigma_before REAL, mu_after REAL, sigma_after REAL,
        PRIMARY KEY(match, seat));
    CREATE INDEX participants_identity ON participants(identity, match);
    CREATE TABLE ratings(
        season INTEGER NOT NULL,
        identity TEXT NOT NULL,
        name TEXT NOT NULL,
        cpu INTEGER NOT NULL,
        mu REAL NOT NULL,
        sigma REAL NOT NULL,
        ordinal REAL NOT NULL,
        matches INTEGER NOT NULL,
        wins INTEGER NOT NULL,
        podiums INTEGER NOT NULL,
        kills INTEGER NOT NULL,
        deaths INTEGER NOT NULL,
        PRIMARY KEY(season, identity));
    CREATE INDEX ratings_board ON ratings(season, ordinal DESC, identity);
    CREATE TABLE seasons(
        id INTEGER PRIMARY KEY,
        start INTEGER NOT NULL,
        end INTEGER NOT NULL,
        champion_identity TEXT NOT NULL,
        champion_name TEXT NOT NULL);)",
    // Online pages: participants carry their match's finish time and season (kept by a
    // trigger) so that a history page is one index range; boards and statistics are frozen
    // with their season.
    R"(ALTER TABLE participants ADD COLUMN finished INTEGER;
    ALTER TABLE participants ADD COLUMN season INTEGER;
    UPDATE participants SET
        finished = (SELECT finished FROM matches WHERE id = participants.match),
        season = (SELECT season FROM matches WHERE id = participants.match);
    CREATE TRIGGER participants_follow_match AFTER UPDATE OF finished, season ON matches
    BEGIN
        UPDATE participants SET finished = NEW.finished, season = NEW.season
        WHERE match = NEW.id;
    END;
    CREATE INDEX participants_history ON participants(identity, finished, match);
    CREATE INDEX participants_season ON participants(identity, season, finished, match);
    CREATE TABLE season_boards(
        season INTEGER NOT NULL,
        rank INTEGER NOT NULL,
        identity TEXT NOT NULL,
        name TEXT NOT NULL,
        cpu INTEGER NOT NULL,
        mu REAL NOT NULL,
        sigma REAL NOT NULL,
        matches INTEGER NOT NULL,
        wins INTEGER NOT NULL,
        podiums INTEGER NOT NULL,
        kills INTEGER NOT NULL,
        deaths INTEGER NOT NULL,
        PRIMARY KEY(season, rank),
        UNIQUE(season, identity));
    CREATE INDEX season_boards_identity ON season_boards(identity, season);
    CREATE INDEX season_boards_podiums ON season_boards(rank, season) WHERE rank <= 3;
    INSERT INTO season_boards
        SELECT r.season, ROW_NUMBER() OVER (PARTITION BY r.season
                                            ORDER BY r.ordinal DESC, r.identity),
               r.identity, r.name, r.cpu, r.mu, r.sigma, r.matches, r.wins, r.podiums,
               r.kills, r.deaths
        FROM ratings r JOIN seasons s ON s.id = r.season;
    CREATE TABLE season_stats(
        season INTEGER NOT NULL,
        identity TEXT NOT NULL,
        all_time INTEGER NOT NULL,
        matches INTEGER NOT NULL,
        wins INTEGER NOT NULL,
        current_streak INTEGER NOT NULL,
        best_streak INTEGER NOT NULL,
        leading_streak INTEGER NOT NULL,
        place_sum INTEGER NOT NULL,
        kills INTEGER NOT NULL,
        deaths INTEGER NOT NULL,
        PRIMARY KEY(identity, all_time, season));)",
};
constexpr int latestVersion = static_cast<int>(std::size(migrations));

// A prepared statement, reset after use. Values are bound, never pasted into SQL.
class Statement {
  public:
    // Preparation errors throw, so a Statement that exists always holds a prepared statement.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("database statement failed: ") +
                                     sqlite3_errmsg(db));
    }
    // Finalizing in the destructor ties each prepared statement to its scope; copying is deleted
    // so two owners never finalize the same handle.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    Statement& bind(int index, double value) {
        sqlite3_bind_double(stmt_, index, value);
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may be a temporary that dies
    // before step() runs.
    Statement& bind(int index, const std::string& value) {
        sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row is available.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Busy and other errors become exceptions; the busy timeout set when opening has already
        // been spent by this point.
        throw std::runtime_error(std::string("database step failed: ") + sqlite3_errmsg(db_));
    }
    // Runs to completion; the SQLite result code (constraint failures are not thrown).
    int run() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) rc = SQLITE_DONE;
        // The low byte of an extended result code is its primary code, so every kind of constraint
        // failure (unique, primary key, foreign key) comes back to the caller instead of being
        // thrown.
        if (rc != SQLITE_DONE && (rc & 0xff) != SQLITE_CONSTRAINT)
            throw std::runtime_error(std::string("database write failed: ") + sqlite3_errmsg(db_));
        return rc;
    }
    int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
    double real(int column) { return sqlite3_column_double(stmt_, column); }
    std::optional<double> optionalReal(int column) {
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
        return real(column);
    }
    // NULL columns come back as an empty string; the byte count is used so the length does not
    // depend on a terminating zero.
    std::string text(int column) {
        const unsigned char* p = sqlite3_column_text(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A conservative rating used to order boards: for example mu 30 and sigma 2 give 30 - 6 = 24, so a
// pilot with few matches and a wide sigma ranks below one whose skill is better established.
double ordinal(double mu, double sigma) {
    return mu - 3.0 * sigma;
}

}  // namespace

struct Storage::Impl {
    sqlite3* db = nullptr;

    // Also reached when the constructor throws after a failed open, because impl_ already owns the
    // handle.
    ~Impl() { sqlite3_close_v2(db); }

    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string reason = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error("database: " + reason);
        }
    }

    // Commits at the end of scope unless an exception left it.
    struct Transaction {
        // The Impl whose connection runs BEGIN, COMMIT and ROLLBACK; one transaction at a time,
        // under Storage's mutex.
        Impl& impl;
        bool done = false;
        // IMMEDIATE takes the write lock at BEGIN, so a read followed by a write inside the
        // transaction cannot be overtaken by another connection writing in between.
        explicit Transaction(Impl& i) : impl(i) { impl.exec("BEGIN IMMEDIATE"); }
        void commit() {
            impl.exec("COMMIT");
            done = true;
        }
        // Any early return or exception before commit() rolls the transaction back; the rollback's
        // own result is ignored because a destructor must not throw.
        ~Transaction() {
            if (!done) sqlite3_exec(impl.db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    };

    int version() {
        Statement s(db, "PRAGMA user_version");
        // A new file reports 0, so every migration runs on it.
        return s.step() ? static_cast<int>(s.integer(0)) : 0;
    }

    void migrate() {
        int current = version();
        if (current > latestVersion)
            throw std::runtime_error("database schema " + std::to_string(current) +
                                     " is newer than this program");
        // Each step runs in its own transaction together with its user_version bump, so an
        // interruption leaves the file at a whole version and the next start resumes from there.
        for (int v = current; v < latestVersion; ++v) {
            Transaction t(*this);
            exec(migrations[v]);
            exec(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
            t.commit();
        }
    }

    // `where` is pasted into the SQL and must be a column name chosen by this file; only the key
    // is bound.
    std::optional<Account> account(const char* where, const std::string& key) {
        std::string sql = std::string(
                              "SELECT id, name, email, password, verified, epoch, created FROM "
                              "accounts WHERE ") +
                          where + " = ?1";
        Statement s(db, sql.c_str());
        s.bind(1, key);
        if (!s.step()) return std::nullopt;
        return Account{s.integer(0),      s.text(1),    s.text(2),   s.text(3),
                       s.integer(4) != 0, s.integer(5), s.integer(6)};
    }

    // Reads the ten columns listed in ratingColumns, starting at `first`, so a query may put extra
    // columns (such as rank) before them.
    Rating readRating(Statement& s, int first) {
        Rating r;
        r.identity = s.text(first);
        r.name = s.text(first + 1);
        r.cpu = s.integer(first + 2) != 0;
        r.mu = s.real(first + 3);
        r.sigma = s.real(first + 4);
        r.matches = s.integer(first + 5);
        r.wins = s.integer(first + 6);
        r.podiums = s.integer(first + 7);
        r.kills = s.integer(first + 8);
        r.deaths = s.integer(first + 9);
        return r;
    }

    // Reads the columns of entryColumns in their order; the four rating values stay empty when the
    // participant row holds NULL.
    HistoryEntry readEntry(Statement& s) {
        HistoryEntry e;
        e.match = s.integer(0);
        e.finished = s.integer(1);
        e.season = s.integer(2);
        e.identity = s.text(3);
        e.place = static_cast<uint32_t>(s.integer(4));
        e.muBefore = s.optionalReal(5);
        e.sigmaBefore = s.optionalReal(6);
        e.muAfter = s.optionalReal(7);
        e.sigmaAfter = s.optionalReal(8);
        return e;
    }
};

namespace {

// Adds one finished match to a period's figures, matches taken oldest first.
void addMatch(FrozenStats& stats, int64_t place, int64_t kills, int64_t deaths) {
    // leadingStreak counts wins from the first match onward and grows only while every match so
    // far was won: W, W, L, W gives leading 2, current 1, best 2.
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
    // A period is all wins when its leading streak covers every match; an empty period counts as
    // all wins, so combining with it changes no streak.
    const bool laterAllWins = later.leadingStreak == later.matches;
    const bool earlierAllWins = earlier.leadingStreak == earlier.matches;
    // Example: earlier has 5 matches ending in 3 wins, later has 4 wins out of 4; the current
    // streak runs across the boundary to 3 + 4 = 7, and the best streak considers that same 7.
    all.currentStreak = laterAllWins ? earlier.currentStreak + later.matches : later.currentStreak;
    all.leadingStreak =
        earlierAllWins ? earlier.matches + later.leadingStreak : earlier.leadingStreak;
    all.bestStreak = std::max(
        {earlier.bestStreak, later.bestStreak, earlier.currentStreak + later.leadingStreak});
    return all;
}

// The column order must match FrozenStats' member order and the SELECT lists in freezeBoard and
// frozenStats: matches, wins, current, best, leading, place sum, kills, deaths.
FrozenStats readStats(Statement& s, int first) {
    return {s.integer(first),     s.integer(first + 1), s.integer(first + 2), s.integer(first + 3),
            s.integer(first + 4), s.integer(first + 5), s.integer(first + 6), s.integer(first + 7)};
}

// INSERT OR REPLACE keys on (identity, all_time, season), so freezing the same season again
// overwrites the figures instead of failing.
void storeStats(sqlite3* db, int64_t season, const std::string& identity, bool allTime,
                const FrozenStats& f) {
    Statement s(db,
                "INSERT OR REPLACE INTO season_stats(season, identity, all_time, matches, wins, "
                "current_streak, best_streak, leading_streak, place_sum, kills, deaths) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    s.bind(1, season).bind(2, identity).bind(3, int64_t{allTime}).bind(4, f.matches);
    s.bind(5, f.wins).bind(6, f.currentStreak).bind(7, f.bestStreak).bind(8, f.leadingStreak);
    s.bind(9, f.placeSum).bind(10, f.kills).bind(11, f.deaths).run();
}

// Freezes a season's board as it stands and each of its pilots' season and all-time figures,
// inside the caller's transaction.
void freezeBoard(sqlite3* db, int64_t season) {
    // Ranks follow the same order as board() and boardRank(), ordinal then identity, so the frozen
    // board matches the live one; OR IGNORE leaves an already frozen board unchanged.
    Statement board(db,
                    "INSERT OR IGNORE INTO season_boards SELECT season, ROW_NUMBER() OVER "
                    "(ORDER BY ordinal DESC, identity), identity, name, cpu, mu, sigma, matches, "
                    "wins, podiums, kills, deaths FROM ratings WHERE season = ?1");
    board.bind(1, season).run();
    Statement pilots(db, "SELECT identity FROM season_boards WHERE season = ?1");
    pilots.bind(1, season);
    while (pilots.step()) {
        const std::string identity = pilots.text(0);
        // Only finished, placed rows count, taken oldest first because addMatch's streaks depend
        // on order; missing kills or deaths count as 0.
        Statement played(db,
                         "SELECT place, COALESCE(kills, 0), COALESCE(deaths, 0) FROM participants "
                         "WHERE identity = ?1 AND season = ?2 AND finished IS NOT NULL AND "
                         "place IS NOT NULL ORDER BY finished, match");
        played.bind(1, identity).bind(2, season);
        FrozenStats period;
        while (played.step())
            addMatch(period, played.integer(0), played.integer(1), played.integer(2));
        // The pilot's latest all-time figures from any earlier season; seasons the pilot sat out
        // have no row, so the chain continues from the last season the pilot was ranked in.
        Statement before(db,
                         "SELECT matches, wins, current_streak, best_streak, leading_streak, "
                         "place_sum, kills, deaths FROM season_stats WHERE identity = ?1 AND "
                         "all_time = 1 AND season < ?2 ORDER BY season DESC LIMIT 1");
        before.bind(1, identity).bind(2, season);
        // With no earlier row the all-time figures equal this season's.
        const FrozenStats earlier = before.step() ? readStats(before, 0) : FrozenStats{};
        storeStats(db, season, identity, false, period);
        storeStats(db, season, identity, true, combine(earlier, period));
    }
}

constexpr const char* ratingColumns =
    "identity, name, cpu, mu, sigma, matches, wins, podiums, kills, deaths";
}  // namespace

Storage::Storage(const std::string& path) : impl_(std::make_unique<Impl>()) {
    // FULLMUTEX makes the connection usable from several threads, and Storage's own mutex
    // additionally keeps each method's statements and transaction together.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // sqlite3_open_v2 may leave a handle even on failure, which is why its message is used when
    // present; the Impl destructor closes it either way.
    if (sqlite3_open_v2(path.c_str(), &impl_->db, flags, nullptr) != SQLITE_OK) {
        std::string reason = impl_->db ? sqlite3_errmsg(impl_->db) : "out of memory";
        throw std::runtime_error("cannot open database " + path + ": " + reason);
    }
    try {
        // Waits up to 5000 ms for another connection's lock before a statement fails with busy.
        sqlite3_busy_timeout(impl_->db, 5000);
        // Foreign keys are off per connection by default in SQLite; turning them on makes deleting
        // an account also delete its codes and deleting a match delete its participants.
        impl_->exec("PRAGMA foreign_keys = ON");
        impl_->exec("PRAGMA journal_mode = WAL");
        // Every acknowledged registration must survive a crash or a power cut.
        impl_->exec("PRAGMA synchronous = FULL");
        impl_->migrate();
    } catch (const std::exception& e) {
        throw std::runtime_error("database " + path + ": " + e.what());
    }
}

Storage::~Storage() = default;

// The version this program migrates to, not a value read from the file; after construction the two
// are equal.
int Storage::schemaVersion() {
    return latestVersion;
}

NewAccount Storage::createAccount(const std::string& name, const std::string& email,
                                  const std::string& passwordHash, int64_t now, int64_t& id) {
    std::lock_guard lock(mutex_);
    Impl::Transaction t(*impl_);
    // A name or email already taken returns early, and the Transaction destructor rolls back;
    // checks and insert share one write transaction, so two registrations cannot both pass the
    // checks.
    if (impl_->account("name_key", nameKey(name))) return NewAccount::NameTaken;
    if (impl_->account("email_key", emailKey(email))) return NewAccount::EmailTaken;
    Statement s(impl_->db,
                "INSERT INTO accounts(name, name_key, email, email_key, password, created) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    s.bind(1, name).bind(2, nameKey(name)).bind(3, email).bind(4, emailKey(email));
    s.bind(5, passwordHash).bind(6, now);
    // A constraint failure that slips past the checks above is reported as NameTaken, and the
    // insert is rolled back.
    if (s.run() != SQLITE_DONE) return NewAccount::NameTaken;
    // The rowid of the insert just made on this connection; read before commit while the mutex is
    // held.
    id = sqlite3_last_insert_rowid(impl_->db);
    t.commit();
    return NewAccount::Created;
}

std::optional<Account> Storage::accountByName(const std::string& name) {
    std::lock_guard lock(mutex_);
    return impl_->account("name_key", nameKey(name));
}

std::optional<Account> Storage::accountByEmail(const std::string& email) {
    std::lock_guard lock(mutex_);
    return impl_->account("email_key", emailKey(email));
}

std::optional<Account> Storage::accountById(int64_t id) {
    std::lock_guard lock(mutex_);
    // The id is passed as text and bound as a string against the INTEGER id column.
    return impl_->account("id", std::to_string(id));
}

void Storage::deleteAccount(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement s(impl_->db, "DELETE FROM accounts WHERE id = ?1");
    s.bind(1, id).run();
}

// Deletes unverified accounts created before the cutoff that hold the same name key or email key,
// so an abandoned registration stops blocking a new one.
void Storage::dropStaleRegistrations(const std::string& name, const std::string& email,
                                     int64_t cutoff) {
    std::lock_guard lock(mutex_);
    Statement s(impl_->db,
                "DELETE FROM accounts WHERE verified = 0 AND created < ?1 AND "
                "(name_key = ?2 OR email_key = ?3)");
    s.bind(1, cutoff).bind(2, nameKey(name)).bind(3, emailKey(email)).run();
}

// Marks the account verified and stores the password hash in the same statement; an unknown id
// changes nothing and raises no error.
void Storage::completeVerification(int64_t id, const std::string& passwordHash) {
    std::lock_guard lock(mutex_);
    Statement s(impl_->db, "UPDATE accounts SET verified = 1, password = ?2 WHERE id = ?1");
    s.bind(1, id).bind(2, passwordHash).run();
}

// Each password change increases epoch by 1 and the new value is returned; an unknown id returns
// 0. The read sits in the same transaction so it sees exactly this write.
int64_t Storage::changePassword(int64_t id, const std::string& passwordHash) {
    std::lock_guard lock(mutex_);
    Impl::Transaction t(*impl_);
    Statement s(impl_->db, "UPDATE accounts SET password = ?2, epoch = epoch + 1 WHERE id = ?1");
    s.bind(1, id).bind(2, passwordHash).run();
    Statement e(impl_->db, "SELECT epoch FROM accounts WHERE id = ?1");
    e.bind(1, id);
    int64_t epoch = e.step() ? e.integer(0) : 0;
    t.commit();
    return epoch;
}

bool Storage::storeCode(int64_t account, CodePurpose purpose, const std::string& selector,
                        const std::string& digest, int64_t expires) {
    std::lock_guard lock(mutex_);
    Impl::Transaction t(*impl_);
    // One live code per account and purpose: the old one is removed first, which also keeps the
    // UNIQUE(account, purpose) constraint from rejecting the insert.
    Statement drop(impl_->db, "DELETE FROM codes WHERE account = ?1 AND purpose = ?2");
    drop.bind(1, account).bind(2, static_cast<int64_t>(purpose)).run();
    Statement s(impl_->db,
                "INSERT INTO codes(selector, account, purpose, digest, expires) "
                "VALUES(?1, ?2, ?3, ?4, ?5)");
    s.bind(1, selector).bind(2, account).bind(3, static_cast<int64_t>(purpose));
    s.bind(4, digest).bind(5, expires);
    // A selector collision fails the primary key; returning without commit rolls back the delete
    // too, so the previous code survives.
    if (s.run() != SQLITE_DONE) return false;
    t.commit();
    return true;
}

std::optional<int64_t> Storage::useCode(CodePurpose purpose, const std::string& selector,
                                        const std::string& digest, int64_t now, int maxAttempts) {
    std::lock_guard lock(mutex_);
    Impl::Transaction t(*impl_);
    Statement s(
        impl_->db,
        "SELECT account, purpose, digest, expires, attempts FROM codes WHERE selector = ?1");
    s.bind(1, selector);
    // An unknown selector returns nothing; the transaction rolls back with nothing changed.
    if (!s.step()) return std::nullopt;
    int64_t account = s.integer(0);
    // A code is usable only for its own purpose, before its expiry time, and while fewer than
    // maxAttempts wrong guesses have been counted.
    bool live = s.integer(1) == static_cast<int64_t>(purpose) && s.integer(3) > now &&
                s.integer(4) < maxAttempts;
    bool match = s.text(2) == digest;
    std::optional<int64_t> result;
    if (live && match) {
        result = account;
        Statement drop(impl_->db, "DELETE FROM codes WHERE selector = ?1");
        drop.bind(1, selector).run();
    } else if (s.integer(3) <= now || s.integer(4) + 1 >= maxAttempts) {
        Statement drop(impl_->db, "DELETE FROM codes WHERE selector = ?1");
        drop.bind(1, selector).run();
    } else {
        // Every other failed use counts an attempt, including a right digest given for the wrong
        // purpose.
        Statement count(impl_->db, "UPDATE codes SET attempts = attempts + 1 WHERE selector = ?1");
        count.bind(1, selector).run();
    }
    t.commit();
    return result;
}

int64_t Storage::startMatch(const std::string& room, int64_t season, int64_t now,
                            const std::vector<MatchPlayer>& players) {
    // Checked before taking the lock, since a pilot named twice would make per-pilot rating rows
    // ambiguous.
    if (!distinctPilots(players)) throw std::invalid_argument("a match names a pilot twice");
    std::lock_guard lock(mutex_);
    Impl::Transaction t(*impl_);
    Statement s(impl_->db, "INSERT INTO matches(room, season, started) VALUES(?1, ?2, ?3)");
    s.bind(1, room).bind(2, season).bind(3, now).run();
    int64_t id = sqlite3_last_insert_rowid(impl_->db);
    // A player's seat is its index in `players`; finishMatch relies on outcomes arriving in this
    // same order.
    for (size_t seat = 0; seat < players.size(); ++seat) {
        // place, kills, rating columns, finished and season stay NULL until finishMatch; the
        // participants_follow_match trigger then copies finished and season from the match row.
        Statement p(impl_->db,
                    "INSERT INTO participants(match, seat, identity, name, cpu) "
                    "VALUES(?1, ?2, ?3, ?4, ?5)");
        p.bind(1, id).bind(2, static_cast<int64_t>(seat)).bind(3, players[seat].identity);
        p.bind(4, players[seat].name).bind(5, static_cast<int64_t>(players[seat].cpu)).run();
    }
    t.commit();
    return id;
}

// Returns one Rating per player in the same order; a player with no row this season gets a default
// Rating carrying only identity, name and cpu.
std::vector<Rating> Storage::ratings(int64_t season, const std::vector<MatchPlayer>& players) {
    std::lock_guard lock(mutex_);
    std::vector<Rating> out;
    std::string sql = std::string("SELECT ") + ratingColumns +
                      " FROM ratings WHERE season = ?1 AND identity = ?2";
    for (const MatchPlayer& player : players) {
        Statement s(impl_->db, sql.c_str());
        s.bind(1, season).bind(2, player.identity);
        Rating r;
        if (s.step()) r = impl_->readRating(s, 0);
        r.identity = player.identity;
        r.name = player.name;
        r.cpu = player.cpu;
        out.push_back(r);
    }
    return out;
}

void Storage::finishMatch(int64_t match, int64_t season, int64_t now,
                          const std::vector<MatchOutcome>& outcomes) {
    std::lock_guard lock(mutex_);
    Impl::Transaction t(*impl_);
    // Updating finished and season here fires the trigger that copies both onto every participant
    // row, which the history, freezeBoard and recentPlaces queries filter on.
    Statement m(impl_->db, "UPDATE matches SET finished = ?2, season = ?3 WHERE id = ?1");
    m.bind(1, match).bind(2, now).bind(3, season).run();
    for (size_t seat = 0; seat < outcomes.size(); ++seat) {
        const MatchOutcome& o = outcomes[seat];
        Statement p(impl_->db,
                    "UPDATE participants SET place = ?3, kills = ?4, deaths = ?5, mu_before = ?6, "
                    "sigma_before = ?7, mu_after = ?8, sigma_after = ?9 "
                    "WHERE match = ?1 AND seat = ?2");
        // outcomes[seat] must line up with the seats written by startMatch; a seat with no
        // participant row updates nothing.
        p.bind(1, match).bind(2, static_cast<int64_t>(seat)).bind(3, int64_t{o.place});
        p.bind(4, static_cast<int64_t>(o.kills)).bind(5, static_cast<int64_t>(o.deaths));
        p.bind(6, o.before.mu).bind(7, o.before.sigma).bind(8, o.after.mu);
        p.bind(9, o.after.sigma).run();
        const Rating& r = o.after;
        // The season rating is replaced whole with o.after, so its totals (matches, wins, podiums
        // and so on) must already include this match; ordinal is recomputed from the new mu and
        // sigma.
        Statement u(impl_->db,
                    "INSERT OR REPLACE INTO ratings(season, identity, name, cpu, mu, sigma, "
                    "ordinal, matches, wins, podiums, kills, deaths) "
                    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
        u.bind(1, season).bind(2, r.identity).bind(3, r.name).bind(4, int64_t{r.cpu});
        u.bind(5, r.mu).bind(6, r.sigma).bind(7, ordinal(r.mu, r.sigma)).bind(8, r.matches);
        u.bind(9, r.wins).bind(10, r.podiums).bind(11, r.kills).bind(12, r.deaths).run();
    }
    t.commit();
}

// Live board order: highest ordinal first, ties broken by identity ascending, paged by LIMIT and
// OFFSET.
std::vector<Rating> Storage::board(int64_t season, int64_t offset, int64_t limit) {
    std::lock_guard lock(mutex_);
    std::string sql = std::string("SELECT ") + ratingColumns +
                      " FROM ratings WHERE season = ?1 ORDER BY ordinal DESC, identity "
                      "LIMIT ?2 OFFSET ?3";
    Statement s(impl_->db, sql.c_str());
    s.bind(1, season).bind(2, limit).bind(3, offset);
    std::vector<Rating> out;
    while (s.step())
        out.push_back(impl_->readRating(s, 0));
    return out;
}

int64_t Storage::boardSize(int64_t season) {
    std::lock_guard lock(mutex_);
    Statement s(impl_->db, "SELECT COUNT(*) FROM ratings WHERE season = ?1");
    s.bind(1, season);
    return s.step() ? s.integer(0) : 0;
}

// Rank is 1 plus the number of pilots ahead in board order: with ordinals 24, 20, 20 and
// identities b before c for the two 20s, c gets rank 3. A pilot without a rating gets 0.
int64_t Storage::boardRank(int64_t season, const std::string& identity) {
    std::lock_guard lock(mutex_);
    Statement s(impl_->db,
                "SELECT 1 + (SELECT COUNT(*) FROM ratings o WHERE o.season = r.season AND "
                "(o.ordinal > r.ordinal OR (o.ordinal = r.ordinal AND o.identity < r.identity))) "
                "FROM ratings r WHERE r.season = ?1 AND r.identity = ?2");
    s.bind(1, season).bind(2, identity);
    return s.step() ? s.integer(0) : 0;
}

std::optional<Rating> Storage::rating(int64_t season, const std::string& identity) {
    std::lock_guard lock(mutex_);
    std::string sql = std::string("SELECT ") + ratingColumns +
                      " FROM ratings WHERE season = ?1 AND identity = ?2";
    Statement s(impl_->db, sql.c_str());
    s.bind(1, season).bind(2, identity);
    if (!s.step()) return std::nullopt;
    return impl_->readRating(s, 0);
}

// The newest finished match, ties on finish time going to the higher id; its players come sorted
// by place, then seat.
std::optional<StoredMatch> Storage::lastMatch() {
    std::lock_guard lock(mutex_);
    Statement m(impl_->db,
                "SELECT id, season, finished FROM matches WHERE finished IS NOT NULL "
                "ORDER BY finished DESC, id DESC LIMIT 1");
    if (!m.step()) return std::nullopt;
    StoredMatch match{m.integer(0), m.integer(1), m.integer(2), {}, {}};
    Statement p(impl_->db,
                "SELECT identity, name, cpu, place FROM participants WHERE match = ?1 "
                "ORDER BY place, seat");
    p.bind(1, match.id);
    while (p.step()) {
        match.players.push_back({p.text(0), p.text(1), p.integer(2) != 0});
        match.places.push_back(static_cast<uint32_t>(p.integer(3)));
    }
    return match;
}

RankedTimes Storage::rankedTimes(int64_t since, int64_t sample) {
    std::lock_guard lock(mutex_);
    RankedTimes times;
    // MAX over no rows gives one row holding NULL, which optionalReal turns into no value, leaving
    // underWaySince unset when no ranked match started since `since` is still running.
    Statement running(impl_->db,
                      "SELECT MAX(started) FROM matches WHERE room = 'ranked' AND finished IS NULL "
                      "AND started >= ?1");
    running.bind(1, since);
    if (const std::optional<double> start = running.step() ? running.optionalReal(0) : std::nullopt)
        times.underWaySince = static_cast<int64_t>(*start);
    // Mean length of the latest `sample` finished ranked matches that lasted at least 10 seconds,
    // rounded to the nearest second: an average of 181.6 gives 182.
    Statement lengths(impl_->db,
                      "SELECT AVG(finished - started) FROM (SELECT finished, started FROM matches "
                      "WHERE room = 'ranked' AND finished IS NOT NULL AND finished - started >= 10 "
                      "ORDER BY finished DESC LIMIT ?1)");
    lengths.bind(1, sample);
    if (const std::optional<double> mean = lengths.step() ? lengths.optionalReal(0) : std::nullopt)
        times.typicalLength = static_cast<int64_t>(*mean + 0.5);
    return times;
}

// The pilot's finishing places across all seasons, newest first, at most `limit` of them.
std::vector<uint32_t> Storage::recentPlaces(const std::string& identity, int limit) {
    std::lock_guard lock(mutex_);
    Statement s(impl_->db,
                "SELECT place FROM participants WHERE identity = ?1 AND finished IS NOT NULL "
                "AND place IS NOT NULL ORDER BY finished DESC, match DESC LIMIT ?2");
    s.bind(1, identity).bind(2, int64_t{limit});
    std::vector<uint32_t> out;
    while (s.step())
        out.push_back(static_cast<uint32_t>(s.integer(0)));
    return out;
}

// Freezes every season after the highest id in seasons and before `current`, oldest first, all in
// one transaction; calling it again for the same `current` does nothing.
void Storage::freezeSeasons(int64_t current, int64_t firstStart, int64_t length) {
    std::lock_guard lock(mutex_);
    Impl::Transaction t(*impl_);
    Statement last(impl_->db, "SELECT COALESCE(MAX(id), 0) FROM seasons");
    int64_t frozen = last.step() ? last.integer(0) : 0;
    for (int64_t season = frozen + 1; season < current; ++season) {
        Statement top(impl_->db,
                      "SELECT identity, name FROM ratings WHERE season = ?1 "
                      "ORDER BY ordinal DESC, identity LIMIT 1");
        top.bind(1, season);
        std::string identity, name;
        // A season without any rating keeps empty champion fields; champions() leaves such seasons
        // out.
        if (top.step()) {
            identity = top.text(0);
            name = top.text(1);
        }
        Statement s(impl_->db,
                    "INSERT INTO seasons(id, start, end, champion_identity, champion_name) "
                    "VALUES(?1, ?2, ?3, ?4, ?5)");
        // Season bounds follow from a fixed length: with firstStart 1000 and length 100, season 3
        // spans 1200 to 1300.
        int64_t start = firstStart + (season - 1) * length;
        s.bind(1, season).bind(2, start).bind(3, start + length).bind(4, identity);
        s.bind(5, name).run();
        // Runs inside this transaction, so a season row and its frozen board and statistics are
        // committed together or not at all.
        freezeBoard(impl_->db, season);
    }
    t.commit();
}

std::vector<std::pair<int64_t, std::string>> Storage::champions(int limit) {
    std::lock_guard lock(mutex_);
    Statement s(impl_->db,
                "SELECT id, champion_name FROM seasons WHERE champion_identity != '' "
                "ORDER BY id DESC LIMIT ?1");
    s.bind(1, int64_t{limit});
    std::vector<std::pair<int64_t, std::string>> out;
    while (s.step())
        out.emplace_back(s.integer(0), s.text(1));
    return out;
}

std::vector<std::pair<int64_t, std::string>> Storage::frozenSeasons(int64_t from, int64_t to) {
    std::lock_guard lock(mutex_);
    Statement s(impl_->db,
                "SELECT id, champion_name FROM seasons WHERE id >= ?1 AND id <= ?2 ORDER BY id");
    s.bind(1, from).bind(2, to);
    std::vector<std::pair<int64_t, std::string>> out;
    while (s.step())
        out.emplace_back(s.integer(0), s.text(1));
    return out;
}

bool Storage::seasonFrozen(int64_t season) {
    std::lock_guard lock(mutex_);
    Statement s(impl_->db, "SELECT 1 FROM seasons WHERE id = ?1");
    s.bind(1, season);
    return s.step();
}

// Pages by rank rather than offset: passing the last rank of the previous page as afterRank
// continues from the next row.
std::vector<BoardRow> Storage::frozenBoard(int64_t season, int64_t afterRank, int64_t limit) {
    std::lock_guard lock(mutex_);
    std::string sql = std::string("SELECT rank, ") + ratingColumns +
                      " FROM season_boards WHERE season = ?1 AND rank > ?2 ORDER BY rank "
                      "LIMIT ?3";
    Statement s(impl_->db, sql.c_str());
    s.bind(1, season).bind(2, afterRank).bind(3, limit);
    std::vector<BoardRow> out;
    while (s.step())
        out.push_back({s.integer(0), impl_->readRating(s, 1)});
    return out;
}

// allTime selects the running total up to this season rather than the season alone; no row means
// the pilot was not on that season's frozen board.
std::optional<FrozenStats> Storage::frozenStats(int64_t season, const std::string& identity,
                                                bool allTime) {
    std::lock_guard lock(mutex_);
    Statement s(impl_->db,
                "SELECT matches, wins, current_streak, best_streak, leading_streak, place_sum, "
                "kills, deaths FROM season_stats WHERE identity = ?1 AND all_time = ?2 AND "
                "season = ?3");
    s.bind(1, identity).bind(2, int64_t{allTime}).bind(3, season);
    if (!s.step()) return std::nullopt;
    return readStats(s, 0);
}

namespace {
// Podium finishes on frozen boards per pilot; the name is the one of the latest podium.
constexpr const char* honorsSelect =
    "SELECT identity, name, cpu, SUM(rank = 1) AS titles, COUNT(*) AS podiums, "
    "MAX(season) FROM season_boards WHERE rank <= 3 ";

HonorRecord readHonor(Statement& s) {
    return {s.text(0), s.text(1), s.integer(2) != 0, s.integer(3), s.integer(4), s.integer(5)};
}
}  // namespace

// Only frozen podium rows count, so the current season adds nothing until frozen; identity is the
// final tie-break so pages stay stable.
std::vector<HonorRecord> Storage::honors(bool byTitles, int64_t offset, int64_t limit) {
    std::lock_guard lock(mutex_);
    std::string sql = std::string(honorsSelect) + "GROUP BY identity ORDER BY " +
                      (byTitles ? "titles DESC, podiums DESC" : "podiums DESC, titles DESC") +
                      ", identity LIMIT ?1 OFFSET ?2";
    Statement s(impl_->db, sql.c_str());
    s.bind(1, limit).bind(2, offset);
    std::vector<HonorRecord> out;
    while (s.step())
        out.push_back(readHonor(s));
    return out;
}

// A pilot with no podium on any frozen board returns nothing, because the filtered GROUP BY yields
// no row.
std::optional<HonorRecord> Storage::honorsOf(const std::string& identity) {
    std::lock_guard lock(mutex_);
    std::string sql = std::string(honorsSelect) + "AND identity = ?1 GROUP BY identity";
    Statement s(impl_->db, sql.c_str());
    s.bind(1, identity);
    if (!s.step()) return std::nullopt;
    return readHonor(s);
}

namespace {
constexpr const char* entryColumns =
    "p.match, p.finished, p.season, p.identity, p.place, p.mu_before, p.sigma_before, "
    "p.mu_after, p.sigma_after";

}  // namespace

std::vector<HistoryEntry> Storage::history(const std::string& identity, const HistoryQuery& q,
                                           int64_t limit) {
    std::lock_guard lock(mutex_);
    // One range of an index, newest first: below the cursor, or up to the snapshot when fresh.
    const bool fresh = q.cursorTime == 0 && q.cursorMatch == 0;
    // Fresh, with snapshot 1000: endTime 1001 and endMatch 0 admit every row finished at or before
    // 1000. With cursor (900, 55) the rows are those before 900, or at 900 with a match id below
    // 55.
    const int64_t endTime = fresh ? q.snapshot + 1 : std::min(q.cursorTime, q.snapshot + 1);
    // A cursor past the snapshot is clamped to the snapshot, so matches finished after the first
    // page was served never appear in later pages.
    const int64_t endMatch = fresh || q.cursorTime > q.snapshot ? 0 : q.cursorMatch;
    std::string sql = std::string("SELECT ") + entryColumns +
                      " FROM participants p WHERE p.identity = ?1 AND (p.finished, p.match) < "
                      "(?2, ?3) AND p.finished >= ?4 AND p.place IS NOT NULL ";
    // When no season is asked for, ?5 is still referenced (bound to 0, so the test is true) so the
    // parameter numbers stay the same in both forms.
    sql += q.season != 0 ? "AND p.season = ?5 " : "AND ?5 = 0 ";
    sql += "ORDER BY p.finished DESC, p.match DESC LIMIT ?6";
    Statement s(impl_->db, sql.c_str());
    s.bind(1, identity).bind(2, endTime).bind(3, endMatch).bind(4, q.since);
    s.bind(5, q.season).bind(6, limit);
    std::vector<HistoryEntry> out;
    while (s.step())
        out.push_back(impl_->readEntry(s));
    return out;
}

// Only placed rows of a finished match are returned, best place first; an unfinished or unknown
// match gives an empty list.
std::vector<HistoryEntry> Storage::matchParticipants(int64_t match) {
    std::lock_guard lock(mutex_);
    std::string sql = std::string("SELECT ") + entryColumns +
                      " FROM participants p WHERE p.match = ?1 AND p.finished IS NOT NULL AND "
                      "p.place IS NOT NULL ORDER BY p.place, p.seat";
    Statement s(impl_->db, sql.c_str());
    s.bind(1, match);
    std::vector<HistoryEntry> out;
    while (s.step())
        out.push_back(impl_->readEntry(s));
    return out;
}

// Sums the pilot's per-season rating rows; `seasons` is set to how many seasons the pilot was
// rated in, and mu and sigma keep their defaults because a career total has no single rating.
std::optional<Rating> Storage::careerTotals(const std::string& identity, int64_t& seasons) {
    std::lock_guard lock(mutex_);
    Statement s(impl_->db,
                "SELECT COUNT(*), SUM(matches), SUM(wins), SUM(podiums), SUM(kills), SUM(deaths) "
                "FROM ratings WHERE identity = ?1");
    s.bind(1, identity);
    // COUNT(*) always returns a row, so an unknown pilot is detected by a count of 0 and leaves
    // `seasons` unchanged.
    if (!s.step() || s.integer(0) == 0) return std::nullopt;
    seasons = s.integer(0);
    Rating r;
    r.identity = identity;
    r.matches = s.integer(1);
    r.wins = s.integer(2);
    r.podiums = s.integer(3);
    r.kills = s.integer(4);
    r.deaths = s.integer(5);
    return r;
}

}  // namespace vs3::host
