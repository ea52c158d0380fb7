#pragma once

#include <memory>
#include <string>

#include "net/keys.hpp"
#include "server/server.hpp"
#include "support/protocol_peer.hpp"

namespace vs3::test {

inline const std::string joinKeyText(64, 'a');

inline net::Key joinRoot() {
    return net::rootKey(joinKeyText);
}

// A plain room on a free loopback port with a fixed seed.
inline net::ServerOptions plainOptions(BattleRules rules, bool cpuOpponents) {
    net::ServerOptions options;
    options.port = 0;
    options.bindAddress = "127.0.0.1";
    options.joinKey = joinKeyText;
    options.battleRules = rules;
    options.cpuOpponents = cpuOpponents;
    options.seed = 7;
    return options;
}

// Account play: a ticket table whose clock the test moves.
struct TicketClock {
    double now = 1000;
    std::shared_ptr<accounts::Tickets> tickets =
        std::make_shared<accounts::Tickets>([this] { return now; });
};

inline net::ServerOptions accountOptions(BattleRules rules, bool cpuOpponents,
                                         std::shared_ptr<accounts::Tickets> tickets) {
    net::ServerOptions options = plainOptions(rules, cpuOpponents);
    options.joinKey.clear();
    options.tickets = std::move(tickets);
    return options;
}

// A peer holding a fresh ticket of `accountId`.
inline std::unique_ptr<ProtocolPeer> ticketPeer(const net::Server& server,
                                                accounts::Tickets& tickets, int64_t accountId,
                                                bool ranked, const std::string& host,
                                                uint32_t kind = 0, uint64_t parent = 0) {
    auto grant =
        tickets.issue(accountId, 0, kind, parent, "PILOT" + std::to_string(accountId), ranked);
    if (!grant) return nullptr;
    return std::make_unique<ProtocolPeer>(server.port(), grant->key, grant->ticket, host);
}

// 127.0.0.k: a distinct source address so the per-address handshake gate stays out of the way.
inline std::string loopbackHost(int k) {
    return "127.0.0." + std::to_string(k);
}

}  // namespace vs3::test
