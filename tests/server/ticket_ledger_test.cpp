// Several ticket tables of one host share a ledger: the table's rules hold across all of them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/tickets.hpp"

namespace vs3::accounts {
namespace {

// Two tables that share one ledger and one clock, so moving now ages tickets in both.
struct Host {
    double now = 500;
    std::shared_ptr<TicketLedger> ledger = std::make_shared<TicketLedger>();
    Tickets a{[this] { return now; }, ledger};
    Tickets b{[this] { return now; }, ledger};

    // A refusal yields a default SeatGrant, so callers check valid instead of unwrapping.
    SeatGrant login(Tickets& table, int64_t account, bool ranked = false, int64_t epoch = 0) {
        auto grant = table.issue(account, epoch, 0, 0, "ACE", ranked);
        return grant.value_or(SeatGrant{});
    }
};

TEST(TicketLedger, OnePlayerTicketPerAccountAndFlagAcrossTables) {
    Host h;
    SeatGrant first = h.login(h.a, 3);
    ASSERT_TRUE(first.valid);
    EXPECT_EQ(h.ledger->holder(first.ticket), h.a.id());
    SeatGrant second = h.login(h.b, 3);
    ASSERT_TRUE(second.valid);
    // A login in b ends a's unclaimed ticket for the same account and flag.
    EXPECT_FALSE(h.a.pending(first.ticket)) << "a new login elsewhere replaces an unused ticket";
    EXPECT_FALSE(h.a.claim(first.ticket, 1, 2));
    EXPECT_EQ(h.a.size(), 0u) << "and the replaced entry is wiped at the next look";
    EXPECT_EQ(h.ledger->holder(first.ticket), 0u);
    EXPECT_EQ(h.ledger->players(), 1u);

    // Once claimed in b, the account cannot get a casual ticket in a; a ranked ticket is still
    // allowed.
    ASSERT_TRUE(h.b.claim(second.ticket, 1, 2));
    EXPECT_FALSE(h.a.issue(3, 0, 0, 0, "ACE", false)) << "already in a match in the other table";
    EXPECT_TRUE(h.login(h.a, 3, true).valid) << "the ranked flag is a separate seat";
    EXPECT_TRUE(h.ledger->holdsPlayer(3, false));

    h.b.release(second.ticket);
    EXPECT_FALSE(h.ledger->holdsPlayer(3, false));
    EXPECT_TRUE(h.login(h.a, 3).valid) << "released: the player may log in again";
}

TEST(TicketLedger, EpochsAndRevocationReachEveryTable) {
    Host h;
    // Epoch 2 is recorded; the CPU child is issued at that same epoch against the claimed parent.
    SeatGrant casual = h.login(h.a, 7, false, 2);
    ASSERT_TRUE(h.a.claim(casual.ticket, 1, 2));
    auto cpu = h.a.issue(7, 2, 1, casual.ticket, "", false);
    ASSERT_TRUE(cpu);
    EXPECT_FALSE(h.b.issue(7, 1, 0, 0, "ACE", true)) << "the other table knows the epoch";

    // Revoking at epoch 3 through b removes a's parent and child. Afterwards epoch 2 is refused
    // and epoch 3 is accepted.
    h.b.revokeAccount(7, 3);
    EXPECT_FALSE(h.a.active(casual.ticket)) << "revoked through the other table";
    EXPECT_FALSE(h.a.pending(cpu->ticket));
    EXPECT_EQ(h.a.size(), 0u);
    EXPECT_FALSE(h.a.issue(7, 2, 0, 0, "ACE", false));
    EXPECT_TRUE(h.a.issue(7, 3, 0, 0, "ACE", false));
}

TEST(TicketLedger, TransferMovesATicketWithItsDelegatedSeats) {
    Host h;
    SeatGrant parent = h.login(h.a, 9);
    ASSERT_TRUE(h.a.claim(parent.ticket, 1, 2));
    std::vector<uint64_t> children;
    for (int k = 0; k < 3; ++k)
        children.push_back(h.a.issue(9, 0, 1, parent.ticket, "", false)->ticket);
    SeatGrant other = h.login(h.a, 10);

    // The parent moves with its three children; account 10's pending ticket stays in a.
    ASSERT_TRUE(Tickets::transfer(parent.ticket, h.a, h.b));
    EXPECT_EQ(h.a.size(), 1u) << "only the other player's ticket stays";
    EXPECT_TRUE(h.b.active(parent.ticket));
    EXPECT_TRUE(h.b.authorize(parent.ticket, parent.key)) << "the key moved along";
    for (uint64_t child : children) {
        EXPECT_TRUE(h.b.pending(child));
        EXPECT_EQ(h.ledger->holder(child), h.b.id());
    }
    EXPECT_TRUE(h.b.issue(9, 0, 1, parent.ticket, "", false)) << "delegation goes on there";
    EXPECT_FALSE(h.a.issue(9, 0, 0, 0, "ACE", false)) << "still claimed, now in b";

    // The failed transfers below leave other.ticket still pending in a.
    EXPECT_FALSE(Tickets::transfer(parent.ticket, h.a, h.b)) << "a no longer holds it";
    EXPECT_FALSE(Tickets::transfer(other.ticket, h.a, h.a));
    Tickets stranger{[&h] { return h.now; }};
    EXPECT_FALSE(Tickets::transfer(other.ticket, h.a, stranger)) << "another host's table";
    EXPECT_TRUE(h.a.pending(other.ticket));

    // After 31 seconds the pending ticket has lapsed, so there is nothing left to move.
    h.now += 31;
    EXPECT_FALSE(Tickets::transfer(other.ticket, h.a, h.b)) << "expired on the way";
}

TEST(TicketLedger, TransferNeedsRoomForTheWholeFamily) {
    Host h;
    // b is filled with 127 pending tickets.
    for (int64_t account = 1; account <= 127; ++account)
        ASSERT_TRUE(h.login(h.b, account).valid);
    SeatGrant parent = h.login(h.a, 500);
    ASSERT_TRUE(h.a.claim(parent.ticket, 1, 2));
    ASSERT_TRUE(h.a.issue(500, 0, 1, parent.ticket, "", false));
    // The transfer is all or nothing: a keeps the parent active and both entries.
    EXPECT_FALSE(Tickets::transfer(parent.ticket, h.a, h.b)) << "two entries, one free place";
    EXPECT_TRUE(h.a.active(parent.ticket));
    EXPECT_EQ(h.a.size(), 2u);
}

TEST(TicketLedger, ALeavingTableTakesItsTicketsOffTheLedger) {
    Host h;
    auto table = std::make_unique<Tickets>([&h] { return h.now; }, h.ledger);
    SeatGrant grant = h.login(*table, 4);
    ASSERT_TRUE(table->claim(grant.ticket, 1, 2));
    // Destroying the table clears its tickets from the shared ledger, so account 4 can log in
    // elsewhere.
    table.reset();
    EXPECT_EQ(h.ledger->holder(grant.ticket), 0u);
    EXPECT_TRUE(h.login(h.a, 4).valid);
}

// Logins of one account racing in two tables, each claimed at once: whatever the interleaving,
// never two claimed player tickets.
TEST(TicketLedger, RacingLoginsInTwoTablesNeverBothClaim) {
    Host h;
    std::atomic<int> claimedTogether{0};
    // Each of 300 rounds runs two threads that issue and claim account 42 at once, one in each
    // table.
    for (int round = 0; round < 300; ++round) {
        std::atomic<int> claims{0};
        uint64_t tickets[2] = {0, 0};
        auto play = [&](Tickets& table, int k) {
            auto grant = table.issue(42, 0, 0, 0, "ACE", false);
            if (grant && table.claim(grant->ticket, 1, 2)) {
                ++claims;
                tickets[k] = grant->ticket;
            }
        };
        std::thread one(play, std::ref(h.a), 0);
        std::thread two(play, std::ref(h.b), 1);
        one.join();
        two.join();
        if (claims > 1) ++claimedTogether;
        // Both tickets are released so the next round starts clean; a thread that got nothing left
        // its slot at 0.
        h.a.release(tickets[0]);
        h.b.release(tickets[1]);
    }
    EXPECT_EQ(claimedTogether.load(), 0);
    EXPECT_EQ(h.ledger->players(), 0u);
}

}  // namespace
}  // namespace vs3::accounts
