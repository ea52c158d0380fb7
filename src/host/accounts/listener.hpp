#pragma once

#include <openssl/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/udp.hpp"

namespace vs3::accounts {
class Connection;
}

namespace vs3::host {

class AccountService;
class Log;

struct ListenerOptions {
    std::string bindAddress = "0.0.0.0";
    unsigned port = 34570;  // 0 = any free port (tests)
    unsigned workers = 4;
    unsigned maxConnections = 256;
    unsigned connectionsPerAddress = 8;
    double requestSeconds = 10;
    std::string certificateFile;
    std::string keyFile;
};

// The account service on TCP: one TLS exchange per connection, bounded by the transport's
// deadline. A new connection waits in the acceptor's poll set, costing no thread, until its
// first bytes arrive; only then does it get a short-lived thread of its own. Requests that hash
// a password wait for one of a few workers, so logins cannot starve the cheap requests. An
// address at its connection bound loses its oldest connection that has not sent a request yet,
// so silent connections can neither lock a player out nor queue up work ahead of a login.
class AccountListener {
  public:
    // Binds and starts serving. Throws std::runtime_error naming the port or the identity.
    AccountListener(ListenerOptions options, AccountService& service, Log& log);
    ~AccountListener();
    AccountListener(const AccountListener&) = delete;
    AccountListener& operator=(const AccountListener&) = delete;

    unsigned port() const { return port_; }
    // Requests waiting for a password-hashing worker.
    size_t hashQueue();
    // Stops accepting, wakes every connection and waits for all threads.
    void stop();

  private:
    struct Exchange;
    struct Open {
        platform::Descriptor socket;
        uint32_t ip;
        double deadline;       // the request's, from the moment it was accepted
        bool started = false;  // has its thread; until then the acceptor owns the socket
        bool requested = false;
        bool evicted = false;
    };

    void acceptLoop();
    void acceptWaiting();
    void admit(platform::Descriptor socket, uint32_t ip);
    void start(uint64_t id);
    void closeUnstarted(bool all);
    void serve(uint64_t id, platform::Descriptor socket, uint32_t ip, double deadline);
    void exchange(accounts::Connection& connection, uint64_t id, const std::string& source,
                  double deadline);
    std::vector<std::string> answer(std::vector<std::string>& fields, const std::string& source,
                                    double deadline);
    void workerLoop();
    void markRequested(uint64_t id);
    void forget(uint64_t id);

    ListenerOptions options_;
    AccountService& service_;
    Log& log_;
    SSL_CTX* context_ = nullptr;
    platform::Descriptor listener_ = platform::noDescriptor;
    unsigned port_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    uint64_t nextId_ = 0;
    size_t threads_ = 0;
    std::map<uint64_t, Open> open_;
    std::deque<std::shared_ptr<Exchange>> jobs_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace vs3::host
