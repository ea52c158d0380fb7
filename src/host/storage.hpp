#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vs3::host {

// Everything the host keeps: accounts, e-mail codes, matches, ratings and seasons. This class is
// the only door to the database, so another backend can stand behind the same calls.
struct Account {
    int64_t id = 0;
    std::string name;
    std::string email;
    std::string passwordHash;
    bool verified = false;
    int64_t epoch = 0;
    int64_t created = 0;
};

enum class CodePurpose : int { Verify = 1, Reset = 2 };

enum class NewAccount { Created, NameTaken, EmailTaken };

// One pilot of a match, as the ratings and pages see it.
struct MatchPlayer {
    std::string identity;  // "human:N" or "cpu-profile:N"
    std::string name;
    bool cpu = false;
};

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

class Storage {
  public:
    // Opens or creates the database (":memory:" for a private one) and migrates its schema
    // forward. Throws std::runtime_error naming the file and the reason.
    explicit Storage(const std::string& path);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    static int schemaVersion();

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
    // Stores a new password and raises the session epoch; returns the new epoch.
    int64_t changePassword(int64_t id, const std::string& passwordHash);

    // E-mail codes: one live code per account and purpose. False when the selector is in use.
    bool storeCode(int64_t account, CodePurpose purpose, const std::string& selector,
                   const std::string& digest, int64_t expires);
    // The account of a matching, live code, which is used up. A wrong secret counts an
    // attempt; the code dies at maxAttempts or at expiry.
    std::optional<int64_t> useCode(CodePurpose purpose, const std::string& selector,
                                   const std::string& digest, int64_t now, int maxAttempts);

    // Matches and ratings.
    int64_t startMatch(const std::string& room, int64_t season, int64_t now,
                       const std::vector<MatchPlayer>& players);
    // The current ratings of these pilots in a season (fresh ratings for the unknown).
    std::vector<Rating> ratings(int64_t season, const std::vector<MatchPlayer>& players);
    // Stores the results and the new ratings together, in one transaction.
    void finishMatch(int64_t match, int64_t season, int64_t now,
                     const std::vector<MatchOutcome>& outcomes);
    // A season's board, best first (mu - 3 sigma), humans and CPU pilots alike.
    std::vector<Rating> board(int64_t season, int64_t offset, int64_t limit);
    int64_t boardSize(int64_t season);
    // 1-based place of a pilot on a season's board; 0 when unrated.
    int64_t boardRank(int64_t season, const std::string& identity);
    std::optional<Rating> rating(int64_t season, const std::string& identity);
    // The last finished match (with places), if any.
    std::optional<StoredMatch> lastMatch();
    // The most recent places of a pilot, newest first.
    std::vector<uint32_t> recentPlaces(const std::string& identity, int limit);

    // Seasons. A season is frozen once its end has passed: its champion is recorded and its
    // board never changes again.
    void freezeSeasons(int64_t current, int64_t firstStart, int64_t length);
    // Frozen seasons, newest first: (season, champion's name).
    std::vector<std::pair<int64_t, std::string>> champions(int limit);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::mutex mutex_;
};

}  // namespace vs3::host
