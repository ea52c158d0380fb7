#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The records that Storage reads and writes: accounts, bans, matches, ratings, seasons.
namespace vs3::host {

struct Account {
    int64_t id = 0;
    std::string name;
    std::string email;
    std::string passwordHash;
    bool verified = false;
    int64_t epoch = 0;
    int64_t created = 0;
    // Deleted down to its anonymous identity: no name of its own, address, password or codes;
    // its id stays taken so that match history and ratings keep pointing at the same pilot.
    bool deleted = false;
};

// A suspension of an account; it ends at `ends` (UTC seconds) or, without, when lifted.
struct Ban {
    int64_t began = 0;
    std::optional<int64_t> ends;
    std::string reason;
};

// An account as `vs3-server accounts` lists it, with its live ban.
struct AccountListing {
    Account account;
    std::optional<Ban> ban;
};

// A change an admin or the player made to an account, which every host of the database applies
// to the tickets it holds ("ban", "unban", "rename", "delete").
struct AccountChange {
    int64_t id = 0;
    int64_t account = 0;
    std::string kind;
    int64_t happened = 0;
    int64_t epoch = 0;  // the account's session epoch now
    std::string name;   // its name now
};

enum class RenameResult { Renamed, NameTaken, Unknown };

enum class CodePurpose : int { Verify = 1, Reset = 2 };

enum class NewAccount { Created, NameTaken, EmailTaken };

// One pilot of a match, as the ratings and pages see it.
struct MatchPlayer {
    std::string identity;  // "human:N" or "cpu-profile:N"
    std::string name;
    bool cpu = false;
};

// Whether every pilot of a match is a different identity. A match that names one twice would
// rate that pilot twice and list the match twice in its history, so it is never stored.
inline bool distinctPilots(const std::vector<MatchPlayer>& players) {
    std::set<std::string_view> seen;
    for (const MatchPlayer& player : players)
        if (!seen.insert(player.identity).second) return false;
    return true;
}

// A pilot's standing in one season.
struct Rating {
    std::string identity;
    std::string name;
    bool cpu = false;
    double mu = 25.0;
    double sigma = 25.0 / 3.0;
    int64_t matches = 0;
    int64_t wins = 0;
    int64_t podiums = 0;
    int64_t kills = 0;
    int64_t deaths = 0;
};

// A pilot's standing in one season, for the player's own data.
struct SeasonRating {
    int64_t season = 0;
    Rating rating;
};

// A participant's result as stored with its match.
struct MatchOutcome {
    uint32_t place = 0;
    uint64_t kills = 0;
    uint64_t deaths = 0;
    Rating before;
    Rating after;
};

struct StoredMatch {
    int64_t id = 0;
    int64_t season = 0;
    int64_t finished = 0;
    std::vector<MatchPlayer> players;
    std::vector<uint32_t> places;
};

// A row of a season's board frozen at its end; ranks never change afterwards.
struct BoardRow {
    int64_t rank = 0;
    Rating rating;
};

// A pilot's figures over one frozen season, or over every season up to its end (all time).
// Streaks count wins in a row; leadingStreak is the run of wins a period opens with.
struct FrozenStats {
    int64_t matches = 0;
    int64_t wins = 0;
    int64_t currentStreak = 0;
    int64_t bestStreak = 0;
    int64_t leadingStreak = 0;
    int64_t placeSum = 0;
    int64_t kills = 0;
    int64_t deaths = 0;
};

// Titles (first places) and podiums (top three) on frozen boards.
struct HonorRecord {
    std::string identity;
    std::string name;
    bool cpu = false;
    int64_t titles = 0;
    int64_t podiums = 0;
    int64_t lastSeason = 0;  // the last frozen season with a podium
};

// One finished match as a pilot's history or a match detail shows it.
struct HistoryEntry {
    int64_t match = 0;
    int64_t finished = 0;
    int64_t season = 0;
    std::string identity;
    uint32_t place = 0;
    std::optional<double> muBefore, sigmaBefore, muAfter, sigmaAfter;
};

// Which of a pilot's finished matches a history page lists, newest first: those finished at or
// before the snapshot, strictly before the cursor (0, 0 = from the newest), in one season
// (0 = any) and not before `since`.
struct HistoryQuery {
    int64_t snapshot = 0;
    int64_t cursorTime = 0;
    int64_t cursorMatch = 0;
    int64_t season = 0;
    int64_t since = 0;
};

// Works out every pilot's result and new rating from the ratings they hold now (one entry per
// pilot, in seat order).
using RateMatch = std::function<std::vector<MatchOutcome>(const std::vector<Rating>& before)>;

// One limit on failed attempts: at most `limit` of `kind` by `key` within the window.
struct AttemptLimit {
    std::string kind;
    std::string key;
    int64_t limit = 0;
};

// Rows per table, to check a copy.
struct StorageCounts {
    std::vector<std::pair<std::string, int64_t>> tables;
    bool operator==(const StorageCounts&) const = default;
};

// The database cannot be reached (or did not answer in time). Nothing was stored; the same
// call may succeed once it is back.
class StorageUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace vs3::host
