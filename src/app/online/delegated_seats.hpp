#pragma once

#include <memory>
#include <string>
#include <vector>

#include "accounts/seat_grant.hpp"
#include "app/online/request_worker.hpp"
#include "app/online/server_access.hpp"
#include "game/game.hpp"
#include "net/client.hpp"
#include "net/local_cpu_clients.hpp"

namespace vs3 {

// The seat grants of a "DELEGATED" reply (ticket:64 lower-case hex digits each), up to the
// first malformed one; the caller wipes their keys.
std::vector<accounts::SeatGrant> parseSeatGrants(const std::vector<std::string>& reply);

// The seven CPU seats a network test flies from this computer: asked for once the room's map
// tells it seats eight, their profiles fetched, then flown beside the player's own client. Both
// requests go through the account worker; the join key is wiped once they are done.
class DelegatedSeats {
  public:
    inline static const std::string duelRoomError = "8-PLAYER ROOM REQUIRED";

    // Each frame of the match: the seats asked for once the room is known, then flown.
    void request(const net::Client& client, RequestWorker& worker, ServerAccess& server);
    void update(float dt, const net::Client& client, const Game& game);
    // An account reply to the seats' requests; false when the worker was not asking for them.
    bool reply(const std::vector<std::string>& fields, bool inRoom, RequestWorker& worker,
               ServerAccess& server);

    // A new login: no seats and no error, to be asked for again.
    void restart();
    // Signing out: the requests on their way are waited for no more.
    void forgetRequests();
    // The seats' clients gone (they say goodbye).
    void drop() { clients_.reset(); }

    const std::string& error() const { return error_; }
    int liveCount() const { return clients_ ? clients_->liveCount() : 0; }
    bool hasClients() const { return clients_ != nullptr; }

  private:
    void grantsReply(const std::vector<std::string>& fields, bool inRoom, RequestWorker& worker,
                     ServerAccess& server);
    void profilesReply(const std::vector<std::string>& fields, ServerAccess& server);

    std::unique_ptr<net::LocalCpuClients> clients_;
    std::string error_;
    bool requested_ = false;
    bool requestPending_ = false;
    bool profilesPending_ = false;
};

}  // namespace vs3
