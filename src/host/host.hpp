#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/rooms/room_pool.hpp"

namespace vs3::host {

class Log;
class Metrics;
class Storage;
class TicketBook;

// Every pool with its rooms and players, for `vs3-server status` and the stress tool.
struct HostReport {
    std::vector<PoolReport> pools;
    unsigned maxPlayers = 0;
    size_t threads = 0;  // room threads now, stand-ins included
};
struct HostSettings;

// Changes for tests and benchmarks that run a host inside their own process.
struct HostTweaks {
    bool anyFreePort = false;   // every port 0, read back afterwards
    bool quiet = false;         // log only to the log file
    bool cheapHashing = false;  // a tiny Argon2id cost, so tests stay fast
};

// A running host: storage, ticket tables, room pools on their threads and the account service,
// built from a folder that `vs3-server init` made. Stops and closes everything on destruction.
class Host {
  public:
    // Throws std::runtime_error with a message for the admin (bad folder, settings line, key,
    // port in use).
    explicit Host(const std::string& dir, HostTweaks tweaks = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    unsigned accountsPort() const;
    // The UDP port of the "casual", "duel" or "ranked" rooms; 0 when that kind is off.
    unsigned roomPort(const std::string& label) const;
    Storage& storage();
    TicketBook& ticketBook();
    // The metrics page's port; 0 when metrics are off (or could not listen).
    unsigned metricsPort() const;
    Metrics& metrics();
    HostReport report();
    // Room update times count afresh from now (after a warm-up).
    void clearRoomTimes();
    // Seasons freeze and the certificate is watched; the run loop calls this now and then.
    void upkeep();
    void stop();

  private:
    struct Parts;
    // A request of the local control channel (see ControlChannel).
    std::string control(const std::vector<std::string>& words);
    std::unique_ptr<Parts> parts_;
};

// The storage a host folder's settings name: the folder's SQLite file accounts.db, or the
// shared PostgreSQL database; with a log, outages of the latter are told there. Throws
// std::runtime_error with the reason.
std::unique_ptr<Storage> openHostStorage(const std::string& dir, const HostSettings& settings,
                                         Log* log);

// `vs3-server run DIR` until SIGINT or SIGTERM; the exit status.
int runHost(const std::string& dir);

}  // namespace vs3::host
