/*
 * Tests one Tickets table on its own clock. It covers issuing player and delegated CPU tickets,
 * claims, pending and active lifetimes, key authorization, ranked admission and capacity, and ends
 * with a concurrency check. The TicketTable fixture's clock lambda reads the fixture's now, so a
 * test moves time by adding to it. player issues a casual or ranked ticket and expects success;
 * claimed then claims it from a fixed address and port. The usual order is issue, claim, then
 * authorize or active, then release. A kind 1 CPU ticket needs a claimed parent of the same
 * account and flag.
 */
#include "server/tickets.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vs3::accounts {
namespace {

class TicketTable : public ::testing::Test {
  protected:
    double now = 500;
    Tickets tickets{[this] { return now; }};

    SeatGrant player(int64_t account, bool ranked = false) {
        auto grant = tickets.issue(account, 0, 0, 0, "ACE", ranked);
        EXPECT_TRUE(grant);
        return grant.value_or(SeatGrant{});
    }
    SeatGrant claimed(int64_t account, bool ranked = false) {
        SeatGrant grant = player(account, ranked);
        EXPECT_TRUE(tickets.claim(grant.ticket, 0x0100007f, 4000));
        return grant;
    }
};

TEST_F(TicketTable, IssueRefusesBadArgumentsAndForeignEpochs) {
    struct Case {
        int64_t account;
        int64_t epoch;
        uint32_t kind;
        uint64_t parent;
    };
    // Refused in turn: account 0, a negative epoch, kind 2, unknown parent 99, and kind 1 with no
    // parent.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{5, -1, 0, 0}, Case{5, 0, 2, 0}, Case{5, 0, 0, 99},
                          Case{5, 0, 1, 0}})
        EXPECT_FALSE(tickets.issue(c.account, c.epoch, c.kind, c.parent, "X", false))
            << c.account << " " << c.epoch << " " << c.kind << " " << c.parent;

    // At epoch 3 both 2 and 4 are refused; only revokeAccount(7, 4) moves the account to 4. It
    // clears the table, after which 3 is refused and 4 is accepted.
    ASSERT_TRUE(tickets.issue(7, 3, 0, 0, "A", false));
    EXPECT_FALSE(tickets.issue(7, 2, 0, 0, "A", false));
    EXPECT_FALSE(tickets.issue(7, 4, 0, 0, "A", false));
    tickets.revokeAccount(7, 4);
    EXPECT_EQ(tickets.size(), 0u);
    EXPECT_FALSE(tickets.issue(7, 3, 0, 0, "A", false));
    auto fresh = tickets.issue(7, 4, 0, 0, "A", false);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->valid);
    EXPECT_NE(fresh->ticket, 0u);
    EXPECT_EQ(fresh->name, "A");
    EXPECT_EQ(fresh->epoch, 4);
}

TEST_F(TicketTable, NewLoginReplacesAnUnusedTicketButNotOneInAMatch) {
    SeatGrant first = player(3);
    SeatGrant second = player(3);
    // The second login ends the first, still unclaimed ticket.
    EXPECT_FALSE(tickets.pending(first.ticket));
    EXPECT_TRUE(tickets.pending(second.ticket));
    // The other flag is a separate seat.
    SeatGrant ranked = player(3, true);
    EXPECT_TRUE(tickets.pending(second.ticket));

    // Once claimed, a new casual login is refused, while the ranked ticket stays pending.
    ASSERT_TRUE(tickets.claim(second.ticket, 1, 2));
    EXPECT_FALSE(tickets.issue(3, 0, 0, 0, "ACE", false));
    EXPECT_TRUE(tickets.pending(ranked.ticket));
}

TEST_F(TicketTable, DelegationIsBoundedAndDiesWithItsParent) {
    SeatGrant unclaimed = player(4);
    // A parent must be claimed and must share both the account and the ranked flag.
    EXPECT_FALSE(tickets.issue(4, 0, 1, unclaimed.ticket, "", false));
    ASSERT_TRUE(tickets.claim(unclaimed.ticket, 1, 2));
    EXPECT_FALSE(tickets.issue(4, 0, 1, unclaimed.ticket, "", true)) << "other ranked flag";
    EXPECT_FALSE(tickets.issue(5, 0, 1, unclaimed.ticket, "", false)) << "other account";

    std::vector<uint64_t> delegated;
    // Seven children are allowed; each gets an empty name whatever name is passed in.
    for (int n = 0; n < 7; ++n) {
        auto grant = tickets.issue(4, 0, 1, unclaimed.ticket, "IGNORED", false);
        ASSERT_TRUE(grant);
        EXPECT_EQ(grant->name, "");
        EXPECT_EQ(grant->parent, unclaimed.ticket);
        delegated.push_back(grant->ticket);
    }
    // An eighth child is refused, and so is any child of a CPU ticket.
    EXPECT_FALSE(tickets.issue(4, 0, 1, unclaimed.ticket, "", false));
    EXPECT_FALSE(tickets.issue(4, 0, 1, delegated[0], "", false)) << "no delegation of CPUs";

    // Releasing the parent removes its children too, which empties the table.
    tickets.release(unclaimed.ticket);
    EXPECT_EQ(tickets.size(), 0u);
}

TEST_F(TicketTable, LifetimesAndClaims) {
    SeatGrant grant = player(9);
    EXPECT_FALSE(tickets.active(grant.ticket));
    // Port 0 is refused outright.
    EXPECT_FALSE(tickets.claim(grant.ticket, 1, 0)) << "port 0";
    // Unclaimed tickets stay pending until 30 seconds have passed: at 29.9 it is still pending,
    // and at 30.1 it has lapsed and cannot be claimed.
    now += 29.9;
    EXPECT_TRUE(tickets.pending(grant.ticket));
    now += 0.2;
    EXPECT_FALSE(tickets.pending(grant.ticket));
    EXPECT_FALSE(tickets.claim(grant.ticket, 1, 2));

    SeatGrant kept = claimed(9);
    EXPECT_TRUE(tickets.active(kept.ticket));
    EXPECT_FALSE(tickets.pending(kept.ticket));
    EXPECT_FALSE(tickets.claim(kept.ticket, 1, 2)) << "claimed once";
    auto cpu = tickets.issue(9, 0, 1, kept.ticket, "", false);
    ASSERT_TRUE(cpu);
    ASSERT_TRUE(tickets.claim(cpu->ticket, 1, 3));
    // A claimed ticket is still active 14,399 seconds later but gone 2 seconds after that, and its
    // claimed CPU child ends with it.
    now += 14'399;
    EXPECT_TRUE(tickets.active(kept.ticket));
    now += 2;
    EXPECT_FALSE(tickets.active(kept.ticket));
    EXPECT_FALSE(tickets.active(cpu->ticket));
}

TEST_F(TicketTable, AuthorizeNeedsAClaimedTicketAndTheExactKey) {
    SeatGrant grant = player(11);
    EXPECT_FALSE(tickets.authorize(grant.ticket, grant.key)) << "unclaimed";
    ASSERT_TRUE(tickets.claim(grant.ticket, 1, 2));
    auto ok = tickets.authorize(grant.ticket, grant.key);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->accountId, 11);
    // Flipping one bit at byte 0, 17 or 31 of the key is enough for authorize to refuse.
    for (size_t i : {size_t{0}, size_t{17}, size_t{31}}) {
        net::Key wrong = grant.key;
        wrong[i] ^= 0x01;
        EXPECT_FALSE(tickets.authorize(grant.ticket, wrong)) << i;
    }
}

TEST_F(TicketTable, AdmitRankedChecksEveryTicketBeforeRunningTheStart) {
    SeatGrant a = claimed(21, true);
    SeatGrant b = claimed(22, true);
    SeatGrant unclaimedRanked = player(23, true);
    SeatGrant casual = claimed(24, false);
    using A = Tickets::RankedAdmission;
    std::vector<A> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back({a.ticket, 21});
    struct Case {
        const char* name;
        std::vector<A> admissions;
    };
    // Each refused admission must return false and never call the start function.
    const Case refused[] = {
        {"empty", {}},
        {"same account twice", {{a.ticket, 21}, {a.ticket, 21}}},
        {"wrong account", {{a.ticket, 22}}},
        {"unclaimed", {{a.ticket, 21}, {unclaimedRanked.ticket, 23}}},
        {"not ranked", {{casual.ticket, 24}}},
        {"unknown ticket", {{12345, 21}}},
        {"nine", nine},
    };
    for (const Case& c : refused) {
        bool called = false;
        EXPECT_FALSE(tickets.admitRanked(c.admissions, [&] { called = true; })) << c.name;
        EXPECT_FALSE(called) << c.name;
    }
    // A valid admission with no start function is refused.
    EXPECT_FALSE(tickets.admitRanked({{a.ticket, 21}}, {}));

    bool called = false;
    EXPECT_TRUE(tickets.admitRanked({{a.ticket, 21}, {b.ticket, 22}}, [&] { called = true; }));
    EXPECT_TRUE(called);
    // A throwing start propagates the exception, and the tickets stay active afterwards.
    EXPECT_THROW(tickets.admitRanked({{a.ticket, 21}}, [] { throw std::runtime_error("hook"); }),
                 std::runtime_error);
    EXPECT_TRUE(tickets.active(a.ticket)) << "the lock was released";

    // releaseRanked ends every ranked ticket, whether claimed or pending, and leaves casual
    // tickets alone.
    tickets.releaseRanked();
    EXPECT_FALSE(tickets.active(a.ticket));
    EXPECT_FALSE(tickets.pending(unclaimedRanked.ticket));
    EXPECT_TRUE(tickets.active(casual.ticket));
}

TEST_F(TicketTable, FullTableRefusesUntilEntriesLeave) {
    std::vector<SeatGrant> grants;
    // 128 pending tickets fill the table; the next issue fails until one is released.
    for (int64_t account = 1; account <= 128; ++account)
        grants.push_back(player(account));
    EXPECT_FALSE(tickets.issue(500, 0, 0, 0, "LATE", false));
    tickets.release(grants[5].ticket);
    EXPECT_TRUE(tickets.issue(500, 0, 0, 0, "LATE", false));
}

TEST(TicketThreads, ConcurrentIssueClaimAndReleaseStayConsistent) {
    Tickets tickets;
    std::vector<std::thread> threads;
    for (int worker = 0; worker < 4; ++worker) {
        threads.emplace_back([&tickets, worker] {
            for (int n = 0; n < 200; ++n) {
                // The workers use disjoint accounts, ten per worker, reused every ten iterations;
                // a refused issue is skipped. Every issued ticket is released, so the table must
                // end empty.
                const int64_t account = 1 + worker * 1000 + n % 10;
                auto grant = tickets.issue(account, 0, 0, 0, "T", false);
                if (!grant) continue;
                tickets.claim(grant->ticket, 1, 2);
                tickets.active(grant->ticket);
                tickets.release(grant->ticket);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(tickets.size(), 0u);
}

}  // namespace
}  // namespace vs3::accounts
