#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "accounts/seat_grant.hpp"
#include "net/keys.hpp"
#include "net/socket.hpp"

namespace vs3::accounts {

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

    // The clock gives monotonic seconds; tests pass their own.
    explicit Tickets(std::function<double()> clock = net::now);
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

  private:
    using Entries = std::map<uint64_t, Entry>;

    void sweep(double now);
    Entries::iterator remove(Entries::iterator it);
    bool acceptEpoch(int64_t accountId, int64_t epoch);
    bool delegationAllowed(const Entry& parent, int64_t accountId, int64_t epoch,
                           bool ranked) const;
    bool replaceUnused(int64_t accountId, bool ranked);
    uint64_t freshTicket() const;
    static SeatGrant grantOf(const Entry& entry);

    std::function<double()> clock;
    std::mutex lock;
    Entries entries;
    std::map<int64_t, int64_t> epochs;
};

}  // namespace vs3::accounts
