#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/storage/database.hpp"
#include "host/storage/records.hpp"

namespace vs3::host {

// Everything the host keeps: accounts, e-mail codes, failed attempts, matches, ratings and
// seasons. This class is the only door to the database; an SQLite file or a PostgreSQL database
// shared by several hosts stands behind it, and nothing above it knows which.
class Storage {
  public:
    // Opens or creates an SQLite file (":memory:" for a private one) and migrates its schema
    // forward. Throws std::runtime_error naming the file and the reason.
    explicit Storage(const std::string& path);
    // Connects to PostgreSQL and migrates its schema forward. Throws std::runtime_error with
    // the reason (never the connection string, which may hold a password).
    explicit Storage(const PostgresOptions& options);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    static int schemaVersion();

    // Every call from now on is timed and told to `observer` with its outcome: "ok",
    // "unavailable" (the database cannot be reached) or "failed". Set it before other threads
    // use the storage.
    void observe(std::function<void(double seconds, const char* outcome)> observer);

    // Accounts. Names and e-mail addresses are unique regardless of case.
    NewAccount createAccount(const std::string& name, const std::string& email,
                             const std::string& passwordHash, int64_t now, int64_t& id);
    std::optional<Account> accountByName(const std::string& name);
    std::optional<Account> accountByEmail(const std::string& email);
    std::optional<Account> accountById(int64_t id);
    void deleteAccount(int64_t id);
    // Removes unverified accounts created before cutoff that hold this name or address, so an
    // abandoned registration does not block them for ever.
    void dropStaleRegistrations(const std::string& name, const std::string& email, int64_t cutoff);
    // Marks the address verified and stores the chosen password.
    void completeVerification(int64_t id, const std::string& passwordHash);
    // Stores a new password and raises the session epoch (a change every host applies);
    // returns the new epoch.
    int64_t changePassword(int64_t id, const std::string& passwordHash, int64_t now);

    // E-mail codes: one live code per account and purpose. False when the selector is in use.
    bool storeCode(int64_t account, CodePurpose purpose, const std::string& selector,
                   const std::string& digest, int64_t expires);
    // The account of a matching, live code, which is used up. A wrong secret counts an
    // attempt; the code dies at maxAttempts or at expiry.
    std::optional<int64_t> useCode(CodePurpose purpose, const std::string& selector,
                                   const std::string& digest, int64_t now, int maxAttempts);

    // Failed attempts (logins, e-mail codes), counted for every host of the database. Takes
    // one attempt under each limit, in one step: their ids, or nothing (and none taken) when
    // any limit already holds `limit` attempts newer than now - window. An attempt that
    // succeeded is given back with forgetAttempts, so only failures stay counted.
    std::optional<std::vector<int64_t>> takeAttempts(const std::vector<AttemptLimit>& limits,
                                                     int64_t now, int64_t window);
    void forgetAttempts(const std::vector<int64_t>& ids);
    void clearAttempts(const std::string& kind, const std::string& key);
    // Drops attempts older than `before`.
    void pruneAttempts(int64_t before);
    // Seconds from now until one more attempt passes every limit (0 when it passes now): until
    // enough of each limit's counted attempts have left the window.
    int64_t attemptsPausedFor(const std::vector<AttemptLimit>& limits, int64_t now, int64_t window);

    // Matches and ratings. startMatch throws std::invalid_argument for pilots that are not
    // distinct.
    int64_t startMatch(const std::string& room, int64_t season, int64_t now,
                       const std::vector<MatchPlayer>& players);
    // The current ratings of these pilots in a season (fresh ratings for the unknown).
    std::vector<Rating> ratings(int64_t season, const std::vector<MatchPlayer>& players);
    // Stores a match's results and its pilots' new ratings in one transaction that holds their
    // ratings locked from reading to writing, so that matches finishing at once on several
    // hosts all count. A season frozen meanwhile passes the match on to the next one. False
    // when the match is unknown or was stored before (a write that is tried again).
    bool finishMatch(int64_t match, int64_t season, int64_t now,
                     const std::vector<MatchPlayer>& players, const RateMatch& rate);
    // A season's board, best first (mu - 3 sigma), humans and CPU pilots alike.
    std::vector<Rating> board(int64_t season, int64_t offset, int64_t limit);
    int64_t boardSize(int64_t season);
    // 1-based place of a pilot on a season's board; 0 when unrated.
    int64_t boardRank(int64_t season, const std::string& identity);
    std::optional<Rating> rating(int64_t season, const std::string& identity);
    // The last finished match (with places), if any.
    std::optional<StoredMatch> lastMatch();
    // The mean length in seconds of the last `sample` finished ranked matches of every host of
    // the database (those that took at least 10 s: simulated ones take none); nothing before
    // the first.
    std::optional<int64_t> rankedMatchLength(int64_t sample);
    // The most recent places of a pilot, newest first.
    std::vector<uint32_t> recentPlaces(const std::string& identity, int limit);

    // Seasons. A season is frozen once its end has passed, by whichever host sees it first: its
    // champion is recorded and its board never changes again.
    void freezeSeasons(int64_t current, int64_t firstStart, int64_t length);
    // Frozen seasons, newest first: (season, champion's name).
    std::vector<std::pair<int64_t, std::string>> champions(int limit);

    // Online pages. Frozen data is written once, when its season freezes.
    // The frozen seasons from `from` to `to` with their champions (empty name: none).
    std::vector<std::pair<int64_t, std::string>> frozenSeasons(int64_t from, int64_t to);
    bool seasonFrozen(int64_t season);
    // The frozen board of a season after a rank, best first.
    std::vector<BoardRow> frozenBoard(int64_t season, int64_t afterRank, int64_t limit);
    std::optional<FrozenStats> frozenStats(int64_t season, const std::string& identity,
                                           bool allTime);
    // Everyone with a podium, by titles or by podiums first, then the other count, then identity.
    std::vector<HonorRecord> honors(bool byTitles, int64_t offset, int64_t limit);
    std::optional<HonorRecord> honorsOf(const std::string& identity);
    std::vector<HistoryEntry> history(const std::string& identity, const HistoryQuery& query,
                                      int64_t limit);
    // The participants of a finished match by place; empty for an unknown or unfinished one.
    std::vector<HistoryEntry> matchParticipants(int64_t match);
    // A pilot's totals over every season's live rating, and the number of seasons played.
    std::optional<Rating> careerTotals(const std::string& identity, int64_t& seasons);

    // Moderation. Each change of an account is one transaction that also raises its session
    // epoch (tickets issued before it no longer count) and records the change for every host.
    // The live ban of an account at `now`, if any.
    std::optional<Ban> banOf(int64_t account, int64_t now);
    // Bans (or bans again with new terms); the change.
    AccountChange banAccount(int64_t account, int64_t now, std::optional<int64_t> ends,
                             const std::string& reason);
    // Lifts a live ban; nothing when there was none.
    std::optional<AccountChange> unbanAccount(int64_t account, int64_t now);
    RenameResult renameAccount(int64_t account, const std::string& name, int64_t now,
                               AccountChange& change);
    // Deletes an account down to its anonymous identity: the address, the password hash, the
    // codes, its ban and counted failures go; its matches and ratings stay under the name
    // `anonymousName`, and its own name is free again. Nothing when already deleted or unknown.
    std::optional<AccountChange> deleteKeepingHistory(int64_t account,
                                                      const std::string& anonymousName,
                                                      int64_t now);
    // Accounts by name (deleted ones left out), only those banned now or only the unverified.
    std::vector<AccountListing> listAccounts(bool bannedOnly, bool unverifiedOnly, int64_t now);
    // Changes recorded at or after `since` (wall seconds), oldest first.
    std::vector<AccountChange> changesSince(int64_t since);
    void pruneChanges(int64_t before);
    // Every season's rating of a pilot, oldest season first.
    std::vector<SeasonRating> seasonRatings(const std::string& identity);
    // Recordings of ranked matches: the file, its SHA-256 (64 hex digits) and when it was
    // recorded. Storing a match's recording again keeps the first.
    void storeReplay(int64_t match, int64_t recorded, const std::vector<uint8_t>& file);
    // The recording of a match, or nothing (none, or pruned); digest is set with it.
    std::optional<std::vector<uint8_t>> replay(int64_t match, std::string& digest);
    // Drops the recordings made before `before`; returns how many.
    int64_t pruneReplays(int64_t before);

    // Moving a host: the rows of every table, and a copy of everything into an empty database
    // (one transaction; throws std::runtime_error when the target holds data).
    StorageCounts counts();
    void copyInto(Storage& target);

  private:
    std::unique_ptr<SqlDatabase> db_;
};

}  // namespace vs3::host
