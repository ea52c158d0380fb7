/*
 * Holds a running host-name lookup together with the request that waits for it, and wipes that
 * request whenever the lookup is dropped.
 */
#include "app/online/server_lookup.hpp"

#include "accounts/transport.hpp"
#include "platform/tcp.hpp"

namespace vs3 {

void ServerLookup::start(const std::string& host, const std::vector<std::string>& request) {
    // A previous lookup and its request are dropped first.
    drop();
    lookup_ = std::make_unique<platform::HostLookup>(host, limit_);
    request_ = request;
}

std::string ServerLookup::address() const {
    return platform::ipv4Text(lookup_->address());
}

void ServerLookup::drop() {
    lookup_.reset();
    accounts::wipeFields(request_);
}

}  // namespace vs3
