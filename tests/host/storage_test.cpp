/*
 * Tests Storage against each engine it supports, SQLite and PostgreSQL, each time on a fresh
 * database. The tests cover accounts that are unique regardless of case, one-time codes, password
 * epochs, match results feeding ratings and boards, replays, frozen seasons, rate-limited attempts
 * and copying one host's data into an empty database. secondHost() opens another Storage on the
 * same data, so the race tests run threads through two connections at once, the way two hosts
 * would. Callers pass the clock in as a number (now, cutoff, expiry), so every time-dependent rule
 * is tested with fixed values.
 */
#include "host/storage/storage.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "accounts/replay_chunks.hpp"
#include "host/ranked/seasons.hpp"
#include "temp_folder.hpp"
#include "test_database.hpp"

namespace vs3::host {
namespace {

// Every test runs on both engines, each on a fresh database.
class StorageTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        VS3_NEED_BACKEND();
        // Each test gets its own TestStorage for the engine named by the parameter; db() reaches
        // the Storage inside it.
        backing = std::make_unique<TestStorage>(GetParam());
    }
    Storage& db() { return *backing->storage; }
    // A second storage on the same data, as another host would open it.
    std::unique_ptr<Storage> secondHost() {
        // For SQLite, a second host opens the same accounts.db file; for PostgreSQL, it connects
        // with the same connection string.
        if (GetParam() == Backend::Sqlite)
            return std::make_unique<Storage>(backing->folder / "accounts.db");
        PostgresOptions options;
        options.connection = backing->database->connection;
        return std::make_unique<Storage>(options);
    }
    std::unique_ptr<TestStorage> backing;
};
VS3_BOTH_BACKENDS(StorageTest);

// The outcomes given, whatever the ratings were.
RateMatch fixed(std::vector<MatchOutcome> outcomes) {
    // The returned RateMatch ignores the ratings read, so a test fixes each outcome itself.
    return [outcomes](const std::vector<Rating>&) { return outcomes; };
}

TEST_P(StorageTest, NamesAndAddressesAreUniqueRegardlessOfCase) {
    int64_t first = 0, other = 0;
    ASSERT_EQ(db().createAccount("Pilot", "pilot@example.org", "h", 100, first),
              NewAccount::Created);
    struct Case {
        const char* name;
        const char* email;
        NewAccount expected;
    } cases[] = {
        {"PILOT", "new@example.org", NewAccount::NameTaken},
        {"pilot", "new@example.org", NewAccount::NameTaken},
        {"Other", "PILOT@Example.ORG", NewAccount::EmailTaken},
        {"Other", "other@example.org", NewAccount::Created},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db().createAccount(c.name, c.email, "h", 100, other), c.expected) << c.name;
    ASSERT_TRUE(db().accountByName("pIlOt"));
    EXPECT_EQ(db().accountByName("pIlOt")->id, first);
    // Lookups match regardless of case, but the name and address come back as first stored.
    EXPECT_EQ(db().accountByName("pIlOt")->name, "Pilot");
    EXPECT_EQ(db().accountByEmail("Pilot@example.org")->id, first);
    EXPECT_EQ(db().accountById(first)->email, "pilot@example.org");
    EXPECT_FALSE(db().accountById(9999));
}

TEST_P(StorageTest, StaleUnverifiedRegistrationsMakeRoom) {
    int64_t id = 0;
    db().createAccount("Old", "old@example.org", "h", 100, id);
    // The account was made at 100, and a cutoff of 100 keeps it, so only registrations strictly
    // older than the cutoff go. It matches by name here even though the address differs.
    db().dropStaleRegistrations("old", "x@example.org", 100);  // not older than the cutoff
    EXPECT_TRUE(db().accountByName("Old"));
    db().dropStaleRegistrations("old", "x@example.org", 101);
    EXPECT_FALSE(db().accountByName("Old"));
    db().createAccount("Kept", "kept@example.org", "h", 100, id);
    db().completeVerification(id, "h2");
    // A verified account stays even under a later cutoff and with a matching address, and keeps
    // the hash set at verification.
    db().dropStaleRegistrations("kept", "kept@example.org", 1000);
    ASSERT_TRUE(db().accountByName("Kept"));
    EXPECT_TRUE(db().accountByName("Kept")->verified);
    EXPECT_EQ(db().accountByName("Kept")->passwordHash, "h2");
}

TEST_P(StorageTest, CodesExpireDieAfterFiveAttemptsAndServeOnePurpose) {
    int64_t id = 0;
    db().createAccount("Pilot", "pilot@example.org", "h", 0, id);
    ASSERT_TRUE(db().storeCode(id, CodePurpose::Verify, "ABCD", "good", 1000));
    EXPECT_FALSE(db().useCode(CodePurpose::Reset, "ABCD", "good", 10, 5)) << "wrong purpose";
    // A code stored to expire at 1000 fails at 1000 and works at 999, so it holds only while now
    // is before the expiry.
    EXPECT_FALSE(db().useCode(CodePurpose::Verify, "ABCD", "good", 1000, 5)) << "expired";
    ASSERT_TRUE(db().storeCode(id, CodePurpose::Verify, "ABCD", "good", 1000));
    EXPECT_EQ(db().useCode(CodePurpose::Verify, "ABCD", "good", 999, 5), id);
    // A code that has worked once is gone.
    EXPECT_FALSE(db().useCode(CodePurpose::Verify, "ABCD", "good", 999, 5)) << "used up";

    ASSERT_TRUE(db().storeCode(id, CodePurpose::Verify, "EFGH", "good", 1000));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(db().useCode(CodePurpose::Verify, "EFGH", "bad", 1, 5));
    // The last argument, 5, allows five tries in all: four wrong digests and then the right one on
    // the fifth still succeed.
    EXPECT_EQ(db().useCode(CodePurpose::Verify, "EFGH", "good", 1, 5), id) << "fifth attempt";
    ASSERT_TRUE(db().storeCode(id, CodePurpose::Verify, "EFGH", "good", 1000));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(db().useCode(CodePurpose::Verify, "EFGH", "bad", 1, 5));
    // After five wrong tries, even the right digest fails.
    EXPECT_FALSE(db().useCode(CodePurpose::Verify, "EFGH", "good", 1, 5)) << "dead after five";

    // A new code replaces the account's old one of the same purpose.
    ASSERT_TRUE(db().storeCode(id, CodePurpose::Reset, "JKLM", "one", 1000));
    ASSERT_TRUE(db().storeCode(id, CodePurpose::Reset, "NPQR", "two", 1000));
    EXPECT_FALSE(db().useCode(CodePurpose::Reset, "JKLM", "one", 1, 5));
    EXPECT_EQ(db().useCode(CodePurpose::Reset, "NPQR", "two", 1, 5), id);
    // A selector in use by another account's code is refused, so the caller draws another.
    int64_t other = 0;
    db().createAccount("Other", "other@example.org", "h", 0, other);
    ASSERT_TRUE(db().storeCode(id, CodePurpose::Verify, "STUV", "mine", 1000));
    // The selector STUV already belongs to a code of another account, so storeCode returns false.
    EXPECT_FALSE(db().storeCode(other, CodePurpose::Verify, "STUV", "theirs", 1000));
    EXPECT_EQ(db().useCode(CodePurpose::Verify, "STUV", "mine", 1, 5), id);
}

TEST_P(StorageTest, PasswordChangeRaisesTheEpoch) {
    int64_t id = 0;
    db().createAccount("Pilot", "pilot@example.org", "h", 0, id);
    EXPECT_EQ(db().accountById(id)->epoch, 0);
    // changePassword returns the new epoch, which starts at 0 and rises by one with each change.
    EXPECT_EQ(db().changePassword(id, "h2", 100), 1);
    EXPECT_EQ(db().changePassword(id, "h3", 101), 2);
    EXPECT_EQ(db().accountById(id)->passwordHash, "h3");
}

TEST_P(StorageTest, SurvivesReopeningAndKeepsItsSchemaVersion) {
    int64_t id = 0;
    db().createAccount("Pilot", "pilot@example.org", "h", 0, id);
    backing->reopen(GetParam());
    EXPECT_TRUE(db().accountByName("pilot"));
    int64_t next = 0;
    db().createAccount("Next", "next@example.org", "h", 0, next);
    // Ids keep growing after a reopen, so the next account never reuses an earlier id.
    EXPECT_GT(next, id);
}

TEST(Storage, RefusesAFileThatIsNotADatabase) {
    TempFolder folder;
    {
        FILE* f = std::fopen((folder / "accounts.db").c_str(), "wb");
        std::fputs("this is not a database at all, just text that fills the header page", f);
        std::fclose(f);
    }
    // Construction throws std::runtime_error instead of opening or overwriting a file that is not
    // a database.
    EXPECT_THROW(Storage(folder / "accounts.db"), std::runtime_error);
}

TEST(Storage, AServerThatCannotBeReachedIsNamedWithoutThePassword) {
    TempFolder folder;
    PostgresOptions options;
    // The host is a plain folder, so nothing answers there. deadline 1 keeps the wait short.
    options.connection = "host=" + folder.path.string() + " user=vs3 password=hunter2 dbname=vs3";
    options.deadline = 1;
    std::string error;
    try {
        Storage storage(options);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("PostgreSQL database:"), std::string::npos) << error;
    // The error names the database but must not contain the password from the connection string.
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
}

TEST_P(StorageTest, MatchResultsFeedTheBoardAndTheLastMatch) {
    std::vector<MatchPlayer> players = {
        {"human:1", "Ann", false}, {"human:2", "Bob", false}, {"cpu-profile:3", "CPU", true}};
    int64_t match = db().startMatch("ranked", 1, 500, players);
    EXPECT_FALSE(db().lastMatch()) << "not finished yet";
    std::vector<Rating> before = db().ratings(1, players);
    ASSERT_EQ(before.size(), 3u);
    // A pilot with no rating yet reads as mu 25.
    EXPECT_DOUBLE_EQ(before[0].mu, 25.0);
    std::vector<MatchOutcome> outcomes(3);
    double mus[] = {20, 30, 25};
    uint32_t places[] = {3, 1, 2};
    for (size_t i = 0; i < 3; ++i) {
        outcomes[i].place = places[i];
        outcomes[i].kills = i;
        outcomes[i].before = before[i];
        outcomes[i].after = before[i];
        outcomes[i].after.mu = mus[i];
        outcomes[i].after.matches = 1;
    }
    EXPECT_TRUE(db().finishMatch(match, 1, 600, players, fixed(outcomes)));
    // A second write of the same match returns false and changes nothing, so a result retried
    // after a lost reply counts once.
    EXPECT_FALSE(db().finishMatch(match, 1, 700, players, fixed(outcomes)))
        << "a result written again (after a lost reply) counts once";
    EXPECT_FALSE(db().finishMatch(match + 100, 1, 700, players, fixed(outcomes))) << "unknown";
    // The board is ordered by mu: Bob 30, CPU 25, Ann 20. Ann is third, and an identity not on the
    // board has rank 0.
    std::vector<Rating> board = db().board(1, 0, 10);
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(board[0].identity, "human:2");
    EXPECT_EQ(board[2].identity, "human:1");
    EXPECT_EQ(board[2].matches, 1);
    EXPECT_EQ(db().boardRank(1, "human:1"), 3);
    EXPECT_EQ(db().boardRank(1, "human:9"), 0);
    EXPECT_EQ(db().boardSize(1), 3);
    // The second argument is an offset: starting at 2 leaves only the third of three rows.
    EXPECT_EQ(db().board(1, 2, 10).size(), 1u);
    std::optional<StoredMatch> last = db().lastMatch();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->id, match);
    EXPECT_EQ(last->finished, 600);
    EXPECT_EQ(last->players[0].name, "Bob") << "ordered by place";
    EXPECT_EQ(db().recentPlaces("human:1", 5), std::vector<uint32_t>{3});
    EXPECT_DOUBLE_EQ(db().ratings(1, players)[1].mu, 30);
    // Season 2 has no rows for these pilots, so Bob reads the fresh mu of 25 there.
    EXPECT_DOUBLE_EQ(db().ratings(2, players)[1].mu, 25) << "each season starts fresh";
    const std::vector<HistoryEntry> detail = db().matchParticipants(match);
    ASSERT_EQ(detail.size(), 3u);
    // The participants come back ordered by place, so Ann, who was placed third, comes last.
    EXPECT_EQ(detail[2].identity, "human:1");
    EXPECT_EQ(detail[2].muBefore, 25.0) << "the rating read in the same transaction";
    EXPECT_EQ(detail[2].muAfter, 20.0);
}

// Recordings keep every byte (NULs and high bytes too), stay with their first copy, and go
// once older than the host keeps them.
TEST_P(StorageTest, ReplaysKeepEveryByteAndArePrunedByAge) {
    std::vector<uint8_t> file(70000);
    // Fills the file with a spread of byte values. Index 0 gives 0, and index 1 gives 7919 >> 3 =
    // 989, stored as 989 mod 256 = 221, so both NULs and bytes above 127 occur.
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(i * 7919 >> 3);
    db().storeReplay(7, 1000, file);
    db().storeReplay(7, 1001, {1, 2, 3});  // a write tried again keeps the first
    db().storeReplay(8, 5000, {0});
    std::string digest;
    EXPECT_EQ(db().replay(7, digest), file);
    EXPECT_EQ(digest, accounts::replayDigest(file.data(), file.size()));
    EXPECT_FALSE(db().replay(9, digest));
    // The cutoff 5000 removes the replay at 1000 but keeps the one at exactly 5000, so only
    // strictly older replays go. The count returned is 1, then 0 once nothing is left.
    EXPECT_EQ(db().pruneReplays(5000), 1);
    EXPECT_FALSE(db().replay(7, digest));
    EXPECT_EQ(db().replay(8, digest), std::vector<uint8_t>{0});
    EXPECT_EQ(db().pruneReplays(5000), 0);
}

TEST_P(StorageTest, FrozenSeasonsKeepTheirChampion) {
    std::vector<MatchPlayer> players = {{"human:1", "Ann", false}, {"human:2", "Bob", false}};
    int64_t match = db().startMatch("ranked", 1, 0, players);
    std::vector<MatchOutcome> outcomes(2);
    outcomes[0].after = {"human:1", "Ann", false, 30, 5, 1, 1, 1, 0, 0};
    outcomes[1].after = {"human:2", "Bob", false, 20, 5, 1, 0, 1, 0, 0};
    db().finishMatch(match, 1, 10, players, fixed(outcomes));
    // With season 1 as the current season, nothing is frozen yet. With season 3 current, seasons 1
    // and 2 freeze.
    db().freezeSeasons(1, 0, seasonLength);
    EXPECT_TRUE(db().champions(4).empty()) << "season 1 is still running";
    db().freezeSeasons(3, 0, seasonLength);
    auto champions = db().champions(4);
    ASSERT_EQ(champions.size(), 1u) << "season 2 had no matches";
    EXPECT_EQ(champions[0], std::make_pair(int64_t{1}, std::string("Ann")));

    // A result that reaches the database after its season froze (a host whose clock lags, or
    // one that waited out an outage) counts in the next open season.
    match = db().startMatch("ranked", 1, 20, players);
    // The result names season 1, but season 1 is frozen, so it is counted in season 3. Season 1's
    // frozen board and stored rating stay as they were.
    db().finishMatch(match, 1, 30, players, fixed(outcomes));
    EXPECT_EQ(db().frozenBoard(1, 0, 10).at(0).rating.mu, 30) << "season 1 keeps its board";
    EXPECT_EQ(db().rating(1, "human:1")->matches, 1);
    ASSERT_TRUE(db().rating(3, "human:1"));
    EXPECT_EQ(db().lastMatch()->season, 3);
}

TEST_P(StorageTest, FailedAttemptsPassUpToTheLimitWithinTheWindow) {
    auto take = [&](const std::string& key, int64_t now) {
        // Each key may take 3 attempts in any 60-second window. A successful take returns the ids
        // of the attempts it recorded.
        return db().takeAttempts({{"login", key, 3}}, now, 60);
    };
    std::vector<int64_t> taken;
    for (int i = 0; i < 3; ++i) {
        auto ids = take("ace", 100 + i);
        ASSERT_TRUE(ids) << i;
        taken.push_back(ids->at(0));
    }
    EXPECT_FALSE(take("ace", 103)) << "the fourth within a minute";
    EXPECT_TRUE(take("bob", 103)) << "keys are counted apart";
    // Forgetting the attempt made at 102 leaves 100 and 101 counted, so one more fits at 104.
    db().forgetAttempts({taken[2]});
    auto again = take("ace", 104);
    ASSERT_TRUE(again) << "a forgotten (successful) attempt frees its place";
    // The window at 159 still reaches back to 100 (159 − 60 = 99). At 160 the attempt at 100 sits
    // exactly 60 s back and no longer counts.
    EXPECT_FALSE(take("ace", 159)) << "the first still counts at 159";
    EXPECT_TRUE(take("ace", 160)) << "and no longer at 160";

    // Two limits at once: one full limit refuses both, and takes neither.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(take("full", 161));
    // The limits are checked together. A take refused by "full" records nothing under "new"
    // either, so "new" can still take three attempts.
    EXPECT_FALSE(db().takeAttempts({{"login", "new", 3}, {"login", "full", 3}}, 161, 60));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(take("new", 162)) << "the refused pair left nothing under 'new'";
    db().clearAttempts("login", "new");
    EXPECT_TRUE(take("new", 163));
    db().pruneAttempts(1000);
    EXPECT_TRUE(take("ace", 164)) << "pruned";
}

// A refused attempt learns when the next one passes: once the limit-th newest attempt counted
// has left the window, under the tightest of its limits.
TEST_P(StorageTest, APauseLastsUntilEnoughCountedAttemptsLeaveTheWindow) {
    // Attempts under "ace" at 100, 110 and 130 and one under the address at 140 set up every case
    // below.
    for (int64_t at : {100, 110, 130})
        ASSERT_TRUE(db().takeAttempts({{"login", "ace", 10}}, at, 60));
    ASSERT_TRUE(db().takeAttempts({{"address", "192.0.2.1", 10}}, 140, 60));
    const struct {
        std::vector<AttemptLimit> limits;
        int64_t now;
        int64_t pause;
    } cases[] = {
        {{{"login", "ace", 3}}, 131, 29},  // until 100 leaves
        {{{"login", "ace", 2}}, 131, 39},
        {{{"login", "ace", 1}}, 131, 59},
        {{{"login", "ace", 4}}, 131, 0},  // room for one more
        {{{"login", "ace", 3}}, 165, 0},  // 100 has left
        {{{"login", "ace", 3}, {"address", "192.0.2.1", 1}}, 131, 69},
        {{{"login", "nobody", 1}}, 131, 0},
        {{{"login", "ace", 0}}, 131, 60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db().attemptsPausedFor(c.limits, c.now, 60), c.pause)
            << c.limits.back().key << " " << c.limits.back().limit << " at " << c.now;
    // 159 falls inside the 29-second pause counted from 131, and 160 ends it.
    EXPECT_FALSE(db().takeAttempts({{"login", "ace", 3}}, 159, 60)) << "paused one second more";
    EXPECT_TRUE(db().takeAttempts({{"login", "ace", 3}}, 160, 60)) << "the pause is over";
}

// Hosts on one database race: every storage below is another host's connection.
TEST_P(StorageTest, RegistrationsRacingForOneNameMakeOneAccount) {
    std::unique_ptr<Storage> other = secondHost();
    std::atomic<int> created{0}, refused{0};
    std::vector<std::thread> threads;
    // Six threads alternate between the two connections. All want the name Racer with different
    // addresses, so one account is created and five are refused as NameTaken.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            Storage& host = t % 2 ? *other : db();
            int64_t id = 0;
            const NewAccount result = host.createAccount(
                "Racer", "racer" + std::to_string(t) + "@example.org", "h", 0, id);
            (result == NewAccount::Created ? created : refused)++;
            EXPECT_NE(result, NewAccount::EmailTaken);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(refused, 5);
}

TEST_P(StorageTest, MatchesFinishingSideBySideOnTwoHostsAllCount) {
    std::unique_ptr<Storage> other = secondHost();
    const std::vector<MatchPlayer> players = {{"human:1", "Ann", false},
                                              {"human:2", "Bob", false},
                                              {"cpu-profile:1", "CPU", true},
                                              {"human:3", "Cid", false}};
    // Each match adds one to every pilot's mu and match count: any update lost shows.
    const RateMatch addOne = [](const std::vector<Rating>& before) {
        std::vector<MatchOutcome> outcomes(before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            outcomes[i].place = static_cast<uint32_t>(i + 1);
            outcomes[i].after = before[i];
            outcomes[i].after.mu += 1;
            outcomes[i].after.matches += 1;
        }
        return outcomes;
    };
    // 4 threads × 10 matches each give 40 matches. A pilot who took part in all of them ends with
    // 40 matches and a mu of 25 + 40 = 65.
    constexpr int threads = 4, matchesEach = 10;
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            Storage& host = t % 2 ? *other : db();
            for (int m = 0; m < matchesEach; ++m) {
                const int64_t id = host.startMatch("ranked", 1, 100, players);
                EXPECT_TRUE(host.finishMatch(id, 1, 200 + m, players, addOne));
            }
        });
    for (std::thread& t : running)
        t.join();
    for (const MatchPlayer& p : players) {
        const std::optional<Rating> r = db().rating(1, p.identity);
        ASSERT_TRUE(r) << p.identity;
        EXPECT_EQ(r->matches, threads * matchesEach) << p.identity;
        EXPECT_DOUBLE_EQ(r->mu, 25.0 + threads * matchesEach) << p.identity;
    }
    // Every match read the rating the one before it wrote: one chain, no two from one start.
    std::set<double> befores;
    // This reads match ids 1 to 40, which holds because the database starts empty. Forty distinct
    // mu values before Ann's matches mean no two matches started from the same rating.
    for (int64_t match = 1; match <= threads * matchesEach; ++match)
        for (const HistoryEntry& e : db().matchParticipants(match))
            if (e.identity == "human:1") {
                EXPECT_TRUE(befores.insert(*e.muBefore).second) << *e.muBefore;
            }
    EXPECT_EQ(befores.size(), size_t{threads * matchesEach});
}

TEST_P(StorageTest, ASeasonFreezesOnceWhenHostsRaceToIt) {
    for (int season = 1; season <= 3; ++season)
        for (int i = 1; i <= 5; ++i) {
            const std::vector<MatchPlayer> players = {
                {"human:" + std::to_string(i), "P" + std::to_string(i), false},
                {"cpu-profile:1", "CPU", true}};
            const int64_t id = db().startMatch("ranked", season, 0, players);
            std::vector<MatchOutcome> outcomes(2);
            outcomes[0] = {
                1,
                2,
                0,
                {},
                {players[0].identity, players[0].name, false, 20.0 + i, 3, 1, 1, 1, 2, 0}};
            outcomes[1] = {2, 0, 2, {}, {"cpu-profile:1", "CPU", true, 10, 3, i, 0, 1, 0, 2}};
            // With the season start at 0, season s ends at s × seasonLength, so a finish 100 s
            // before that, plus i, stays inside the season.
            db().finishMatch(id, season, season * seasonLength - 100 + i, players, fixed(outcomes));
        }
    std::unique_ptr<Storage> other = secondHost();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Storage& host = t % 2 ? *other : db();
            // Seasons 1 to 3 are over.
            EXPECT_NO_THROW(host.freezeSeasons(4, 0, seasonLength));
        });
    for (std::thread& t : threads)
        t.join();
    const auto seasons = db().frozenSeasons(1, 10);
    ASSERT_EQ(seasons.size(), 3u);
    for (int season = 1; season <= 3; ++season) {
        EXPECT_EQ(seasons[season - 1], std::make_pair(int64_t{season}, std::string("P5")));
        const std::vector<BoardRow> board = db().frozenBoard(season, 0, 100);
        // Six rows: the five pilots plus the one shared CPU identity.
        ASSERT_EQ(board.size(), 6u);
        for (size_t i = 0; i < board.size(); ++i)
            EXPECT_EQ(board[i].rank, static_cast<int64_t>(i + 1));
        const auto allTime = db().frozenStats(season, "human:1", true);
        ASSERT_TRUE(allTime);
        EXPECT_EQ(allTime->matches, season) << "each season counted once";
    }
    EXPECT_EQ(db().honorsOf("human:5")->titles, 3);
}

TEST_P(StorageTest, AHostsDataCopiesIntoAnEmptyDatabaseWithEveryRowAndId) {
    // The source is always an SQLite host; the target is this test's engine.
    TestStorage source(Backend::Sqlite);
    Storage& from = *source.storage;
    int64_t ace = 0, bob = 0;
    // Bob is deleted, so the copied ids have a gap, and Ace's id must survive the copy unchanged.
    from.createAccount("Bob", "bob@example.org", "h", 5, bob);
    from.deleteAccount(bob);
    from.createAccount("Ace", "ace@example.org", "h1", 5, ace);
    from.completeVerification(ace, "h2");
    from.storeCode(ace, CodePurpose::Reset, "ABCD", "digest", 1000);
    from.takeAttempts({{"login", "ace", 5}}, 10, 60);
    const std::vector<MatchPlayer> players = {{"human:" + std::to_string(ace), "Ace", false},
                                              {"cpu-profile:2", "CPU, \"two\"", true}};
    for (int i = 0; i < 3; ++i) {
        const int64_t id = from.startMatch("ranked", 1, 100 * i, players);
        std::vector<MatchOutcome> outcomes(2);
        outcomes[0] = {1,
                       3,
                       0,
                       {},
                       {players[0].identity, "Ace", false, 27.123456789012345, 7.5, i + 1, i + 1,
                        i + 1, 3, 0}};
        outcomes[1] = {
            2, 0, 3, {}, {"cpu-profile:2", "CPU", true, 22.5, 7.9, i + 1, 0, i + 1, 0, 3}};
        from.finishMatch(id, 1, 100 * i + 50, players, fixed(outcomes));
        from.storeReplay(id, 100 * i + 50, {0, 1, 2, static_cast<uint8_t>(i), 0xFF});
    }
    // A match still running in season 2 is copied as well. freezeSeasons(2, …) freezes only season
    // 1.
    from.startMatch("ranked", 2, seasonLength + 5, players);  // still running
    from.freezeSeasons(2, 0, seasonLength);

    const StorageCounts counts = from.counts();
    from.copyInto(db());
    // Both databases must report the same counts for every kind of row.
    EXPECT_EQ(db().counts(), counts);
    const std::optional<Account> copied = db().accountByName("ace");
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->id, ace);
    EXPECT_EQ(copied->passwordHash, "h2");
    EXPECT_TRUE(copied->verified);
    EXPECT_EQ(db().useCode(CodePurpose::Reset, "ABCD", "digest", 20, 5), ace);
    EXPECT_FALSE(db().takeAttempts({{"login", "ace", 1}}, 11, 60)) << "attempts came along";
    // A mu with many significant digits must come back exactly equal, not rounded.
    EXPECT_EQ(db().rating(1, players[0].identity)->mu, 27.123456789012345) << "every bit";
    const std::vector<BoardRow> board = db().frozenBoard(1, 0, 10);
    ASSERT_EQ(board.size(), 2u);
    // The CPU name, with a comma and quotes, must come through the copy unchanged.
    EXPECT_EQ(board[1].rating.name, "CPU, \"two\"");
    EXPECT_EQ(db().frozenStats(1, players[0].identity, true)->wins, 3);
    HistoryQuery query;
    query.snapshot = 1000;
    const std::vector<HistoryEntry> history = db().history(players[0].identity, query, 10);
    ASSERT_EQ(history.size(), 3u);
    // History comes newest first: the matches finished at 50, 150 and 250, so the first entry is
    // the one at 250.
    EXPECT_EQ(history[0].finished, 250);
    EXPECT_EQ(db().matchParticipants(history[0].match)[1].identity, "cpu-profile:2");
    std::string digest;
    EXPECT_EQ(db().replay(history[0].match, digest), (std::vector<uint8_t>{0, 1, 2, 2, 0xFF}));
    // New rows continue after the copied ids.
    int64_t next = 0;
    db().createAccount("New", "new@example.org", "h", 6, next);
    EXPECT_GT(next, ace);
    // The source held four matches, three finished and one running, so a new match id must be
    // above 4.
    EXPECT_GT(db().startMatch("ranked", 2, 0, players), 4);
    // copyInto throws if the target already holds data, and here it holds the first copy.
    EXPECT_THROW(from.copyInto(db()), std::runtime_error) << "the target holds data now";
}

}  // namespace
}  // namespace vs3::host
