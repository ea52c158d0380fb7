#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vs3::accounts {

// The outcome of one account request. On any failure `fields` is exactly {"CONNECTION_FAILED"}.
struct ClientResult {
    uint64_t requestId = 0;
    std::string address;  // canonical dotted IPv4, empty if the host was not numeric
    std::vector<std::string> fields;
};

// Runs one account request at a time on a background thread (connect, pinned TLS, one
// exchange); the main loop polls `take` each frame and never waits on the network.
class ClientWorker {
  public:
    // `timeout` bounds each request from the start of its thread (10 s in the game).
    explicit ClientWorker(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Joins a running request (at most its deadline), then wipes any stored result.
    ~ClientWorker();
    ClientWorker(const ClientWorker&) = delete;
    ClientWorker& operator=(const ClientWorker&) = delete;

    // Refused (fields wiped) while busy or while a result waits, for an empty host or one of
    // 254 bytes or more, a port outside 1 to 65535, or a pin not of 64 characters.
    bool start(const std::string& host, unsigned port, const std::string& pin,
               std::vector<std::string> fields);
    bool busy() const;
    // Drops the running request's outcome and any stored result; busy stays set until the
    // thread ends.
    void cancel();
    std::optional<ClientResult> take();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace vs3::accounts
