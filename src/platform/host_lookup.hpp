#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vs3::platform {

// A host name looked up on a helper thread, so that the caller never waits on the resolver.
// Only an answer that comes before the deadline counts; a resolver that hangs past it is left to
// finish on its own (it holds nothing of the caller's). A dotted IPv4 address needs no lookup.
class HostLookup {
  public:
    enum class Status { Pending, Found, Failed };

    HostLookup(const std::string& host, std::chrono::milliseconds limit);
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Failed once the deadline has passed without an address.
    Status status() const;
    // The first IPv4 address in network byte order; 0 unless Found.
    uint32_t address() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace vs3::platform
