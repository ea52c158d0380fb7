#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/passwords.hpp"
#include "host/storage.hpp"
#include "host/throttle.hpp"

namespace vs3::accounts {
class Tickets;
}

namespace vs3::host {

class Log;
class Mailer;

struct ServiceOptions {
    HashCost cost;
    unsigned loginFailuresPerMinute = 5;
    unsigned rankedPort = 0;  // 0 = no ranked room: "ranked-login" is refused
    int64_t seasonStart = 0;
    std::string cpuProfileText;  // the rooms' CPU profiles, encoded
    int64_t codeLifetime = 900;
    int codeAttempts = 5;
    unsigned mailsPerAddress = 5;          // per 10 minutes
    unsigned codeFailuresPerAddress = 10;  // per minute
    // The ranked ladder, as queued pilots are told of it.
    unsigned rankedPlayers = 8;
    bool rankedCpus = true;
    unsigned rankedFillSeconds = 20;
};

// One account request in, one reply out. Wall time (UTC seconds) dates codes and seasons; the
// monotonic time drives the brute-force limits. Thread-safe: the listener's threads share it.
struct Request {
    std::vector<std::string> fields;
    std::string source;  // the client's IPv4 address
    int64_t wallTime = 0;
    double monotonic = 0;
};

class AccountService {
  public:
    AccountService(Storage& storage, accounts::Tickets& tickets, Mailer& mailer, Log& log,
                   ServiceOptions options);

    // Every reply has 1 to 8 fields that encode into one frame.
    std::vector<std::string> handle(const Request& request);
    // Whether a verb costs a password hash (the listener queues those on its workers).
    static bool slowVerb(const std::string& verb);

  private:
    struct Login;
    std::vector<std::string> dispatch(const Request& r);
    Login checkLogin(const Request& r, const std::string& name, const std::string& password);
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
    bool sendCode(int64_t account, int kind, const std::string& email, const std::string& name,
                  int64_t now);
    // The account of a live code in field 1 for this purpose, which is used up; failures count
    // against the source address.
    std::optional<Account> redeemCode(const Request& r, CodePurpose purpose);
    std::vector<std::string> viewReply(const std::string& viewer, int64_t page, int64_t now);
    // The seasons, history, match detail and profile pages, for a ticket or a login.
    std::vector<std::string> pageRequest(const Request& r);

    Storage& storage_;
    accounts::Tickets& tickets_;
    Mailer& mailer_;
    Log& log_;
    ServiceOptions options_;
    Throttle accountFailures_;
    Throttle addressFailures_;
    Throttle mails_;
    Throttle codeFailures_;
};

}  // namespace vs3::host
