#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_lookup.hpp"

namespace vs3 {

// A server's host name being looked up, with the account request that waits for its address.
// The request is wiped when the lookup is dropped or goes.
class ServerLookup {
  public:
    explicit ServerLookup(std::chrono::milliseconds limit) : limit_(limit) {}
    ~ServerLookup() { drop(); }
    ServerLookup(const ServerLookup&) = delete;
    ServerLookup& operator=(const ServerLookup&) = delete;

    // Looks the host up for the request, dropping one still running.
    void start(const std::string& host, const std::vector<std::string>& request);
    bool active() const { return lookup_ != nullptr; }
    // Only while active.
    platform::HostLookup::Status status() const { return lookup_->status(); }
    // The address found, as dotted text.
    std::string address() const;
    const std::vector<std::string>& request() const { return request_; }
    void drop();

  private:
    std::chrono::milliseconds limit_;
    std::unique_ptr<platform::HostLookup> lookup_;
    std::vector<std::string> request_;
};

}  // namespace vs3
