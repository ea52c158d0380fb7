/*
 * Runs the CPU seats this client flies for itself. request() sends a "delegate" call through the
 * account worker once the room's rules are known, and reply() routes the worker's answer to
 * grantsReply or profilesReply according to which request is pending. The grants reply builds the
 * local CPU clients from the parsed keys, then asks for "cpu-profiles"; update() flies the clients
 * only once those profiles have arrived. The join key is kept only while a request still needs it,
 * and each grant key is wiped after use.
 */
#include "app/online/delegated_seats.hpp"

#include <sstream>

#include "accounts/transport.hpp"
#include "app/online/account_form.hpp"
#include "net/keys.hpp"

namespace vs3 {

namespace {

bool lowerHex(const std::string& text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// "ticket:64 lower-case hex digits", the key decoded into the grant.
std::optional<accounts::SeatGrant> parseGrant(const std::string& field) {
    // The ticket is everything before the first colon; a field with no colon is rejected.
    const size_t colon = field.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::optional<uint64_t> ticket = parseTicket(field.substr(0, colon));
    const std::string_view hex = std::string_view(field).substr(colon + 1);
    // Only exactly 64 lower-case hex digits pass, so the loop below reads 32 digit pairs without
    // further checks; one upper-case digit fails the whole grant.
    if (!ticket || hex.size() != 64 || !lowerHex(std::string(hex))) return std::nullopt;
    accounts::SeatGrant grant;
    grant.ticket = *ticket;
    for (size_t i = 0; i < 32; ++i) {
        // Maps '0' to '9' to 0 to 9 and 'a' to 'f' to 10 to 15; lowerHex has already ruled out
        // every other character.
        const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        // Two digits make one byte, the high digit first: "a7" gives 10 * 16 + 7 = 167.
        grant.key[i] = static_cast<uint8_t>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    }
    grant.valid = true;
    return grant;
}

}  // namespace

std::vector<accounts::SeatGrant> parseSeatGrants(const std::vector<std::string>& reply) {
    std::vector<accounts::SeatGrant> grants;
    // Only the "DELEGATED" tag followed by exactly seven fields is read; any other reply yields no
    // grants.
    if (reply.size() != 8 || reply[0] != "DELEGATED") return grants;
    for (size_t i = 1; i < reply.size(); ++i) {
        std::optional<accounts::SeatGrant> grant = parseGrant(reply[i]);
        // Parsing stops at the first bad field, so a damaged fourth field leaves three grants.
        if (!grant) break;
        grants.push_back(*grant);
        // The vector now holds its own copy of the grant, so the key in the optional is wiped
        // here.
        net::wipe(grant->key);
    }
    return grants;
}

void DelegatedSeats::restart() {
    clients_.reset();
    error_.clear();
    requested_ = false;
}

void DelegatedSeats::forgetRequests() {
    requestPending_ = false;
    requested_ = false;
    profilesPending_ = false;
}

void DelegatedSeats::request(const net::Client& client, RequestWorker& worker,
                             ServerAccess& server) {
    // Nothing is asked before the player has a seat and a join key, and only once: requested_
    // stays set until restart or forgetRequests.
    if (client.seat() < 0 || server.joinKey.empty() || requested_) return;
    // The seats are asked for once the room's map tells it has eight: a duel room would seat one
    // delegated pilot, start, and wait for ever once the error took it away.
    const std::optional<BattleRules> rules = client.roomRules();
    // While the rules are unknown, requested_ stays false so the next frame tries again.
    if (!rules) return;
    requested_ = true;
    if (*rules == BattleRules::Duel) {
        error_ = duelRoomError;
        // A duel room makes no further request, so the join key is wiped at once.
        accounts::wipe(server.joinKey);
        return;
    }
    requestPending_ = worker.start(server.host, server.accountsPort, server.pin,
                                   {"delegate", server.ticket, server.joinKey});
    // requested_ is already set, so a worker that does not start leaves the error and no retry.
    if (!requestPending_) error_ = "CPU AUTHENTICATION BUSY";
}

bool DelegatedSeats::reply(const std::vector<std::string>& fields, bool inRoom,
                           RequestWorker& worker, ServerAccess& server) {
    // Profiles are checked first; they are only asked for after the grants reply has cleared
    // requestPending_.
    if (profilesPending_) {
        profilesPending_ = false;
        profilesReply(fields, server);
        return true;
    }
    if (requestPending_) {
        requestPending_ = false;
        grantsReply(fields, inRoom, worker, server);
        return true;
    }
    return false;
}

void DelegatedSeats::grantsReply(const std::vector<std::string>& fields, bool inRoom,
                                 RequestWorker& worker, ServerAccess& server) {
    std::vector<accounts::SeatGrant> grants = parseSeatGrants(fields);
    // Clients are made only while still in the room and with exactly one grant per slot; a short
    // list leaves them unmade.
    if (inRoom && grants.size() == net::LocalCpuClients::slotCount) {
        try {
            clients_ =
                std::make_unique<net::LocalCpuClients>(server.host, server.matchPort, grants);
        } catch (const std::exception&) {
            clients_.reset();
        }
    }
    if (!clients_) error_ = "CPU DELEGATION FAILED";
    // The keys are wiped whether or not the clients were made.
    for (accounts::SeatGrant& grant : grants)
        net::wipe(grant.key);
    if (clients_) {
        profilesPending_ = worker.start(server.host, server.accountsPort, server.pin,
                                        {"cpu-profiles", server.ticket, server.joinKey});
        if (!profilesPending_) {
            error_ = "CPU PROFILE REQUEST FAILED";
            clients_.reset();
        }
    }
    // The join key survives only while the profiles request still needs it.
    if (!profilesPending_) accounts::wipe(server.joinKey);
}

void DelegatedSeats::profilesReply(const std::vector<std::string>& fields, ServerAccess& server) {
    bool installed = false;
    if (clients_ && fields.size() == 2 && fields[0] == "CPU_PROFILES") {
        std::istringstream in(fields[1]);
        const std::array<CpuProfile, 8> profiles = loadCpuProfiles(in);
        // A reply that does not survive a round trip was cut or damaged.
        if (encodeCpuProfiles(profiles) == fields[1]) {
            clients_->setCpuProfiles(profiles);
            installed = true;
        }
    }
    if (!installed) {
        error_ = "CPU PROFILE SYNCHRONIZATION FAILED";
        clients_.reset();
    }
    // Whatever the outcome, the profiles request was the last use of the join key.
    accounts::wipe(server.joinKey);
}

void DelegatedSeats::update(float dt, const net::Client& client, const Game& game) {
    // Seats fly only once their profiles are installed; while they fly, their error replaces
    // error_ each frame.
    if (clients_ && !profilesPending_) {
        clients_->update(dt);
        error_ = clients_->error();
    }
    // A running duel match stops the seats even after they were flown.
    if (client.running() && game.battleRules == BattleRules::Duel && error_.empty())
        error_ = duelRoomError;
    // Any error of the player's own client or of the seats drops the seats' clients.
    if (!client.error().empty() || !error_.empty()) clients_.reset();
}

}  // namespace vs3
