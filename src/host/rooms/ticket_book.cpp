#include "host/rooms/ticket_book.hpp"

#include <vector>

namespace vs3::host {

std::shared_ptr<accounts::Tickets> TicketBook::makeTable() {
    auto table = std::make_shared<accounts::Tickets>(net::now, ledger_);
    std::lock_guard lock(mutex_);
    // Tables of closed rooms leave their places behind; clear them as new ones come.
    std::erase_if(tables_, [](const auto& entry) { return entry.second.expired(); });
    tables_[table->id()] = table;
    return table;
}

std::shared_ptr<accounts::Tickets> TicketBook::holder(uint64_t ticket) {
    const uint64_t id = ledger_->holder(ticket);
    if (id == 0) return nullptr;
    std::lock_guard lock(mutex_);
    auto found = tables_.find(id);
    return found == tables_.end() ? nullptr : found->second.lock();
}

size_t TicketBook::revokeAccount(int64_t accountId, int64_t epoch, const std::string& farewell) {
    std::vector<std::shared_ptr<accounts::Tickets>> tables;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, table] : tables_)
            if (auto live = table.lock()) tables.push_back(std::move(live));
    }
    // The ledger ends the account's tickets everywhere; each table also wipes its own now.
    size_t ended = 0;
    for (const auto& table : tables)
        ended += table->revokeAccount(accountId, epoch, farewell);
    if (tables.empty()) {
        accounts::Tickets spare(net::now, ledger_);
        spare.revokeAccount(accountId, epoch);
    }
    return ended;
}

}  // namespace vs3::host
