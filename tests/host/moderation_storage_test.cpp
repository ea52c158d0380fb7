// Bans, renames and deletions in storage, on both engines: what each changes, and that other
// pilots' matches and ratings stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/storage/storage.hpp"
#include "test_database.hpp"

namespace vs3::host {
namespace {

class ModerationStorageTest : public testing::TestWithParam<Backend> {
  protected:
    // VS3_NEED_BACKEND runs before the storage is built, so a backend that is not present is never
    // opened. Each test gets a fresh TestStorage.
    void SetUp() override {
        VS3_NEED_BACKEND();
        backing = std::make_unique<TestStorage>(GetParam());
    }
    Storage& db() { return *backing->storage; }

    int64_t account(const std::string& name) {
        int64_t id = 0;
        EXPECT_EQ(db().createAccount(name, name + "@example.org", "hash-" + name, 100, id),
                  NewAccount::Created);
        db().completeVerification(id, "hash-" + name);
        return id;
    }

    // A finished match of these accounts, first place first, with ratings that move.
    void play(int64_t season, const std::vector<std::pair<int64_t, std::string>>& pilots,
              int64_t now) {
        std::vector<MatchPlayer> players;
        for (const auto& [id, name] : pilots)
            players.push_back({"human:" + std::to_string(id), name, false});
        // The match starts 100 seconds before it ends.
        const int64_t match = db().startMatch("ranked", season, now - 100, players);
        // The callback gets the ratings as they stood before the match, in the pilots' order. The
        // first pilot gets place 1, a win and 2 more mu; each later pilot loses 2 mu. Every
        // pilot's match count goes up by one.
        ASSERT_TRUE(db().finishMatch(match, season, now, players, [](const auto& before) {
            std::vector<MatchOutcome> out;
            for (size_t i = 0; i < before.size(); ++i) {
                MatchOutcome o;
                o.place = static_cast<uint32_t>(i + 1);
                o.before = before[i];
                o.after = before[i];
                o.after.mu += i == 0 ? 2 : -2;
                o.after.matches += 1;
                o.after.wins += i == 0 ? 1 : 0;
                out.push_back(o);
            }
            return out;
        }));
    }

    std::unique_ptr<TestStorage> backing;
};
VS3_BOTH_BACKENDS(ModerationStorageTest);

TEST_P(ModerationStorageTest, BansHoldUntilTheyEndOrAreLifted) {
    const int64_t ace = account("Ace");
    // The epoch is read before the ban, to check that the ban raises it.
    const int64_t epoch = db().accountById(ace)->epoch;
    EXPECT_FALSE(db().banOf(ace, 1000));

    // A seven-day ban, from 1000 until 1000 + 604800.
    const AccountChange banned = db().banAccount(ace, 1000, 1000 + 7 * 86'400, "cheating");
    EXPECT_EQ(banned.kind, "ban");
    // The ban raises the account's epoch by exactly one.
    EXPECT_EQ(banned.epoch, epoch + 1) << "tickets of before the ban no longer count";
    ASSERT_TRUE(db().banOf(ace, 1001));
    EXPECT_EQ(db().banOf(ace, 1001)->reason, "cheating");
    // The end is exclusive: at exactly its end time the ban no longer holds, and there is nothing
    // left to unban.
    EXPECT_FALSE(db().banOf(ace, 1000 + 7 * 86'400)) << "over at its end";
    EXPECT_FALSE(db().unbanAccount(ace, 1000 + 7 * 86'400)) << "nothing left to lift";

    // With std::nullopt as its end, the ban never runs out.
    db().banAccount(ace, 2000, std::nullopt, "abuse");
    ASSERT_TRUE(db().banOf(ace, 1'000'000'000)) << "without an end it lasts";
    // With the first flag set, the list holds the banned Ace at 2001; after the lift it is empty.
    EXPECT_EQ(db().listAccounts(true, false, 2001).size(), 1u);
    const std::optional<AccountChange> lifted = db().unbanAccount(ace, 2001);
    ASSERT_TRUE(lifted);
    EXPECT_EQ(lifted->kind, "unban");
    EXPECT_FALSE(db().banOf(ace, 2002));
    EXPECT_FALSE(db().unbanAccount(ace, 2002));
    EXPECT_TRUE(db().listAccounts(true, false, 2002).empty());

    // The change log holds one entry per ban and per unban, in order. The first ban running out
    // adds no entry of its own.
    std::vector<std::string> kinds;
    for (const AccountChange& change : db().changesSince(0))
        kinds.push_back(change.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"ban", "ban", "unban"}));
    // The last change was at 2001, so nothing is newer than 2002. Pruning at 2001 drops the bans
    // at 1000 and 2000 and keeps the unban at 2001.
    EXPECT_TRUE(db().changesSince(2002).empty());
    db().pruneChanges(2001);
    EXPECT_EQ(db().changesSince(0).size(), 1u);
}

TEST_P(ModerationStorageTest, ARenameFollowsThePilotEverywhereAndKeepsNamesUnique) {
    const int64_t ace = account("Ace");
    const int64_t bob = account("Bob");
    play(1, {{ace, "Ace"}, {bob, "Bob"}}, 5000);
    db().freezeSeasons(2, 0, 4000);  // season 1 frozen, with Ace its champion

    AccountChange change;
    // Names are compared without regard to case: "BOB" collides with Bob, and "nova" below finds
    // Nova.
    EXPECT_EQ(db().renameAccount(ace, "BOB", 6000, change), RenameResult::NameTaken);
    // 9999 matches no account, so the rename reports Unknown.
    EXPECT_EQ(db().renameAccount(9999, "Nova", 6000, change), RenameResult::Unknown);
    ASSERT_EQ(db().renameAccount(ace, "Nova", 6000, change), RenameResult::Renamed);
    EXPECT_EQ(change.name, "Nova");
    EXPECT_FALSE(db().accountByName("Ace")) << "the old name is free";
    EXPECT_EQ(db().accountByName("nova")->id, ace);
    // The new name reaches the season rating, the frozen season-1 board, the champions list and
    // the recorded match.
    EXPECT_EQ(db().rating(1, "human:" + std::to_string(ace))->name, "Nova");
    EXPECT_EQ(db().frozenBoard(1, 0, 10).front().rating.name, "Nova");
    EXPECT_EQ(db().champions(1).front().second, "Nova");
    EXPECT_EQ(db().lastMatch()->players.front().name, "Nova");
    ASSERT_EQ(db().renameAccount(ace, "nova", 6001, change), RenameResult::Renamed)
        << "a new spelling of one's own name";

    // A match under way when the pilot was renamed counts under the new name.
    const std::vector<MatchPlayer> players = {{"human:" + std::to_string(bob), "Bob", false}};
    // The match starts in season 2 at 6100 under the name Bob, and the rename comes at 6150.
    // finishMatch is still given the players list with the old name, yet the stored rating must
    // carry Robert.
    const int64_t match = db().startMatch("ranked", 2, 6100, players);
    ASSERT_EQ(db().renameAccount(bob, "Robert", 6150, change), RenameResult::Renamed);
    ASSERT_TRUE(db().finishMatch(match, 2, 6200, players, [](const auto& before) {
        MatchOutcome o;
        o.place = 1;
        o.before = o.after = before[0];
        return std::vector<MatchOutcome>{o};
    }));
    EXPECT_EQ(db().rating(2, "human:" + std::to_string(bob))->name, "Robert");
}

TEST_P(ModerationStorageTest, DeletionLeavesAnAnonymousPilotAndFreesTheNameForGood) {
    const int64_t bob = account("Bob");
    const int64_t ace = account("Ace");  // the newest id: SQLite would hand it out again
    const std::string aceIdentity = "human:" + std::to_string(ace);
    const std::string bobIdentity = "human:" + std::to_string(bob);
    play(1, {{ace, "Ace"}, {bob, "Bob"}}, 5000);
    // A reset code is stored, and a ban placed, before deletion, so the checks below can show that
    // both are removed.
    ASSERT_TRUE(db().storeCode(ace, CodePurpose::Reset, "SELX", "digest", 99'999));
    db().banAccount(ace, 5100, std::nullopt, "abuse");
    // Both ratings are copied now, to compare once the deletion is done.
    const Rating bobBefore = *db().rating(1, bobIdentity);
    const Rating aceBefore = *db().rating(1, aceIdentity);

    const std::optional<AccountChange> change =
        db().deleteKeepingHistory(ace, "DELETED PILOT", 6000);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->kind, "delete");
    // A second delete of the same account returns nothing.
    EXPECT_FALSE(db().deleteKeepingHistory(ace, "DELETED PILOT", 6001)) << "once";

    EXPECT_FALSE(db().accountByName("Ace"));
    EXPECT_FALSE(db().accountByEmail("Ace@example.org"));
    const std::optional<Account> kept = db().accountById(ace);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->deleted);
    EXPECT_EQ(kept->name, "DELETED PILOT");
    EXPECT_EQ(kept->email, "");
    EXPECT_EQ(kept->passwordHash, "");
    EXPECT_FALSE(db().useCode(CodePurpose::Reset, "SELX", "digest", 6002, 5)) << "codes gone";
    EXPECT_FALSE(db().banOf(ace, 6002));
    // The deleted account is no longer listed; only Bob remains.
    EXPECT_TRUE(db().listAccounts(false, false, 6002).size() == 1u) << "only Bob is listed";

    // The match and both ratings stand; only the deleted pilot's name is gone.
    const Rating aceAfter = *db().rating(1, aceIdentity);
    EXPECT_EQ(aceAfter.name, "DELETED PILOT");
    EXPECT_EQ(aceAfter.mu, aceBefore.mu);
    EXPECT_EQ(db().rating(1, bobIdentity)->mu, bobBefore.mu);
    EXPECT_EQ(db().rating(1, bobIdentity)->name, "Bob");
    ASSERT_EQ(db().lastMatch()->players.size(), 2u);
    EXPECT_EQ(db().lastMatch()->players[0].name, "DELETED PILOT");
    HistoryQuery query;
    query.snapshot = 7000;
    // Bob's history at snapshot 7000 still holds the match both pilots played.
    EXPECT_EQ(db().history(bobIdentity, query, 10).size(), 1u);

    // The name and address are free, and the new account is a new pilot.
    int64_t again = 0;
    // Creating Ace again succeeds, but the new account gets a different id and has no season-1
    // rating.
    ASSERT_EQ(db().createAccount("Ace", "ace@example.org", "h", 7000, again), NewAccount::Created);
    EXPECT_NE(again, ace);
    EXPECT_FALSE(db().rating(1, "human:" + std::to_string(again)));
}

// SQLite keeps the bytes of a rewritten row in the page's free space unless told otherwise; a
// deleted pilot's address and password hash must be gone from the file itself.
TEST(ModerationSqliteFile, ADeletedAccountLeavesNoAddressOrHashInTheFile) {
    // Runs on SQLite only, since the test searches the bytes of the database files themselves.
    TestStorage backing(Backend::Sqlite);
    int64_t ace = 0;
    ASSERT_EQ(backing.storage->createAccount("Ace", "ace.pilot@example.org",
                                             "$argon2id$secret-hash", 100, ace),
              NewAccount::Created);
    // Closing moves everything into the database file, where the delete must find it.
    backing.reopen(Backend::Sqlite);
    ASSERT_TRUE(backing.storage->deleteKeepingHistory(ace, "DELETED PILOT", 200));
    // Dropping the storage closes the database, so the files are complete before they are scanned.
    backing.storage.reset();

    // Every file in the folder is searched, not only the main database file.
    for (const auto& entry : std::filesystem::directory_iterator(backing.folder.path)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        for (const char* secret : {"ace.pilot@example.org", "$argon2id$secret-hash"})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << entry.path();
    }
}

}  // namespace
}  // namespace vs3::host
