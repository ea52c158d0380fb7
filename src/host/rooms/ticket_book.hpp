#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/tickets.hpp"

namespace vs3::host {

// Every ticket table of the host, one per room, on one ledger: the account service finds the
// table that holds a ticket here, revokes an account in all of them, and the pools move a
// ticket to the room that will seat it.
class TicketBook {
  public:
    TicketBook() = default;
    TicketBook(const TicketBook&) = delete;
    TicketBook& operator=(const TicketBook&) = delete;

    // A new table for a room, with the ledger's clock.
    std::shared_ptr<accounts::Tickets> makeTable();
    // The table holding `ticket`, or null.
    std::shared_ptr<accounts::Tickets> holder(uint64_t ticket);
    // Ends the account's tickets in every table (see Tickets::revokeAccount); how many.
    size_t revokeAccount(int64_t accountId, int64_t epoch, const std::string& farewell = {});
    // Player tickets alive across the host (claimed or on their way).
    size_t players() { return ledger_->players(); }
    accounts::TicketLedger& ledger() { return *ledger_; }

  private:
    std::shared_ptr<accounts::TicketLedger> ledger_ = std::make_shared<accounts::TicketLedger>();
    std::mutex mutex_;
    std::map<uint64_t, std::weak_ptr<accounts::Tickets>> tables_;
};

}  // namespace vs3::host
