// Backups of a host's SQLite file through SQLite's online backup API.
#include "host/storage/backup.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "host/storage/database.hpp"

namespace vs3::host {

namespace {

namespace fs = std::filesystem;

// Deleter so a handle is closed by sqlite3_close_v2 when its Db goes out of scope.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

Db open(const std::string& path, int flags, const std::string& what) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // Wrapped before the check because SQLite can return a handle even when opening fails; the Db
    // closes it as the exception leaves.
    Db db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + what + " " + path + ": " +
                                 (raw ? sqlite3_errmsg(raw) : "out of memory"));
    // Waits up to 5000 ms for a lock held by another connection before a statement reports busy.
    sqlite3_busy_timeout(db.get(), 5000);
    return db;
}

// The first column of the first row of a statement without parameters, as text.
std::string single(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::string value;
    const int rc = sqlite3_step(stmt);
    // A NULL first column, or no row at all, yields the empty string.
    if (rc == SQLITE_ROW && sqlite3_column_text(stmt, 0))
        value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // The message is read before the statement is finalized, so it belongs to this step.
    const std::string error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(error);
    return value;
}

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string reason = error ? error : "unknown error";
        // sqlite3_exec allocates the message, and it is freed once copied.
        sqlite3_free(error);
        throw std::runtime_error(reason);
    }
}

// Copies every page of `from` into `to` in one step, waiting while a writer holds the lock.
void copyPages(sqlite3* from, sqlite3* to) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) throw std::runtime_error(sqlite3_errmsg(to));
    int rc = SQLITE_OK;
    // -1 asks for all remaining pages in one step. On SQLITE_BUSY or SQLITE_LOCKED it tries again
    // after 10 ms, up to 500 tries, roughly five seconds in all, and any other result ends the
    // loop.
    for (int tries = 0; tries < 500; ++tries) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sqlite3_backup_finish(backup);
    // Only SQLITE_DONE means the whole database was copied; a busy result left after the last try
    // is thrown as well.
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errstr(rc));
}

bool sqliteHeader(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    // The 16 bytes compared are the text and its terminating zero, the standard start of every
    // SQLite database file. A shorter file fails the gcount test.
    return in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0;
}

std::string stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    // UTC in compact form: year, month, day, T, hours, minutes, seconds and Z, so the names sort
    // in time order.
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Renames `from` to `to` when it exists, with the WAL and shared-memory files beside it.
void moveWithJournal(const fs::path& from, const fs::path& to) {
    // The main file goes first and missing companions are skipped. A failed rename throws at once,
    // possibly after earlier files have already moved.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const fs::path source = from.string() + suffix;
        std::error_code error;
        if (!fs::exists(source, error)) continue;
        fs::rename(source, to.string() + suffix, error);
        if (error)
            throw std::runtime_error("cannot move " + source.string() +
                                     " aside: " + error.message());
    }
}

// A file beside `target` that nobody else uses, removed again unless kept.
struct TemporaryFile {
    fs::path path;
    bool keep = false;
    // The time stamp plus the steady clock count keeps names of separate calls apart.
    explicit TemporaryFile(const fs::path& target)
        : path(target.string() + ".partial-" + stamp() + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())) {}
    ~TemporaryFile() {
        if (keep) return;
        std::error_code ignored;
        // Removal errors are ignored, since this runs in a destructor and must not throw.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            fs::remove(path.string() + suffix, ignored);
    }
};

// Copies `source` (open) into a new file at `path` as one self-contained, owner-only file.
void writeCopy(sqlite3* source, const fs::path& path) {
    {
        // The empty file is created first so owner-only permissions are set before any data is
        // written, and so it can be opened without SQLITE_OPEN_CREATE.
        std::ofstream touch(path, std::ios::binary);
        if (!touch) throw std::runtime_error("cannot write " + path.string());
    }
    std::error_code error;
    // A failure to set permissions is ignored.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, error);
    Db copy = open(path.string(), SQLITE_OPEN_READWRITE, "the copy");
    copyPages(source, copy.get());
    // The pages came with the source's WAL mode; a backup is one file.
    exec(copy.get(), "PRAGMA journal_mode = DELETE");
}

}  // namespace

BackupFacts checkBackup(const std::string& file) {
    std::error_code error;
    // These two checks throw before the try below, so their messages lack the "cannot be restored"
    // prefix.
    if (!fs::is_regular_file(file, error)) throw std::runtime_error(file + " is not a file");
    if (!sqliteHeader(file))
        throw std::runtime_error(file + " is not an SQLite database (a file of another program?)");
    BackupFacts facts;
    facts.bytes = fs::file_size(file, error);
    Db db = open(file, SQLITE_OPEN_READONLY, "the backup");
    try {
        const std::string integrity = single(db.get(), "PRAGMA integrity_check");
        if (integrity != "ok")
            throw std::runtime_error("it fails SQLite's integrity check (" +
                                     integrity.substr(0, 120) + ")");
        const int64_t application = std::stoll(single(db.get(), "PRAGMA application_id"));
        // 0 is accepted for a file without a mark; any other value must be this program's.
        if (application != 0 && application != sqliteApplicationId)
            throw std::runtime_error("it is the database of another program");
        for (const char* table :
             {"accounts", "codes", "matches", "participants", "ratings", "seasons"}) {
            const std::string sql =
                std::string(
                    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '") +
                table + "'";
            if (single(db.get(), sql.c_str()) != "1")
                throw std::runtime_error("it has no table " + std::string(table) +
                                         ": not a Vamor Skarvens host database");
        }
        facts.schemaVersion = std::stoi(single(db.get(), "PRAGMA user_version"));
        // Versions from 1 up to schemaVersionNow pass; older ones are left to migration when the
        // host starts.
        if (facts.schemaVersion < 1)
            throw std::runtime_error(
                "it has no schema version: not a Vamor Skarvens host database");
        if (facts.schemaVersion > schemaVersionNow)
            throw std::runtime_error("its schema " + std::to_string(facts.schemaVersion) +
                                     " is newer than this program's (" +
                                     std::to_string(schemaVersionNow) + ")");
        facts.accounts = std::stoll(single(db.get(), "SELECT COUNT(*) FROM accounts"));
        facts.matches = std::stoll(single(db.get(), "SELECT COUNT(*) FROM matches"));
    } catch (const std::exception& e) {
        throw std::runtime_error(file + " cannot be restored: " + e.what());
    }
    return facts;
}

BackupFacts backupDatabase(const std::string& database, const std::string& file) {
    std::error_code error;
    if (!fs::is_regular_file(database, error)) throw std::runtime_error("no database " + database);
    if (fs::exists(file, error))
        throw std::runtime_error(file + " exists already; a backup never overwrites a file");
    Db source = open(database, SQLITE_OPEN_READWRITE, "the database");
    // The copy is written under a temporary name. If anything throws before keep is set, the
    // destructor removes it with its journal files.
    TemporaryFile partial(file);
    try {
        writeCopy(source.get(), partial.path);
    } catch (const std::exception& e) {
        throw std::runtime_error("backup of " + database + " failed: " + e.what());
    }
    // The copy is checked just as a restore would check it, before it gets the asked name.
    BackupFacts facts = checkBackup(partial.path.string());
    // A file made meanwhile under the same name wins; ours is then dropped.
    if (fs::exists(file, error)) throw std::runtime_error(file + " appeared during the backup");
    fs::rename(partial.path, file, error);
    if (error) throw std::runtime_error("cannot name the backup " + file + ": " + error.message());
    // Set only after the rename, since the file now lives under its final name.
    partial.keep = true;
    return facts;
}

std::string restoreDatabase(const std::string& file, const std::string& database,
                            BackupFacts& facts) {
    // The backup is checked before anything is written, so a bad file throws with the database
    // untouched.
    facts = checkBackup(file);
    const fs::path target(database);
    TemporaryFile partial(target);
    {
        // Scoped so the read handle on the backup is closed before any file is moved.
        Db source = open(file, SQLITE_OPEN_READONLY, "the backup");
        writeCopy(source.get(), partial.path);
    }
    // The copy, as it will be used, must pass the same checks.
    checkBackup(partial.path.string());
    std::string keptAs;
    std::error_code error;
    if (fs::exists(target, error)) {
        keptAs = database + ".before-restore-" + stamp();
        // The existing database and its WAL, shared-memory and journal files move aside under a
        // time-stamped name, which is also the return value.
        moveWithJournal(target, keptAs);
    }
    fs::rename(partial.path, target, error);
    if (error) {
        // If the copy cannot take the database's name, the old files are moved back before the
        // error is thrown.
        if (!keptAs.empty()) moveWithJournal(keptAs, target);
        throw std::runtime_error("cannot put the copy in place: " + error.message());
    }
    partial.keep = true;
    return keptAs;
}

}  // namespace vs3::host
