/*
 * Account, e-mail code and attempt-limit operations of Storage, written as SQL against db_.
 * One-statement calls go through once, and calls with several steps go through db_->run with a
 * body over an SqlSession. That call gets true where the body writes and false for the read-only
 * pause query. Names and addresses are matched through nameKey and emailKey, not as typed. The
 * attempt calls work as a set: takeAttempts records and admits tries per limit, forgetAttempts
 * withdraws recorded ones, clearAttempts and pruneAttempts empty a subject or remove old rows, and
 * attemptsPausedFor tells how long until every limit admits another try.
 */
#include "host/storage/storage.hpp"

#include <algorithm>

#include "host/accounts/validation.hpp"
#include "host/storage/rows.hpp"

namespace vs3::host {

using namespace rows;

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
        // id is written only on Created; on the other results the caller's variable keeps its
        // value.
        id = made.integer(0, 0);
        return NewAccount::Created;
    }
    // No row came back, so a conflict stopped the insert. If no account holds this name key, the
    // conflict is taken to be on the address and EmailTaken is returned; otherwise the result is
    // NameTaken.
    return once(*db_, "SELECT 1 FROM accounts WHERE name_key = ?1", {nameKey(name)}).empty()
               ? NewAccount::EmailTaken
               : NewAccount::NameTaken;
}

std::optional<Account> Storage::accountByName(const std::string& name) {
    // accountSelect ends where one condition is appended; readAccount gives the Account from the
    // result, or nothing when no row matched.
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
    // Only unverified rows created before cutoff are removed, and a match on either the name or
    // the address is enough, so verified accounts are never touched here.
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
        // Reset at the start of the body so each pass of it starts from 0.
        epoch = 0;
        // No row back means no account with this id, so the epoch stays 0 and recordChange is not
        // called.
        if (s.query("UPDATE accounts SET password = ?2 WHERE id = ?1 RETURNING id",
                    {id, passwordHash})
                .empty())
            return;
        // recordChange logs the change under "password" at time now and yields the new session
        // epoch.
        epoch = recordChange(s, id, "password", now).epoch;
    });
    return epoch;
}

bool Storage::storeCode(int64_t account, CodePurpose purpose, const std::string& selector,
                        const std::string& digest, int64_t expires) {
    bool stored = false;
    db_->run(true, [&](SqlSession& s) {
        // Deleting the account's earlier code for this purpose first keeps one live code per
        // account and purpose.
        s.query("DELETE FROM codes WHERE account = ?1 AND purpose = ?2",
                {account, static_cast<int>(purpose)});
        // ON CONFLICT DO NOTHING returns no row when the selector is already taken, which leaves
        // stored false.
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
        // A code counts as live only for the asked purpose, before its expiry, and while this
        // attempt is within maxAttempts. With maxAttempts 3, wrong digests on tries 1 and 2 leave
        // the code in place. The third try passes if correct, and the code is deleted either way.
        const bool live = r.integer(0, 1) == static_cast<int64_t>(purpose) && expires > now &&
                          attempts <= maxAttempts;
        if (live && r.text(0, 2) == digest)
            result = r.integer(0, 0);
        else if (expires > now && attempts < maxAttempts)
            return;
        // Reached on success, which uses the code up, and on a failure that exhausted the attempts
        // or came after expiry.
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
            // The count includes this attempt. With limit 3, two earlier attempts in the window
            // give 3 and pass, while three earlier attempts give 4 and refuse.
            if (before > limit.limit) {
                // On refusal every attempt this call inserted, for earlier limits too, is deleted.
                // A refused try leaves no record, and nullopt is returned.
                for (int64_t mine : ids)
                    s.query("DELETE FROM attempts WHERE id = ?1", {mine});
                taken.reset();
                return;
            }
        }
        // The ids are returned so a caller can hand them to forgetAttempts.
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
    // Rows with happened exactly equal to before are kept.
    once(*db_, "DELETE FROM attempts WHERE happened < ?1", {before});
}

int64_t Storage::attemptsPausedFor(const std::vector<AttemptLimit>& limits, int64_t now,
                                   int64_t window) {
    int64_t pause = 0;
    db_->run(false, [&](SqlSession& s) {
        pause = 0;
        for (const AttemptLimit& limit : limits) {
            // A limit of zero or below admits nothing, so it pauses for a whole window.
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
            // Take limit 3, window 60, now 100 and attempts at 50, 70 and 90: the third newest is
            // at 50, so the pause is 50 + 60 - 100 = 10. With fewer than limit attempts in the
            // window no row comes back and this limit adds no pause; the result is the largest
            // pause over all limits.
            if (!r.empty()) pause = std::max(pause, r.integer(0, 0) + window - now);
        }
    });
    return pause;
}

}  // namespace vs3::host
