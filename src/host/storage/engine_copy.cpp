/*
 * Copies every row of one Storage's database into an empty one, and counts rows per table so that
 * a copy can be checked. copyInto first refuses any target whose counts show a row. It then opens
 * one transaction on the target and walks the fixed table list in order. Each table is read from
 * the source in key-ordered pages of single statements, and each page is written as one multi-row
 * INSERT. When all tables are in, the target's identity counters are moved past the copied ids, so
 * later inserts that let the database choose an id do not collide with them.
 */
#include "host/storage/storage.hpp"

#include "host/storage/rows.hpp"

namespace vs3::host {

using namespace rows;

namespace {

// Every table in the order a copy fills them, with its columns and its key (the order rows are
// read in, page by page).
struct Table {
    const char* name;
    std::vector<const char*> columns;
    // How many leading columns form the key used to order pages and to resume after a page's last
    // row; for participants it is 2 (match, seat).
    size_t keyColumns;  // the first columns form the key
};

// The list order is the fill order. Each key must be unique in its table: a page resumes strictly
// after the last row's key, so rows that share that key would be skipped. "end" is quoted because
// it is an SQL keyword.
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

// Joins the first count names with ", ". For example, the first 2 columns of participants give
// "match, seat".
std::string joined(const std::vector<const char*>& names, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += (i ? ", " : "") + std::string(names[i]);
    return out;
}

// Numbered parameters starting at first; placeholders(3, 2) gives "?3, ?4".
std::string placeholders(size_t first, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += (i ? ", ?" : "?") + std::to_string(first + i);
    return out;
}

// Passes the cell's variant through unchanged, so the target is bound the same kind of value the
// source returned (text, in the case of PostgreSQL).
SqlValue cellValue(const SqlRows& rows, size_t row, size_t column) {
    return SqlValue(rows.cell(row, column));
}

// Rows per page. For participants, with 14 columns, one page binds 5600 values in a single INSERT.
constexpr size_t copyBatch = 400;

// Copies one table page by page (in key order) into the target's open transaction.
void copyTable(SqlDatabase& source, SqlSession& target, const Table& t) {
    const size_t width = t.columns.size();
    const std::string columns = joined(t.columns, width);
    const std::string keys = joined(t.columns, t.keyColumns);
    Values after;
    while (true) {
        std::string sql = "SELECT " + columns + " FROM " + t.name;
        // The first page has no lower bound. Later pages resume strictly after the previous page's
        // last key, compared as a row value.
        if (!after.empty())
            sql += " WHERE (" + keys + ") > (" + placeholders(1, t.keyColumns) + ")";
        sql += " ORDER BY " + keys + " LIMIT " + std::to_string(copyBatch);
        // Each source read is a separate statement outside any transaction.
        const SqlRows rows = once(source, sql, after);
        if (rows.empty()) return;
        std::string insert = "INSERT INTO " + std::string(t.name) + "(" + columns + ") VALUES ";
        Values values;
        for (size_t r = 0; r < rows.size(); ++r) {
            // Parameter numbers keep counting across rows: with width 4, the second row gets ?5 to
            // ?8.
            insert += (r ? ", (" : "(") + placeholders(values.size() + 1, width) + ")";
            for (size_t c = 0; c < width; ++c)
                values.push_back(cellValue(rows, r, c));
        }
        target.query(insert, values);
        after.clear();
        // Keeps the last row's key columns as the lower bound for the next page.
        for (size_t c = 0; c < t.keyColumns; ++c)
            after.push_back(cellValue(rows, rows.size() - 1, c));
        // A short page is the last one. A full page may be followed by an empty one, and the empty
        // check above ends on that.
        if (rows.size() < copyBatch) return;
    }
}

}  // namespace

// Counts each table in list order on one connection, without a transaction.
StorageCounts Storage::counts() {
    StorageCounts counts;
    db_->run(false, [&](SqlSession& s) {
        // Cleared because run may call the body again.
        counts.tables.clear();
        for (const Table& t : tables())
            counts.tables.emplace_back(
                t.name, s.query(std::string("SELECT COUNT(*) FROM ") + t.name, {}).integer(0, 0));
    });
    return counts;
}

void Storage::copyInto(Storage& target) {
    // Any table with a row stops the copy before anything is written.
    for (const auto& [table, rows] : target.counts().tables)
        if (rows != 0)
            throw std::runtime_error("the target database is not empty: its table " + table +
                                     " holds " + std::to_string(rows) + " rows");
    // All tables land inside one target transaction. A retried body starts again from the first
    // table.
    target.db_->run(true, [&](SqlSession& s) {
        for (const Table& t : tables())
            copyTable(*db_, s, t);
        // Runs in the same session, after every copied id is in place.
        target.db_->resumeIdentities(s);
    });
}

}  // namespace vs3::host
