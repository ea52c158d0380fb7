#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/seat_grant.hpp"
#include "host/accounts/passwords.hpp"
#include "host/accounts/throttle.hpp"
#include "host/rooms/ranked_wait.hpp"
#include "host/storage/storage.hpp"

namespace vs3::accounts {
class Tickets;
}

namespace vs3::host {

class Log;
class Mailer;
class Metrics;

struct ServiceOptions {
    HashCost cost;
    unsigned loginFailuresPerMinute = 5;
    unsigned rankedPort = 0;  // 0 = no ranked room: "ranked-login" is refused
    int64_t seasonStart = 0;
    std::string cpuProfileText;  // the rooms' CPU profiles, encoded
    int64_t codeLifetime = 900;
    int codeAttempts = 5;
    unsigned mailsPerAddress = 5;          // per 10 minutes, per host
    unsigned codeFailuresPerAddress = 10;  // per minute
    // The ranked ladder, as queued pilots are told of it.
    unsigned rankedPlayers = 8;
    bool rankedCpus = true;
    unsigned rankedFillSeconds = 20;
};

// Where the service issues and finds tickets: a host keeps one table per room, a test one
// table for everything.
struct TicketDesk {
    // The table a new player ticket goes to; null when the host is full.
    std::function<std::shared_ptr<accounts::Tickets>(int64_t accountId, bool ranked)> place;
    // The table holding a ticket; null when none does.
    std::function<std::shared_ptr<accounts::Tickets>(uint64_t ticket)> holder;
    // Raises the account's epoch and ends its tickets in every table; a player in a room hears
    // `farewell`. The number of tickets ended.
    std::function<size_t(int64_t accountId, int64_t epoch, const std::string& farewell)> revoke;
    // What the holder of a ticket waits for in a ranked queue; nothing when the ticket is not
    // in a ranked room.
    std::function<std::optional<RankedWait>(uint64_t ticket)> rankedWait;
};

// A desk over one table, which the caller keeps alive. The table stands for one ranked room
// free to plan the next match, its holder alone in the queue.
TicketDesk singleTable(accounts::Tickets& tickets);

// One account request in, one reply out. Wall time (UTC seconds) dates codes and seasons and
// counts failed logins and code attempts, which every host of a shared database sees; the
// monotonic time drives this host's own mail limit. Thread-safe: the listener's threads share
// it.
struct Request {
    std::vector<std::string> fields;
    std::string source;  // the client's IPv4 address
    int64_t wallTime = 0;
    double monotonic = 0;
};

class AccountService {
  public:
    AccountService(Storage& storage, TicketDesk tickets, Mailer& mailer, Log& log,
                   ServiceOptions options);
    AccountService(Storage& storage, accounts::Tickets& tickets, Mailer& mailer, Log& log,
                   ServiceOptions options);

    // Every reply has 1 to 8 fields that encode into one frame.
    std::vector<std::string> handle(const Request& request);
    // Whether a verb costs a password hash (the listener queues those on its workers).
    static bool slowVerb(const std::string& verb);
    // Counts every request by verb and status, with its time.
    void setMetrics(Metrics* metrics) { metrics_ = metrics; }

  private:
    struct Login;
    std::vector<std::string> dispatch(const Request& r);
    // The account whose password matches; a ban refuses it unless `despiteBan`.
    Login checkLogin(const Request& r, const std::string& name, const std::string& password,
                     bool despiteBan = false);
    std::vector<std::string> login(const Request& r, bool ranked);
    std::vector<std::string> rankingLogin(const Request& r);
    std::vector<std::string> rankedView(const Request& r);
    std::vector<std::string> rankedQueue(const Request& r);
    std::vector<std::string> delegate(const Request& r);
    std::vector<std::string> cpuProfiles(const Request& r);
    std::vector<std::string> registerAccount(const Request& r);
    std::vector<std::string> verify(const Request& r);
    std::vector<std::string> recover(const Request& r);
    std::vector<std::string> reset(const Request& r);
    std::vector<std::string> resend(const Request& r);
    std::vector<std::string> deleteAccount(const Request& r);
    std::vector<std::string> exportAccount(const Request& r);
    bool sendCode(int64_t account, int kind, const std::string& email, const std::string& name,
                  int64_t now);
    // The account of a live code in field 1 for this purpose, which is used up; failures count
    // against the source address.
    std::optional<Account> redeemCode(const Request& r, CodePurpose purpose);
    std::vector<std::string> viewReply(const std::string& viewer, int64_t page, int64_t now);
    // The seasons, history, match detail and profile pages, for a ticket or a login.
    std::vector<std::string> pageRequest(const Request& r);
    // The grant of a "-ticket" verb's credentials, from whichever table holds the ticket.
    std::optional<accounts::SeatGrant> authorize(const std::string& ticket, const std::string& key);

    Storage& storage_;
    TicketDesk tickets_;
    Mailer& mailer_;
    Log& log_;
    Metrics* metrics_ = nullptr;
    ServiceOptions options_;
    Throttle mails_;
};

}  // namespace vs3::host
