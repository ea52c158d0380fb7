#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.hpp"

namespace vs3::host {

// Stands between a host and the test server like a network that can fail: it listens in a
// folder of its own, as a PostgreSQL server does (DIR/.s.PGSQL.5432), and passes every byte on
// until a test cuts it (every connection closed, new ones refused) or stalls it (connections
// stay open, nothing gets through: a server that hangs or a network that drops everything).
class PostgresProxy {
  public:
    PostgresProxy();
    ~PostgresProxy();
    PostgresProxy(const PostgresProxy&) = delete;
    PostgresProxy& operator=(const PostgresProxy&) = delete;

    // The connection string of a database on the test server, through the proxy.
    std::string connection(const std::string& database) const;
    void cut();
    void stall();
    void heal();

  private:
    enum class Mode { Open, Cut, Stall };
    void acceptLoop();
    void pump(int client, int server);

    TempFolder folder_;
    std::string target_;  // the test server's socket
    int listener_ = -1;
    std::atomic<Mode> mode_{Mode::Open};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::thread> pumps_;
    std::thread acceptor_;
};

}  // namespace vs3::host
