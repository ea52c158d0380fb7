#include "host/storage.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/seasons.hpp"
#include "temp_folder.hpp"

namespace vs3::host {
namespace {

TEST(Storage, NamesAndAddressesAreUniqueRegardlessOfCase) {
    Storage db(":memory:");
    int64_t first = 0, other = 0;
    ASSERT_EQ(db.createAccount("Pilot", "pilot@example.org", "h", 100, first), NewAccount::Created);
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
        EXPECT_EQ(db.createAccount(c.name, c.email, "h", 100, other), c.expected) << c.name;
    ASSERT_TRUE(db.accountByName("pIlOt"));
    EXPECT_EQ(db.accountByName("pIlOt")->id, first);
    EXPECT_EQ(db.accountByName("pIlOt")->name, "Pilot");
    EXPECT_EQ(db.accountByEmail("Pilot@example.org")->id, first);
    EXPECT_EQ(db.accountById(first)->email, "pilot@example.org");
    EXPECT_FALSE(db.accountById(9999));
}

TEST(Storage, StaleUnverifiedRegistrationsMakeRoom) {
    Storage db(":memory:");
    int64_t id = 0;
    db.createAccount("Old", "old@example.org", "h", 100, id);
    db.dropStaleRegistrations("old", "x@example.org", 100);  // not older than the cutoff
    EXPECT_TRUE(db.accountByName("Old"));
    db.dropStaleRegistrations("old", "x@example.org", 101);
    EXPECT_FALSE(db.accountByName("Old"));
    db.createAccount("Kept", "kept@example.org", "h", 100, id);
    db.completeVerification(id, "h2");
    db.dropStaleRegistrations("kept", "kept@example.org", 1000);
    ASSERT_TRUE(db.accountByName("Kept"));
    EXPECT_TRUE(db.accountByName("Kept")->verified);
    EXPECT_EQ(db.accountByName("Kept")->passwordHash, "h2");
}

TEST(Storage, CodesExpireDieAfterFiveAttemptsAndServeOnePurpose) {
    Storage db(":memory:");
    int64_t id = 0;
    db.createAccount("Pilot", "pilot@example.org", "h", 0, id);
    ASSERT_TRUE(db.storeCode(id, CodePurpose::Verify, "ABCD", "good", 1000));
    EXPECT_FALSE(db.useCode(CodePurpose::Reset, "ABCD", "good", 10, 5)) << "wrong purpose";
    EXPECT_FALSE(db.useCode(CodePurpose::Verify, "ABCD", "good", 1000, 5)) << "expired";
    ASSERT_TRUE(db.storeCode(id, CodePurpose::Verify, "ABCD", "good", 1000));
    EXPECT_EQ(db.useCode(CodePurpose::Verify, "ABCD", "good", 999, 5), id);
    EXPECT_FALSE(db.useCode(CodePurpose::Verify, "ABCD", "good", 999, 5)) << "used up";

    ASSERT_TRUE(db.storeCode(id, CodePurpose::Verify, "EFGH", "good", 1000));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(db.useCode(CodePurpose::Verify, "EFGH", "bad", 1, 5));
    EXPECT_EQ(db.useCode(CodePurpose::Verify, "EFGH", "good", 1, 5), id) << "fifth attempt";
    ASSERT_TRUE(db.storeCode(id, CodePurpose::Verify, "EFGH", "good", 1000));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(db.useCode(CodePurpose::Verify, "EFGH", "bad", 1, 5));
    EXPECT_FALSE(db.useCode(CodePurpose::Verify, "EFGH", "good", 1, 5)) << "dead after five";

    // A new code replaces the account's old one of the same purpose.
    ASSERT_TRUE(db.storeCode(id, CodePurpose::Reset, "JKLM", "one", 1000));
    ASSERT_TRUE(db.storeCode(id, CodePurpose::Reset, "NPQR", "two", 1000));
    EXPECT_FALSE(db.useCode(CodePurpose::Reset, "JKLM", "one", 1, 5));
    EXPECT_EQ(db.useCode(CodePurpose::Reset, "NPQR", "two", 1, 5), id);
}

TEST(Storage, PasswordChangeRaisesTheEpoch) {
    Storage db(":memory:");
    int64_t id = 0;
    db.createAccount("Pilot", "pilot@example.org", "h", 0, id);
    EXPECT_EQ(db.accountById(id)->epoch, 0);
    EXPECT_EQ(db.changePassword(id, "h2"), 1);
    EXPECT_EQ(db.changePassword(id, "h3"), 2);
    EXPECT_EQ(db.accountById(id)->passwordHash, "h3");
}

TEST(Storage, SurvivesReopeningAndKeepsItsSchemaVersion) {
    TempFolder folder;
    int64_t id = 0;
    {
        Storage db(folder / "accounts.db");
        db.createAccount("Pilot", "pilot@example.org", "h", 0, id);
    }
    Storage db(folder / "accounts.db");
    EXPECT_TRUE(db.accountByName("pilot"));
}

TEST(Storage, RefusesAFileThatIsNotADatabase) {
    TempFolder folder;
    {
        FILE* f = std::fopen((folder / "accounts.db").c_str(), "wb");
        std::fputs("this is not a database at all, just text that fills the header page", f);
        std::fclose(f);
    }
    EXPECT_THROW(Storage(folder / "accounts.db"), std::runtime_error);
}

TEST(Storage, MatchResultsFeedTheBoardAndTheLastMatch) {
    Storage db(":memory:");
    std::vector<MatchPlayer> players = {
        {"human:1", "Ann", false}, {"human:2", "Bob", false}, {"cpu-profile:3", "CPU", true}};
    int64_t match = db.startMatch("ranked", 1, 500, players);
    EXPECT_FALSE(db.lastMatch()) << "not finished yet";
    std::vector<Rating> before = db.ratings(1, players);
    ASSERT_EQ(before.size(), 3u);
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
    db.finishMatch(match, 1, 600, outcomes);
    std::vector<Rating> board = db.board(1, 0, 10);
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(board[0].identity, "human:2");
    EXPECT_EQ(board[2].identity, "human:1");
    EXPECT_EQ(db.boardRank(1, "human:1"), 3);
    EXPECT_EQ(db.boardRank(1, "human:9"), 0);
    EXPECT_EQ(db.boardSize(1), 3);
    EXPECT_EQ(db.board(1, 2, 10).size(), 1u);
    std::optional<StoredMatch> last = db.lastMatch();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->id, match);
    EXPECT_EQ(last->players[0].name, "Bob") << "ordered by place";
    EXPECT_EQ(db.recentPlaces("human:1", 5), std::vector<uint32_t>{3});
    EXPECT_DOUBLE_EQ(db.ratings(1, players)[1].mu, 30);
    EXPECT_DOUBLE_EQ(db.ratings(2, players)[1].mu, 25) << "each season starts fresh";
}

TEST(Storage, FrozenSeasonsKeepTheirChampion) {
    Storage db(":memory:");
    std::vector<MatchPlayer> players = {{"human:1", "Ann", false}, {"human:2", "Bob", false}};
    int64_t match = db.startMatch("ranked", 1, 0, players);
    std::vector<MatchOutcome> outcomes(2);
    outcomes[0].after = {"human:1", "Ann", false, 30, 5, 1, 1, 1, 0, 0};
    outcomes[1].after = {"human:2", "Bob", false, 20, 5, 1, 0, 1, 0, 0};
    db.finishMatch(match, 1, 10, outcomes);
    db.freezeSeasons(1, 0, seasonLength);
    EXPECT_TRUE(db.champions(4).empty()) << "season 1 is still running";
    db.freezeSeasons(3, 0, seasonLength);
    auto champions = db.champions(4);
    ASSERT_EQ(champions.size(), 1u) << "season 2 had no matches";
    EXPECT_EQ(champions[0], std::make_pair(int64_t{1}, std::string("Ann")));
}

}  // namespace
}  // namespace vs3::host
