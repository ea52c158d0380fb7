#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "accounts/seat_grant.hpp"
#include "net/keys.hpp"
#include "net/socket.hpp"

namespace vs3::accounts {

// What the ticket tables of one host share, so that their rules hold across all of them: the
// account epochs, each account's one player ticket per ranked flag (a new login anywhere
// replaces an unused one; a claimed one anywhere refuses it), and which table holds each
// ticket. A table made without a ledger keeps a private one.
class TicketLedger {
  public:
    static constexpr size_t maxAccounts = 65'536;

    // The id of the table holding `ticket` (Tickets::id), or 0.
    uint64_t holder(uint64_t ticket);
    // Player tickets (kind 0) alive across the host, claimed or not.
    size_t players();
    // Whether the account holds a player ticket with this flag anywhere.
    bool holdsPlayer(int64_t accountId, bool ranked);

  private:
    friend class Tickets;
    struct Player {
        uint64_t ticket = 0;
        bool claimed = false;
    };

    std::mutex lock;
    // Moves whenever a ticket in some table ends without that table's doing (a login elsewhere
    // replaced it, its account was revoked); each table then checks its entries again.
    std::atomic<uint64_t> changes{0};
    uint64_t nextTable = 1;
    std::map<int64_t, int64_t> epochs;
    std::map<std::pair<int64_t, bool>, Player> current;
    std::unordered_map<uint64_t, uint64_t> holders;
};

// The seat tickets shared by the account service (issue, authorize, revoke) and the match
// server (pending, claim, active, release). Every operation takes the one lock, so any thread
// may call any of them. Keys are wiped whenever an entry leaves the table.
class Tickets {
  public:
    struct Entry : SeatGrant {
        double expires = 0;
        bool claimed = false;
        net::Address claimAddress;
    };

    struct RankedAdmission {
        uint64_t ticket = 0;
        int64_t accountId = 0;
    };

    static constexpr size_t maxEntries = 128;
    static constexpr size_t maxAccounts = 65'536;
    static constexpr size_t maxDelegated = 7;
    static constexpr double unclaimedLifetime = 30;
    static constexpr double claimedLifetime = 14'400;

    // The clock gives monotonic seconds; tests pass their own. Tables of one host share a
    // ledger; without one the table keeps its own.
    explicit Tickets(std::function<double()> clock = net::now,
                     std::shared_ptr<TicketLedger> ledger = nullptr);
    ~Tickets();
    Tickets(const Tickets&) = delete;
    Tickets& operator=(const Tickets&) = delete;

    // A fresh ticket, or nothing when the rules refuse it. Throws "ticket random failure" or
    // "ticket secret failure" when the random generator fails.
    std::optional<SeatGrant> issue(int64_t accountId, int64_t epoch, uint32_t kind, uint64_t parent,
                                   const std::string& name, bool ranked);
    // The grant of an existing, unclaimed ticket.
    std::optional<SeatGrant> pending(uint64_t ticket);
    // Binds an unclaimed ticket to the client's address; it then lives four hours.
    bool claim(uint64_t ticket, uint32_t ip, uint16_t port);
    bool active(uint64_t ticket);
    // The grant of a claimed ticket whose key matches (constant-time).
    std::optional<SeatGrant> authorize(uint64_t ticket, const net::Key& key);
    // Checks every admission and runs `function` under the lock, so no admitted ticket can
    // be released or revoked before the match has started. `function` must not use this table.
    bool admitRanked(const std::vector<RankedAdmission>& admissions,
                     const std::function<void()>& function);
    // Removes the ticket and every ticket delegated by it.
    void release(uint64_t ticket);
    void releaseRanked();
    // Moves the account to at least `epoch` and removes all of its tickets.
    void revokeAccount(int64_t accountId, int64_t epoch);

    size_t size();
    // Unclaimed player tickets: logins on their way to this table's room.
    size_t arriving();
    // This table's name in its ledger.
    uint64_t id() const { return id_; }
    const std::shared_ptr<TicketLedger>& ledger() const { return ledger_; }

    // Moves a ticket, with every ticket delegated by it, to another table of the same ledger,
    // claimed or not, with its key and lifetime; the client follows its room to another. False
    // (nothing moved) when `from` does not hold it or `to` has no room for all of them.
    static bool transfer(uint64_t ticket, Tickets& from, Tickets& to);

  private:
    using Entries = std::map<uint64_t, Entry>;

    // Each runs with the table's lock held; those that touch the ledger take its lock too,
    // always after the table's.
    void sweep(double now);
    bool superseded(const Entry& entry) const;
    Entries::iterator remove(Entries::iterator it);
    void forget(const Entry& entry);
    bool acceptEpoch(int64_t accountId, int64_t epoch);
    bool delegationAllowed(const Entry& parent, int64_t accountId, int64_t epoch,
                           bool ranked) const;
    uint64_t freshTicket() const;
    static SeatGrant grantOf(const Entry& entry);

    std::function<double()> clock;
    std::shared_ptr<TicketLedger> ledger_;
    uint64_t id_ = 0;
    uint64_t seenChanges = 0;
    std::mutex lock;
    Entries entries;
};

}  // namespace vs3::accounts
