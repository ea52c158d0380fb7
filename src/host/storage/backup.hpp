#pragma once

#include <cstdint>
#include <string>

namespace vs3::host {

// What a checked backup holds.
struct BackupFacts {
    int schemaVersion = 0;
    int64_t accounts = 0;
    int64_t matches = 0;
    uint64_t bytes = 0;
};

// Copies the SQLite database `database` into the new file `file` with SQLite's online backup
// API: one consistent snapshot while a running host goes on writing (WAL lets both through).
// The copy is a single self-contained file, readable by its owner only, and checked like a
// restore would check it. Throws std::runtime_error with the reason; `file` never exists half
// written.
BackupFacts backupDatabase(const std::string& database, const std::string& file);

// Checks that `file` is a whole backup of this program: an SQLite database with this
// program's mark or tables, that passes SQLite's integrity check and has a schema this program
// can read (an older one is migrated when the host starts). Throws std::runtime_error naming
// what is wrong; never writes to the file.
BackupFacts checkBackup(const std::string& file);

// Puts a checked copy of `file` in place of `database`, keeping the database it replaces (with
// its WAL) under `database`.before-restore-TIME; the name of that copy ("" when there was no
// database). Only while no host uses `database`. Throws std::runtime_error before replacing
// anything when the file fails the check.
std::string restoreDatabase(const std::string& file, const std::string& database,
                            BackupFacts& facts);

}  // namespace vs3::host
