/*
 * Provides the helpers that Storage's query files share: a runner for single statements, the
 * ordinal formula, readers that turn rows into records by column position, conversions between
 * accounts and identity strings, and two writes that run inside the caller's transaction. Each
 * reader depends on its SELECT listing columns in the order of accountSelect, ratingColumns or
 * entryColumns. The readers with a `first` argument read consecutive columns starting there.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/storage/database.hpp"
#include "host/storage/records.hpp"

// The row readers and small steps that the query files of Storage share. Only those files
// include this.
namespace vs3::host::rows {

using Values = std::vector<SqlValue>;

// One statement on its own, outside any transaction.
inline SqlRows once(SqlDatabase& db, const std::string& sql, const Values& values = {}) {
    SqlRows rows;
    // Assigning rather than appending means a retried body leaves only the last result.
    db.run(false, [&](SqlSession& s) { rows = s.query(sql, values); });
    return rows;
}

// A cautious score three sigmas below the mean. A fresh rating (25, 25/3) has ordinal 0.
inline double ordinal(double mu, double sigma) {
    return mu - 3.0 * sigma;
}

inline constexpr const char* accountSelect =
    "SELECT id, name, email, password, verified, epoch, created, deleted FROM accounts WHERE ";

inline Account readAccountRow(const SqlRows& r, size_t row) {
    // The positions follow accountSelect: id, name, email, password, verified, epoch, created,
    // deleted.
    return Account{r.integer(row, 0), r.text(row, 1),         r.text(row, 2),
                   r.text(row, 3),    r.integer(row, 4) != 0, r.integer(row, 5),
                   r.integer(row, 6), r.integer(row, 7) != 0};
}

inline std::optional<Account> readAccount(const SqlRows& r) {
    if (r.empty()) return std::nullopt;
    return readAccountRow(r, 0);
}

inline std::string humanIdentity(int64_t account) {
    return "human:" + std::to_string(account);
}

// The account of a "human:N" identity, or 0.
inline int64_t humanAccount(const std::string& identity) {
    constexpr std::string_view prefix = "human:";
    // More than 18 digits are refused so that the value fits in int64_t. Any non-digit gives 0,
    // and so does the bare prefix, since the loop never runs.
    if (!identity.starts_with(prefix) || identity.size() > prefix.size() + 18) return 0;
    int64_t id = 0;
    for (size_t i = prefix.size(); i < identity.size(); ++i) {
        if (identity[i] < '0' || identity[i] > '9') return 0;
        id = id * 10 + (identity[i] - '0');
    }
    return id;
}

// The pilot's name wherever match history, boards and seasons show it.
inline void renameEverywhere(SqlSession& s, const std::string& identity, const std::string& name) {
    s.query("UPDATE participants SET name = ?2 WHERE identity = ?1", {identity, name});
    s.query("UPDATE ratings SET name = ?2 WHERE identity = ?1", {identity, name});
    s.query("UPDATE season_boards SET name = ?2 WHERE identity = ?1", {identity, name});
    // A champion's name is stored in seasons, apart from its identity, so it must be rewritten
    // too.
    s.query("UPDATE seasons SET champion_name = ?2 WHERE champion_identity = ?1", {identity, name});
}

// Records a change of an account inside the caller's transaction, with the account's new
// session epoch and name.
inline AccountChange recordChange(SqlSession& s, int64_t account, const std::string& kind,
                                  int64_t now) {
    // The epoch is bumped first so that the change carries the new epoch. If the account row is
    // missing, the change is still logged, with epoch 0 and an empty name.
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

inline std::optional<Ban> readBan(const SqlRows& r, size_t row, size_t first) {
    // A NULL began means no ban, as in a LEFT JOIN that found no row. `first` is began's column,
    // followed by ends and reason.
    if (r.null(row, first)) return std::nullopt;
    return Ban{r.integer(row, first),
               r.null(row, first + 1) ? std::nullopt : std::optional(r.integer(row, first + 1)),
               r.text(row, first + 2)};
}

// readRating reads these positions in this order, offset by its `first` argument.
inline constexpr const char* ratingColumns =
    "identity, name, cpu, mu, sigma, matches, wins, podiums, kills, deaths";

inline Rating readRating(const SqlRows& r, size_t row, size_t first) {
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

inline std::vector<Rating> readRatings(const SqlRows& r, size_t first) {
    std::vector<Rating> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back(readRating(r, i, first));
    return out;
}

// p is the participants alias. The mu and sigma columns can be NULL and are read as optionals.
inline constexpr const char* entryColumns =
    "p.match, p.finished, p.season, p.identity, p.place, p.mu_before, p.sigma_before, "
    "p.mu_after, p.sigma_after";

inline std::vector<HistoryEntry> readEntries(const SqlRows& r) {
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

// Reads an integer id from column 0 and text from column 1 of each row.
inline std::vector<std::pair<int64_t, std::string>> readSeasons(const SqlRows& r) {
    std::vector<std::pair<int64_t, std::string>> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.emplace_back(r.integer(i, 0), r.text(i, 1));
    return out;
}

}  // namespace vs3::host::rows
