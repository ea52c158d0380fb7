/*
 * Moderates accounts and handles their lifecycle writes: bans, renames, deletions that keep
 * history, admin listings, and the change log that other hosts read. Every write that alters an
 * account calls recordChange inside the same transaction. recordChange bumps the account's session
 * epoch and appends a row to account_changes. changesSince reads that log in id order, and
 * pruneChanges trims it by time.
 */
#include "host/storage/storage.hpp"

#include "host/accounts/validation.hpp"
#include "host/storage/rows.hpp"

namespace vs3::host {

using namespace rows;

// A ban counts only while it is live: it has no end, or its end is after now. The upsert on
// account in banAccount relies on there being at most one row per account.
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
        // A new ban replaces any earlier one for the account, expired or not. Without ends, NULL
        // is bound, which makes a ban that lasts until lifted.
        s.query(
            "INSERT INTO bans(account, began, ends, reason) VALUES(?1, ?2, ?3, ?4) "
            "ON CONFLICT(account) DO UPDATE SET began = excluded.began, ends = excluded.ends, "
            "reason = excluded.reason",
            {account, now, ends ? SqlValue(*ends) : SqlValue(nullptr), reason});
        // Recorded on every call, including when an existing ban is replaced.
        change = recordChange(s, account, "ban", now);
    });
    return change;
}

std::optional<AccountChange> Storage::unbanAccount(int64_t account, int64_t now) {
    std::optional<AccountChange> change;
    db_->run(true, [&](SqlSession& s) {
        change.reset();
        // Removes any row, expired or not. The CASE reports whether the removed ban was still live
        // at now.
        const SqlRows gone = s.query(
            "DELETE FROM bans WHERE account = ?1 RETURNING CASE WHEN ends IS NULL OR ends > ?2 "
            "THEN 1 ELSE 0 END",
            {account, now});
        // Removing an expired ban, or having no ban at all, records nothing and returns nullopt.
        if (!gone.empty() && gone.integer(0, 0) == 1)
            change = recordChange(s, account, "unban", now);
    });
    return change;
}

RenameResult Storage::renameAccount(int64_t account, const std::string& name, int64_t now,
                                    AccountChange& change) {
    // Unknown covers a missing or deleted account. The out parameter change is set only when the
    // result is Renamed.
    RenameResult result = RenameResult::Unknown;
    db_->run(true, [&](SqlSession& s) {
        result = RenameResult::Unknown;
        if (s.query("SELECT 1 FROM accounts WHERE id = ?1 AND deleted = 0", {account}).empty())
            return;
        // The account's own row is excluded, so keeping its own name key does not count as taken.
        if (!s.query("SELECT 1 FROM accounts WHERE name_key = ?1 AND id != ?2",
                     {nameKey(name), account})
                 .empty()) {
            result = RenameResult::NameTaken;
            return;
        }
        s.query("UPDATE accounts SET name = ?2, name_key = ?3 WHERE id = ?1",
                {account, name, nameKey(name)});
        // Rewrites the name in history, boards and champions as well as in the account.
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
        // The old name key is read before it is overwritten, because login-account attempts are
        // kept under it.
        const SqlRows old =
            s.query("SELECT name_key FROM accounts WHERE id = ?1 AND deleted = 0", {account});
        if (old.empty()) return;
        // Keys no name or address can have (a tab), unique per id: both are free for anyone.
        const std::string freed = "\tdeleted:" + std::to_string(account);
        // Both keys get the same freed value. The row and its id stay, marked deleted, with the
        // password and address emptied.
        s.query(
            "UPDATE accounts SET name = ?2, name_key = ?3, email = '', email_key = ?3, "
            "password = '', verified = 0, created = 0, deleted = 1 WHERE id = ?1",
            {account, anonymousName, freed});
        s.query("DELETE FROM codes WHERE account = ?1", {account});
        s.query("DELETE FROM bans WHERE account = ?1", {account});
        s.query("DELETE FROM attempts WHERE kind = 'login-account' AND subject = ?1",
                {old.text(0, 0)});
        // History, ratings, boards and champion entries show the anonymous name from now on.
        renameEverywhere(s, humanIdentity(account), anonymousName);
        change = recordChange(s, account, "delete", now);
    });
    return change;
}

std::vector<AccountListing> Storage::listAccounts(bool bannedOnly, bool unverifiedOnly,
                                                  int64_t now) {
    // The ban join applies the same live test as banOf, with ?1 bound to now. Ban columns start at
    // index 8.
    std::string sql =
        "SELECT a.id, a.name, a.email, a.password, a.verified, a.epoch, a.created, a.deleted, "
        "b.began, b.ends, b.reason FROM accounts a LEFT JOIN bans b ON b.account = a.id AND "
        "(b.ends IS NULL OR b.ends > ?1) WHERE a.deleted = 0";
    // With bannedOnly, only accounts whose join found a live ban are kept.
    if (bannedOnly) sql += " AND b.account IS NOT NULL";
    if (unverifiedOnly) sql += " AND a.verified = 0";
    sql += " ORDER BY a.name_key";
    const SqlRows r = once(*db_, sql, {now});
    std::vector<AccountListing> out;
    for (size_t i = 0; i < r.size(); ++i) {
        AccountListing listing{readAccountRow(r, i), readBan(r, i, 8)};
        // Password hashes never leave a listing.
        listing.account.passwordHash.clear();
        out.push_back(std::move(listing));
    }
    return out;
}

std::vector<AccountChange> Storage::changesSince(int64_t since) {
    // The left join keeps a change whose account row is gone, giving it epoch 0 and an empty name.
    // Epoch and name are the account's current values, not the values at the time of the change.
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
    // Season is column 0, so the rating is read from column 1 onward.
    const SqlRows r = once(*db_,
                           std::string("SELECT season, ") + ratingColumns +
                               " FROM ratings WHERE identity = ?1 ORDER BY season",
                           {identity});
    std::vector<SeasonRating> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back({r.integer(i, 0), readRating(r, i, 1)});
    return out;
}

}  // namespace vs3::host
