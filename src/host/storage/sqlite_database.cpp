// The embedded engine: one SQLite file in WAL mode, one connection guarded by a lock, statements
// prepared once and kept.
#include <sqlite3.h>

#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "host/storage/database.hpp"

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
    // Failed logins and code attempts live with the accounts, so that their limits hold for
    // every host of a shared database; the last finished match is one index step.
    R"(CREATE TABLE attempts(
        id INTEGER PRIMARY KEY,
        kind TEXT NOT NULL,
        subject TEXT NOT NULL,
        happened INTEGER NOT NULL);
    CREATE INDEX attempts_subject ON attempts(kind, subject, happened);
    CREATE INDEX matches_finished ON matches(finished, id);)",
    // Moderation: bans, accounts deleted down to an anonymous identity that keeps its place in
    // match history (its id is never given out again), and the log of account changes that
    // every host of the database follows.
    R"(ALTER TABLE accounts ADD COLUMN deleted INTEGER NOT NULL DEFAULT 0;
    CREATE TABLE bans(
        account INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
        began INTEGER NOT NULL,
        ends INTEGER,
        reason TEXT NOT NULL);
    CREATE TABLE account_changes(
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account INTEGER NOT NULL,
        kind TEXT NOT NULL,
        happened INTEGER NOT NULL);
    CREATE INDEX account_changes_happened ON account_changes(happened);
    PRAGMA application_id = 1448293188;)",
    // Ranked matches recorded by their host, kept for a while; the file as hexadecimal text,
    // which both engines store alike.
    R"(CREATE TABLE replays(
        match INTEGER PRIMARY KEY,
        recorded INTEGER NOT NULL,
        digest TEXT NOT NULL,
        data TEXT NOT NULL);
    CREATE INDEX replays_recorded ON replays(recorded);)",
};
static_assert(sqliteApplicationId == 1448293188);
// One entry per schema version: appending a migration requires raising schemaVersionNow to match.
static_assert(std::size(migrations) == schemaVersionNow);

// The database is its own session, privately, so session calls reach the connection only through
// the reference run hands to a body.
class SqliteDatabase final : public SqlDatabase, private SqlSession {
  public:
    explicit SqliteDatabase(const std::string& path) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
        // A failed open may still allocate a handle, which is closed before throwing; a null
        // handle means allocation itself failed.
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close_v2(db_);
            throw std::runtime_error("cannot open database " + path + ": " + reason);
        }
        try {
            // Waits up to 5000 ms for locks held by other connections to the file before failing
            // with a busy error.
            sqlite3_busy_timeout(db_, 5000);
            exec("PRAGMA foreign_keys = ON");
            exec("PRAGMA journal_mode = WAL");
            // Every acknowledged registration must survive a crash or a power cut.
            exec("PRAGMA synchronous = FULL");
            // A deleted account's address and password hash must not linger in free pages.
            exec("PRAGMA secure_delete = ON");
            migrate();
        } catch (const std::exception& e) {
            // The destructor does not run when a constructor throws, so prepared statements and
            // the handle are released here.
            close();
            throw std::runtime_error("database " + path + ": " + e.what());
        }
    }
    ~SqliteDatabase() override { close(); }

    void run(bool transaction, const std::function<void(SqlSession&)>& body) override {
        // The mutex serialises every use of the one connection, including calls made without a
        // transaction.
        std::lock_guard lock(mutex_);
        if (!transaction) return body(*this);
        // IMMEDIATE takes the write lock at the start, so a transaction that reads before writing
        // does not fail later when upgrading to a writer.
        exec("BEGIN IMMEDIATE");
        try {
            body(*this);
            exec("COMMIT");
        } catch (...) {
            // The rollback's own result is ignored so that the body's exception is the one
            // rethrown.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void resumeIdentities(SqlSession&) override {}  // rowids follow the largest id by themselves

  private:
    SqlRows query(const std::string& sql, const std::vector<SqlValue>& values) override {
        sqlite3_stmt* stmt = prepared(sql);
        // A cached statement may still hold an earlier call's state and bindings; SQLite numbers
        // parameters from 1.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (size_t i = 0; i < values.size(); ++i)
            bind(stmt, static_cast<int>(i + 1), values[i]);
        const int columns = sqlite3_column_count(stmt);
        // Cells are added row by row, in column order.
        SqlRows rows(static_cast<size_t>(columns));
        int rc = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c)
                rows.add(cell(stmt, c));
        // Resetting before any throw leaves the cached statement reusable, while rc keeps the
        // result of the last step.
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("database statement failed: ") +
                                     sqlite3_errmsg(db_));
        return rows;
    }

    // One connection writes at a time: the transaction itself is the lock.
    void lock(int64_t, bool) override {}
    // The file's one synchronous setting holds for every commit.
    void lazyCommit() override {}

    // Statements are cached by their exact SQL text for the connection's lifetime, one entry per
    // distinct string; a failed prepare caches nothing.
    sqlite3_stmt* prepared(const std::string& sql) {
        auto found = statements_.find(sql);
        if (found != statements_.end()) return found->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error(std::string("database statement failed: ") +
                                     sqlite3_errmsg(db_));
        statements_.emplace(sql, stmt);
        return stmt;
    }

    static void bind(sqlite3_stmt* stmt, int index, const SqlValue& v) {
        if (const auto* i = std::get_if<int64_t>(&v.value))
            sqlite3_bind_int64(stmt, index, *i);
        else if (const auto* d = std::get_if<double>(&v.value))
            sqlite3_bind_double(stmt, index, *d);
        else if (const auto* s = std::get_if<std::string>(&v.value))
            sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()),
                              SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(stmt, index);
    }

    // Text and blob values both take the default branch and become std::string.
    static SqlRows::Cell cell(sqlite3_stmt* stmt, int column) {
        switch (sqlite3_column_type(stmt, column)) {
            case SQLITE_INTEGER:
                return sqlite3_column_int64(stmt, column);
            case SQLITE_FLOAT:
                return sqlite3_column_double(stmt, column);
            case SQLITE_NULL:
                return std::monostate{};
            default: {
                // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is
                // the one for the text form.
                const unsigned char* p = sqlite3_column_text(stmt, column);
                return std::string(reinterpret_cast<const char*>(p),
                                   static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
            }
        }
    }

    void exec(const char* sql) {
        char* error = nullptr;
        // sqlite3_exec runs every statement in the string, which multi-statement migrations rely
        // on.
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string reason = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error("database: " + reason);
        }
    }

    int version() {
        const SqlRows r = query("PRAGMA user_version", {});
        // A fresh file reports user_version 0, so every migration runs.
        return r.empty() ? 0 : static_cast<int>(r.integer(0, 0));
    }

    void migrate() {
        const int current = version();
        if (current > schemaVersionNow)
            throw std::runtime_error("database schema " + std::to_string(current) +
                                     " is newer than this program");
        // Each step runs in its own transaction together with its version bump. For example, a
        // file at version 2 with schemaVersionNow 5 runs entries 2 to 4 and ends at version 5.
        for (int v = current; v < schemaVersionNow; ++v)
            run(true, [&](SqlSession&) {
                exec(migrations[v]);
                exec(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
            });
    }

    void close() {
        // Statements are finalised before the handle is closed. db_ is then null, so a later close
        // from the destructor passes null to sqlite3_close_v2, which does nothing.
        for (auto& [sql, stmt] : statements_)
            sqlite3_finalize(stmt);
        statements_.clear();
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<SqlDatabase> openSqlite(const std::string& path) {
    return std::make_unique<SqliteDatabase>(path);
}

}  // namespace vs3::host
