/*
 * Resolves a host name to an IPv4 address on a detached thread and lets the caller poll the
 * outcome against a deadline. The thread and the HostLookup share one Shared block through a
 * shared_ptr, so the thread can still write its answer after the HostLookup is destroyed. Each
 * access to that block holds its mutex.
 */
#include "platform/host_lookup.hpp"

#include <mutex>
#include <thread>

#include "platform/udp.hpp"

namespace vs3::platform {

struct HostLookup::Shared {
    std::mutex mutex;
    bool done = false;
    bool found = false;
    uint32_t ip = 0;
    std::chrono::steady_clock::time_point answeredAt;
};

HostLookup::HostLookup(const std::string& host, std::chrono::milliseconds limit)
    : shared_(std::make_shared<Shared>()), deadline_(std::chrono::steady_clock::now() + limit) {
    uint32_t ip = 0;
    if (parseIpv4(host, ip)) {
        shared_->done = shared_->found = true;
        // The minimum time point makes a numeric address count as answered before any deadline.
        shared_->answeredAt = std::chrono::steady_clock::time_point::min();
        shared_->ip = ip;
        return;
    }
    std::thread([shared = shared_, host] {
        uint32_t found = 0;
        const bool ok = lookupIpv4(host, found);
        const std::lock_guard lock(shared->mutex);
        shared->done = true;
        shared->answeredAt = std::chrono::steady_clock::now();
        shared->found = ok;
        shared->ip = ok ? found : 0;
    }).detach();
}

HostLookup::~HostLookup() = default;

HostLookup::Status HostLookup::status() const {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->done)
        return shared_->found && shared_->answeredAt <= deadline_ ? Status::Found : Status::Failed;
    return std::chrono::steady_clock::now() >= deadline_ ? Status::Failed : Status::Pending;
}

uint32_t HostLookup::address() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->done && shared_->found && shared_->answeredAt <= deadline_ ? shared_->ip : 0;
}

}  // namespace vs3::platform
